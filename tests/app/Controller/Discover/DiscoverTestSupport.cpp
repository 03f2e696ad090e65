/*
 * Sets up the shared discover fixture. It installs the fixture's position source after the base
 * setup and removes it again before the base teardown. It also provides a layout pass on the
 * window, collects toast texts from labels in every window, and builds nearby-player JSON answers.
 */
#include "DiscoverTestSupport.h"

#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Label.h"

#include <nlohmann/json.hpp>

namespace zun::test {

void DiscoverFixture::SetUp()
{
    ScreenFixture::SetUp();
    kit::LocationManager::setPositionSource(position);
}

void DiscoverFixture::TearDown()
{
    // The source is cleared before the base teardown, in the reverse order of SetUp.
    kit::LocationManager::setPositionSource(nullptr);
    ScreenFixture::TearDown();
}

void DiscoverFixture::layout()
{
    if (auto shown = window())
        shown->layoutIfNeeded();
}

std::vector<std::string> DiscoverFixture::toastTexts() const
{
    std::vector<std::string> texts;
    // Only labels that are direct subviews of a window count; labels nested deeper are not
    // collected.
    for (const auto& w : kit::Application::sharedApplication().windows())
        for (const auto& view : w->subviews())
            if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
                texts.push_back(label->text());
    return texts;
}

std::string playersAnswer(int count, int first, const std::vector<std::string>& games)
{
    nlohmann::json body = nlohmann::json::array();
    // Player n gets uid n, fans_num n and a distance of 120*n+30 metres; with first = 1 and count
    // = 2 that gives 150 and 270.
    for (int n = first; n < first + count; ++n)
        body.push_back({ { "uid", std::to_string(n) }, { "nickname", "玩家" + std::to_string(n) },
            { "signature", "签名" + std::to_string(n) }, { "fans_num", n }, { "distance", 120.0 * n + 30 },
            { "games", games } });
    return nlohmann::json { { "code", 1 }, { "message", "success" }, { "body", body } }.dump();
}

}
