/*
 * Builds and lays out the lines of a comment thread. lineText makes a comment's text, and
 * measuredHeight measures it once per screen height and keeps the result on the comment's
 * measuredLine. Both the table's height queries and setAttributedTextWithObject read that kept
 * height, so a row's height and the line's frame agree. showComment fills a new or reused line,
 * and a tap walks up the responder chain to the first CommentLabelTarget.
 */
#include "View/CustomView/CommentLabel.h"

#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/AttributedString.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace zun {

namespace {

const kit::Color kCommentNameColor = kit::Color::rgb255(154, 26, 17);

// A comment counts as a reply only when to_uid tests true and to_nickname holds a nonempty name;
// lineText dereferences to_nickname on this check alone.
bool isReply(const DynamicCommentItem& comment)
{
    return comment.to_uid && !comment.to_nickname.value_or("").empty();
}

// Counts real measurements only: answers from the kept height in measuredHeight leave it
// unchanged, and measuredLineCount returns it.
std::uint64_t g_measuredLines = 0;

// The height of a comment's line, measured at the first call and kept with the comment
// (for as long as the screen keeps its height), since a thread may hold thousands of lines
// and the row height and the layout ask for all of them.
double measuredHeight(const DynamicCommentItem& comment)
{
    const double screenHeight = kit::Screen::mainScreen().bounds().height();
    // A height kept for another screen height is stale, so the text is measured again and the kept
    // height is replaced.
    if (comment.measuredLine && comment.measuredLine->within == screenHeight)
        return comment.measuredLine->height;
    ++g_measuredLines;
    // Measured at kMeasureWidth whatever the line's frame width, and at kFontSize, the size create
    // gives the label's font.
    const double height = CustomTools::getSizeWithText(
        CommentLabel::lineText(comment), { CommentLabel::kMeasureWidth, screenHeight }, CommentLabel::kFontSize)
                              .height();
    // measuredLine is assigned through a const reference, so it must be a mutable member of the
    // comment.
    comment.measuredLine = DynamicCommentItem::MeasuredLine { screenHeight, height };
    return height;
}

}

std::shared_ptr<CommentLabel> CommentLabel::create(
    kit::Rect frame, const std::shared_ptr<BaseObject>& object, std::size_t index, std::size_t row)
{
    auto line = kit::View::make<CommentLabel>(frame, index, row);
    line->setNumberOfLines(0);
    line->setUserInteractionEnabled(true);
    line->setFont(kit::Font::systemFont(kFontSize));
    line->showComment(object, index, row);
    // The tap action holds the line weakly, because the recognizer is added to the line and a
    // strong capture would keep the line alive through its own recognizer.
    std::weak_ptr<CommentLabel> weak = line;
    auto tap = kit::TapGestureRecognizer::create();
    tap->addAction([weak](kit::GestureRecognizer&) {
        if (auto strong = weak.lock())
            strong->tapped();
    });
    line->addGestureRecognizer(tap);
    return line;
}

CommentLabel::CommentLabel(kit::Rect frame, std::size_t index, std::size_t row)
    : kit::Label(frame)
    , m_row(row)
    , m_index(index)
{
}

void CommentLabel::showComment(const std::shared_ptr<BaseObject>& object, std::size_t index, std::size_t row)
{
    m_index = index;
    m_row = row;
    // Both are cleared first, so a reused line given something other than a comment no longer
    // reports the former comment or its author.
    m_commentedBySelf = false;
    m_comment = nullptr;
    auto comment = std::dynamic_pointer_cast<DynamicCommentItem>(object);
    if (!comment)
        return;
    setAttributedTextWithObject(comment);
    const auto& userid = Zun_Application::sharedApplication().userid();
    // The ids are compared as numbers: "007" is the user "7".
    m_commentedBySelf = kit::leadingInteger(comment->uid.value_or("")) == kit::leadingInteger(userid.value_or(""));
}

std::string CommentLabel::lineText(const DynamicCommentItem& comment)
{
    const std::string nickname = comment.nickname.value_or("");
    const std::string content = comment.content.value_or("");
    if (isReply(comment))
        return nickname + " 回复 " + *comment.to_nickname + ": " + content;
    return nickname + " " + content;
}

double CommentLabel::getCommentLabelHeightWithObject(const BaseObject* object)
{
    auto comment = dynamic_cast<const DynamicCommentItem*>(object);
    return comment ? measuredHeight(*comment) : 0;
}

double CommentLabel::estimatedHeightOf(const DynamicCommentItem& comment)
{
    // Reads the same kept height as measuredHeight but never measures or stores, so the measured
    // count stays the same; without a valid kept height it returns one line's height at kFontSize.
    const double screenHeight = kit::Screen::mainScreen().bounds().height();
    if (comment.measuredLine && comment.measuredLine->within == screenHeight)
        return comment.measuredLine->height;
    return CustomTools::getLineHeightWithFontSize(kFontSize);
}

std::uint64_t CommentLabel::measuredLineCount()
{
    return g_measuredLines;
}

void CommentLabel::setAttributedTextWithObject(const std::shared_ptr<BaseObject>& object)
{
    auto comment = std::dynamic_pointer_cast<DynamicCommentItem>(object);
    if (!comment)
        return;
    m_comment = comment;
    const std::string text = lineText(*comment);
    auto frame = this->frame();
    // The frame takes the measured height, so it matches what getCommentLabelHeightWithObject
    // reports for the row.
    frame.size.height = measuredHeight(*comment);
    setFrame(frame);

    kit::AttributedString attributed(text, font(), textColor());
    // Colour ranges are in UTF-16 units, hence utf16Length rather than the byte size of the UTF-8
    // name.
    const std::size_t nameLength = kit::utf16Length(comment->nickname.value_or(""));
    attributed.addColor(kCommentNameColor, { 0, nameLength });
    // Example: in "Ann 回复 Bo: hi" the units 0 to 2 ("Ann") are coloured, and from 3 + 4 = 7 two
    // units ("Bo").
    if (isReply(*comment)) {
        // Past the name, the blank, "回复" and the blank that follow it.
        attributed.addColor(kCommentNameColor, { nameLength + 4, kit::utf16Length(*comment->to_nickname) });
    }
    setAttributedText(std::move(attributed));
}

void CommentLabel::tapped()
{
    // Holds the line alive while the target runs, since the target may take the line off its view.
    auto keep = self<CommentLabel>();
    // Only the nearest target is told; with no target up the chain the tap does nothing.
    for (auto responder = nextResponder(); responder; responder = responder->nextResponder()) {
        if (auto target = std::dynamic_pointer_cast<CommentLabelTarget>(responder)) {
            target->commentGestureRegAction(*this);
            return;
        }
    }
}

}
