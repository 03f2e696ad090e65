#pragma once
// The counts row of the "我" tab: the follows and fans buttons side by side with a thin
// divider. New fans announced by push since the fans list was last opened join the fans
// count as "+n" in the accent colour.

#include "kit/ui/TableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Button;
}

namespace zun {

class Follows_FansCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<Follows_FansCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<kit::Button>& follow() const { return m_follow; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& fans() const { return m_fans; }

    // "关注(f)" and "粉丝(n)"; with new fans k of 1 or more the fans title goes on with
    // "+k", those characters in the accent colour.
    void setFollows(std::uint32_t follows, std::uint32_t fans, std::int64_t newFans);

    static constexpr double kHeight = 40;

protected:
    friend class kit::View;
    Follows_FansCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<kit::Button> m_follow;
    std::shared_ptr<kit::Button> m_fans;
};

}
