#pragma once
// One line of a dynamic's comment thread: the author's name in the accent colour, then the
// comment, or for a reply "A 回复 B: text" with both names coloured. The line knows the
// table row of its dynamic, its own position in the thread and whether the signed-in user
// wrote it. A tap goes to the screen that shows the line: the first CommentLabelTarget
// up the responder chain, so the view needs to know no screen.

#include "kit/ui/Label.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class GestureRecognizer;
}

namespace zun {

class BaseObject;
class CommentLabel;
class DynamicCommentItem;

// What a screen that shows comment lines answers to a tap on one of them.
class CommentLabelTarget {
public:
    virtual ~CommentLabelTarget() = default;
    virtual void commentGestureRegAction(CommentLabel& line) = 0;
};

class CommentLabel : public kit::Label {
public:
    static constexpr float kFontSize = 14;
    // Lines are measured this wide whatever the block's width.
    static constexpr double kMeasureWidth = 230;

    // A line for a comment at its position in the thread of the dynamic in that row.
    [[nodiscard]] static std::shared_ptr<CommentLabel> create(
        kit::Rect frame, const std::shared_ptr<BaseObject>& object, std::size_t index, std::size_t row);

    // The text of a line: "name content", or "name 回复 other: content" for a reply.
    [[nodiscard]] static std::string lineText(const DynamicCommentItem& comment);
    // The height of the line of a comment; 0 for anything that is not a comment. A comment
    // is measured once: its height is kept with it for the next call.
    [[nodiscard]] static double getCommentLabelHeightWithObject(const BaseObject* object);
    // The height of a comment's line without measuring it: the one measured before, or one
    // line's until then.
    [[nodiscard]] static double estimatedHeightOf(const DynamicCommentItem& comment);
    // How many line texts have been measured since the program started, so that a test
    // can see that a long thread is not measured again at every layout.
    [[nodiscard]] static std::uint64_t measuredLineCount();

    // Makes the line show a comment at its position in the thread of the dynamic in that
    // row: its text, its height and whose it is. A line that scrolled away is used again so.
    void showComment(const std::shared_ptr<BaseObject>& object, std::size_t index, std::size_t row);

    // Sets the coloured text and the line's height to what the text needs.
    void setAttributedTextWithObject(const std::shared_ptr<BaseObject>& object);

    [[nodiscard]] bool commentedBySelf() const { return m_commentedBySelf; }
    void setCommentedBySelf(bool value) { m_commentedBySelf = value; }
    [[nodiscard]] std::size_t row() const { return m_row; }
    void setRow(std::size_t row) { m_row = row; }
    [[nodiscard]] std::size_t index() const { return m_index; }
    void setIndex(std::size_t index) { m_index = index; }
    // The comment the line shows, so that a screen can find it again after the list moved.
    [[nodiscard]] const std::shared_ptr<DynamicCommentItem>& comment() const { return m_comment; }

protected:
    friend class kit::View;
    CommentLabel(kit::Rect frame, std::size_t index, std::size_t row);

private:
    void tapped();

    std::shared_ptr<DynamicCommentItem> m_comment;
    bool m_commentedBySelf = false;
    std::size_t m_row;
    std::size_t m_index;
};

}
