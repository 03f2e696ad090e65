#pragma once
// The speech-bubble block under a dynamic that holds its comment thread, one CommentLabel
// per comment. Its tag is the table row of the dynamic, which each line keeps as its row.
// The block is as tall as every line, but a thread may hold thousands of comments: the
// lines stand in a column of tiles that makes line views only for the lines that show
// through the table around it and the one next to them each side, and the lines' heights
// are measured once per comment.

#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace kit {
class ImageView;
class TileGridView;
}

namespace zun {

class DynamicCommentItem;

class CommentDisplayView : public kit::View {
public:
    using CommentList = std::vector<std::shared_ptr<DynamicCommentItem>>;

    [[nodiscard]] static std::shared_ptr<CommentDisplayView> create(kit::Rect frame = {});

    // The block's height for a thread: each line and 5 under it, plus 15 when there is any
    // line (10 above the first and 10 below the last); 0 for no thread.
    [[nodiscard]] static double getCommentDisplayViewHeigh(const std::optional<CommentList>& comments);
    // The same without measuring a line that has not been measured yet: such a line counts
    // as one line high.
    [[nodiscard]] static double estimatedHeightOf(const std::optional<CommentList>& comments);

    // Replaces the lines with one line per comment, stacked 5 points apart.
    void displayComment(const std::optional<CommentList>& comments);

    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bgView() const { return m_bgView; }
    // The column inside the background that holds the line views that are made.
    [[nodiscard]] const std::shared_ptr<kit::TileGridView>& lineGrid() const { return m_lineGrid; }
    [[nodiscard]] kit::Rect lastFrame() const { return m_lastFrame; }

protected:
    friend class kit::View;
    explicit CommentDisplayView(kit::Rect frame);
    void didCreate() override;

private:
    // A line view for the comment at a position, made new or from one that scrolled away.
    [[nodiscard]] std::shared_ptr<kit::View> lineAt(std::size_t index, std::shared_ptr<kit::View> reused);

    std::shared_ptr<kit::ImageView> m_bgView;
    std::shared_ptr<kit::TileGridView> m_lineGrid;
    // The thread shown, held so that lines made later while scrolling show its comments.
    CommentList m_comments;
    kit::Rect m_lastFrame;
};

}
