#pragma once
// Another user's page, opened with that user's id and nickname (the games home opens it
// for the new-fan push the app was launched with). Its own feature fills it; for now it
// shows the nickname as its title and goes back.

#include "Controller/BaseViewController/BaseViewController.h"

#include <string>

namespace zun {

class OthersInfoViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<OthersInfoViewController> create();

    void viewDidLoad() override;

    // The user shown; every request of the page names this user.
    [[nodiscard]] const std::string& uid() const { return m_uid; }
    void setUid(std::string uid) { m_uid = std::move(uid); }
    // The title of the page.
    [[nodiscard]] const std::string& nickname() const { return m_nickname; }
    void setNickname(std::string nickname) { m_nickname = std::move(nickname); }

protected:
    friend class kit::ViewController;
    OthersInfoViewController() = default;

private:
    std::string m_uid;
    std::string m_nickname;
};

}
