#pragma once
// The texts of the chat's text bubbles, measured once per message: the box a text takes
// within the bubble's bounds (200 points wide, 9999 high) and the layout that measured it,
// which the bubble's label then draws, so that a text is shaped once for both. A message's
// texts may be megabytes long, and a conversation of them must open at once: a row far from
// the screen is given a height guessed from its text's length, and only the rows on the
// screen and near it are measured (together, on several threads). Layouts are kept only for
// the messages measured last; every box is kept as long as its message lives with the
// same text. Main thread only.

#include "kit/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Font;
class TextLayout;
}

namespace zun {

class MessageItem;

class ChatTextMeasure {
public:
    // The box of the message's text, measured now when it was not before.
    [[nodiscard]] static kit::Rect boxOf(const MessageItem& message);
    // The box when the text was measured already; none otherwise (nothing is laid out).
    [[nodiscard]] static std::optional<kit::Rect> measuredBoxOf(const MessageItem& message);
    // A guess at the height of the text's box from its length, without laying it out: lines
    // of ideographs a font size wide (letters about half as wide) wrapped at the bubble's
    // width, each paragraph on lines of its own, no higher than the bubble's bounds. Kept
    // with the message.
    [[nodiscard]] static double estimatedHeightOf(const std::shared_ptr<MessageItem>& message);
    // The layout the text was measured with, measured now when it was not before.
    [[nodiscard]] static std::shared_ptr<const kit::TextLayout> layoutOf(const MessageItem& message);
    // Measures the texts of the messages that were not measured yet, together and on several
    // threads, and from then on keeps the layouts of these messages only.
    static void measure(const std::vector<std::shared_ptr<MessageItem>>& messages);

    // The bubble's text: a 14-point system font in black, wrapped within 200 points and cut
    // with an ellipsis at the last whole line within 9999, as the bubble's label draws it.
    [[nodiscard]] static const kit::Font& font();
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 9999;
};

}
