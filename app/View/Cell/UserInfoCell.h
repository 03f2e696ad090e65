#pragma once
// The profile row at the top of the "我" tab: the signed-in user's head, nickname and a
// line with age and star sign, or "未登录" while nobody is signed in. The head ignores
// touches: the whole row opens the own profile.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class Label;
}

namespace zun {

class UserBody;
class UserHeadView;

class UserInfoCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<UserInfoCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& others() const { return m_others; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& unlogin() const { return m_unlogin; }

    // Shows the profile, or the signed-out look for none.
    void showProfile(const UserBody* profile);
    // The second line: age and star sign joined by "/" when both are there, else the one
    // that is, else nothing.
    [[nodiscard]] static std::string othersText(const std::string& age, const std::string& star);

protected:
    friend class kit::View;
    UserInfoCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;
    // The nickname and the age line end before the row's accessory.
    void layoutSubviews() override;

private:
    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::Label> m_nick;
    std::shared_ptr<kit::Label> m_others;
    std::shared_ptr<kit::Label> m_unlogin;
};

}
