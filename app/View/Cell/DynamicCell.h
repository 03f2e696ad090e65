#pragma once
// The row of one dynamic in the dynamics feed and on another user's page: the author's
// head and name on a timeline that joins the heads of consecutive rows, the relative
// time, the row text, the video thumbnail, the game, the flower and popularity counts, the
// "评论" button and, while the dynamic has comments, its thread under the button. The
// screen adds its own action to the button and sets the button's tag to the row.

#include "kit/ui/TableViewCell.h"

#include <cstddef>
#include <memory>
#include <string>

namespace kit {
class Button;
class Label;
}

namespace zun {

class CommentDisplayView;
class DynamicItem;
class GameVideoView;
class UserHeadView;

class DynamicCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<DynamicCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    // The row text by the dynamic's kind: 1 its text then the video title in 【】, 2
    // "给视频【title】text", any other kind nothing.
    [[nodiscard]] static std::string rowText(const DynamicItem& item);
    // The height of the row text, measured within the text's width and at most 50 points;
    // measured once per item and width, and kept with the item.
    [[nodiscard]] static double rowTextHeight(const DynamicItem& item);
    // The row height of an item: thumbnail, text, comment block and the fixed parts.
    [[nodiscard]] static double getCellHeightWithDynamicItem(const DynamicItem& item);
    // The row height without measuring any text not measured yet (a text counts as one
    // line until then), for a long list's rows far from the screen.
    [[nodiscard]] static double estimatedCellHeightWithDynamicItem(const DynamicItem& item);

    // Fills the row; index is its row and count the length of the list.
    void updateCellWithDynamicItem(const std::shared_ptr<DynamicItem>& item, std::size_t index, std::size_t count);
    void setOthersTextWithFlower(int flower, int popularity);
    // Stacks the thumbnail, the game line and the button under the text.
    void updateSubViewFrame();

    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::View>& verticalLine() const { return m_verticalLine; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& userName() const { return m_userName; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& time() const { return m_time; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& title() const { return m_title; }
    [[nodiscard]] const std::shared_ptr<GameVideoView>& game() const { return m_game; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& gameName() const { return m_gameName; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& others() const { return m_others; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& comment() const { return m_comment; }
    // None while the dynamic has no comments.
    [[nodiscard]] const std::shared_ptr<CommentDisplayView>& commentDisplayView() const { return m_commentDisplayView; }
    // The dynamic the row shows now.
    [[nodiscard]] const std::shared_ptr<DynamicItem>& item() const { return m_item; }

protected:
    friend class kit::View;
    DynamicCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::View> m_verticalLine;
    std::shared_ptr<kit::Label> m_userName;
    std::shared_ptr<kit::Label> m_time;
    std::shared_ptr<kit::Label> m_title;
    std::shared_ptr<GameVideoView> m_game;
    std::shared_ptr<kit::Label> m_gameName;
    std::shared_ptr<kit::Label> m_others;
    std::shared_ptr<kit::Button> m_comment;
    std::shared_ptr<CommentDisplayView> m_commentDisplayView;
    std::shared_ptr<DynamicItem> m_item;
};

}
