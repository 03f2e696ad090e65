#pragma once
// What the tests of the "我" tab and the own profile share: a signed-in profile to start
// from, and a wait for a text that lays the window out first, since a table that reloads
// after an answer only makes its rows at the next layout pass.

#include "Common/Zun_Application.h"
#include "Model/User/UserBody.h"
#include "support/ScreenFixture.h"

#include <memory>
#include <string_view>

namespace zun::test {

class MeScreenFixture : public ScreenFixture {
protected:
    // A profile with a nickname, age and star sign, 4 follows and 12 fans.
    static std::shared_ptr<UserBody> profile()
    {
        auto body = std::make_shared<UserBody>();
        body->uid = "7";
        body->nickname = "我自己";
        body->age = "20";
        body->star = "水瓶座";
        body->follows_count = 4;
        body->fans_count = 12;
        return body;
    }
    // Signs user 7 in with the profile.
    std::shared_ptr<UserBody> signInWithProfile(std::shared_ptr<UserBody> body = profile())
    {
        signIn("7");
        Zun_Application::sharedApplication().setUserbody(body);
        return body;
    }
    // Runs the main loop, laying the window out, until a view shows the text.
    bool waitForShown(std::string_view text, double timeoutSeconds = 10)
    {
        return runUntil(
            [&] {
                if (auto shown = window())
                    shown->layoutIfNeeded();
                return findText(text) != nullptr;
            },
            timeoutSeconds);
    }
    // Lays the window out, then looks for the text.
    [[nodiscard]] bool shows(std::string_view text)
    {
        if (auto shown = window())
            shown->layoutIfNeeded();
        return findText(text) != nullptr;
    }
};

}
