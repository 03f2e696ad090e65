#pragma once
// The user centre, the root screen of the fifth tab. Its own feature fills it; for now it is a bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>

namespace zun {

class UserCenterViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<UserCenterViewController> create();

    // The new fans announced by pushes since the fans list was last opened; the shell
    // raises it and shows its badge while it is above 0.
    [[nodiscard]] std::uint32_t newFansNum() const { return m_newFansNum; }
    void setNewFansNum(std::uint32_t value) { m_newFansNum = value; }

protected:
    UserCenterViewController() = default;

private:
    std::uint32_t m_newFansNum = 0;
};

}
