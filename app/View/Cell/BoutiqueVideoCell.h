#pragma once
// A row of two featured videos side by side, with three equal gaps of 20/3 points: the
// games home and the more-games list show their videos two by two in it. A half given
// no video is hidden, and shown again when it is next given one.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace zun {

class BoutiqueVideoView;
class VideoItem;

class BoutiqueVideoCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<BoutiqueVideoCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    // The width of one half, (W - 20) / 2 for the screen width W.
    [[nodiscard]] static double halfWidth();
    // The height of one half and of the row on the games home: w * 9 / 16 + 63.
    [[nodiscard]] static double rowHeight();

    [[nodiscard]] const std::shared_ptr<BoutiqueVideoView>& left() const { return m_left; }
    [[nodiscard]] const std::shared_ptr<BoutiqueVideoView>& right() const { return m_right; }

    void setLeftData(const std::shared_ptr<VideoItem>& data);
    void setRightData(const std::shared_ptr<VideoItem>& data);

protected:
    friend class kit::View;
    BoutiqueVideoCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    static void fill(BoutiqueVideoView& half, const std::shared_ptr<VideoItem>& data);

    std::shared_ptr<BoutiqueVideoView> m_left;
    std::shared_ptr<BoutiqueVideoView> m_right;
};

}
