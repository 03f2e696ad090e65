#pragma once
// The hot-user tile: a head above a centred nickname. On the games home the caller gives
// the head the user's id and nickname, and a tap on the tile opens that user; in the
// registration flow the head carries no id, and a tap toggles a selection mark and the
// item's `is_follow`, which the flow later reads to follow the chosen users.

#include "kit/ui/View.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
}

namespace zun {

class HotUserItem;
class UserHeadView;

class ZunHotUserView : public kit::View {
public:
    [[nodiscard]] static std::shared_ptr<ZunHotUserView> create(kit::Rect frame);

    [[nodiscard]] const std::shared_ptr<kit::ImageView>& selectedView() const { return m_selectedView; }
    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    [[nodiscard]] const std::shared_ptr<HotUserItem>& data() const { return m_data; }
    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }

    // Keeps the item, loads its head picture and shows its nickname. The head's uid and
    // nickname stay as they were: a caller that wants taps to open the user sets them.
    void setHotUserWithItem(std::shared_ptr<HotUserItem> item);

    // Lays the mark over the head and marks the item followed; the removal undoes both.
    void addSelectedView();
    void removeSelectedView();

    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

protected:
    friend class kit::View;
    explicit ZunHotUserView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::ImageView> m_selectedView;
    bool m_isSelected = false;
    std::shared_ptr<HotUserItem> m_data;
    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::Label> m_nick;
};

}
