#pragma once
// The list of the users that a user follows (type 1) or that follow the user (type 2).
// Its own feature fills it; for now it shows its title and goes back, so that another
// user's page can open it by name.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <string>

namespace zun {

class MyFollowsOrFansViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyFollowsOrFansViewController> create();

    void viewDidLoad() override;

    // 1 the users that uid follows, 2 the users that follow uid.
    [[nodiscard]] std::int32_t type() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    // Whose list.
    [[nodiscard]] const std::string& uid() const { return m_uid; }
    void setUid(std::string uid) { m_uid = std::move(uid); }

protected:
    friend class kit::ViewController;
    MyFollowsOrFansViewController() = default;

private:
    std::int32_t m_type = 1;
    std::string m_uid;
};

}
