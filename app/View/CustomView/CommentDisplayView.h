#pragma once
// The speech-bubble block under a dynamic that holds its comment thread, one CommentLabel
// per comment. Its tag is the table row of the dynamic, which each line keeps as its row.

#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace kit {
class ImageView;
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

    // Replaces the lines with one line per comment, stacked 5 points apart.
    void displayComment(const std::optional<CommentList>& comments);

    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bgView() const { return m_bgView; }
    [[nodiscard]] kit::Rect lastFrame() const { return m_lastFrame; }

protected:
    friend class kit::View;
    explicit CommentDisplayView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::ImageView> m_bgView;
    kit::Rect m_lastFrame;
};

}
