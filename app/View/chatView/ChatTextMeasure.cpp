#include "View/chatView/ChatTextMeasure.h"

#include "Model/Message/MessageItem.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zun {

namespace {

// What is known of one message's text. It holds for the message it was made for (alive, at
// the same address) while its text is the one it was made for.
struct MeasuredChatText {
    std::weak_ptr<MessageItem> item;
    const char* data = nullptr;
    std::size_t size = 0;
    std::optional<kit::Rect> box;
    std::optional<double> estimate;
    std::shared_ptr<const kit::TextLayout> layout;
};

std::unordered_map<const MessageItem*, MeasuredChatText>& measuredChatTexts()
{
    static std::unordered_map<const MessageItem*, MeasuredChatText> measured;
    return measured;
}

// The text is read where it is kept: it may be megabytes long.
std::string_view chatTextOf(const MessageItem& message)
{
    return message.message ? std::string_view(*message.message) : std::string_view();
}

MeasuredChatText* knownChatText(const MessageItem& message)
{
    auto& measured = measuredChatTexts();
    auto found = measured.find(&message);
    if (found == measured.end())
        return nullptr;
    MeasuredChatText& entry = found->second;
    std::string_view text = chatTextOf(message);
    if (entry.item.lock().get() != &message || entry.data != text.data() || entry.size != text.size())
        return nullptr;
    return &entry;
}

MeasuredChatText& chatTextEntry(const std::shared_ptr<MessageItem>& message)
{
    if (auto* known = knownChatText(*message))
        return *known;
    std::string_view text = chatTextOf(*message);
    MeasuredChatText& entry = measuredChatTexts()[message.get()];
    entry = { message, text.data(), text.size(), {}, {}, {} };
    return entry;
}

std::shared_ptr<const kit::TextLayout> layOutChatText(std::string_view text)
{
    return std::make_shared<const kit::TextLayout>(text, ChatTextMeasure::font(), ChatTextMeasure::kWidth,
        kit::LineBreakMode::TruncateTail, 0, kit::TextAlignment::Left, ChatTextMeasure::kHeight);
}

kit::Rect boxOfLayout(const kit::TextLayout& layout)
{
    kit::Size size = layout.size();
    return { 0, 0, size.width, size.height };
}

// A text longer than this is not read for a guess: it fills the bubble whatever it holds,
// since every character is at least a fifth of a font size wide.
constexpr std::size_t kMostBytesGuessed = 64 * 1024;
// How wide a character of one byte (a letter, a digit, a space) is guessed, in font sizes;
// ideographs and emoji are a font size wide.
constexpr double kLetterWidth = 0.55;

double guessChatTextHeight(std::string_view text)
{
    const kit::Font& font = ChatTextMeasure::font();
    const double line = font.lineHeight();
    const double most = std::floor(ChatTextMeasure::kHeight / line) * line;
    if (text.size() > kMostBytesGuessed)
        return most;
    double lines = 0, width = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        if (lead == '\n') {
            lines += std::max(1.0, std::ceil(width / ChatTextMeasure::kWidth));
            width = 0;
            ++at;
            continue;
        }
        at += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += (lead < 0x80 ? kLetterWidth : 1.0) * font.pointSize();
    }
    lines += std::max(1.0, std::ceil(width / ChatTextMeasure::kWidth));
    return std::min(lines * line, most);
}

}

const kit::Font& ChatTextMeasure::font()
{
    static const kit::Font font = kit::Font::systemFont(14);
    return font;
}

kit::Rect ChatTextMeasure::boxOf(const MessageItem& message)
{
    if (auto box = measuredBoxOf(message))
        return *box;
    return boxOfLayout(*layoutOf(message));
}

std::optional<kit::Rect> ChatTextMeasure::measuredBoxOf(const MessageItem& message)
{
    auto* known = knownChatText(message);
    return known ? known->box : std::nullopt;
}

double ChatTextMeasure::estimatedHeightOf(const std::shared_ptr<MessageItem>& message)
{
    MeasuredChatText& entry = chatTextEntry(message);
    if (entry.box)
        return entry.box->height();
    if (!entry.estimate)
        entry.estimate = guessChatTextHeight(chatTextOf(*message));
    return *entry.estimate;
}

std::shared_ptr<const kit::TextLayout> ChatTextMeasure::layoutOf(const MessageItem& message)
{
    auto* known = knownChatText(message);
    if (known && known->layout)
        return known->layout;
    auto layout = layOutChatText(chatTextOf(message));
    // A message shown before it was measured (a flick far past the rows measured ahead)
    // keeps what it measured like the others.
    if (known) {
        known->layout = layout;
        known->box = boxOfLayout(*layout);
    }
    return layout;
}

void ChatTextMeasure::measure(const std::vector<std::shared_ptr<MessageItem>>& messages)
{
    auto& measured = measuredChatTexts();
    std::erase_if(measured, [](const auto& entry) { return entry.second.item.expired(); });
    std::unordered_set<const MessageItem*> kept;
    std::vector<MeasuredChatText*> unmeasured;
    std::vector<std::string_view> texts;
    for (const auto& message : messages) {
        if (!message || message->type != 0 || !kept.insert(message.get()).second)
            continue;
        MeasuredChatText& entry = chatTextEntry(message);
        // A text measured before whose layout was let go is laid out again here, with the
        // others, rather than alone when its row is drawn.
        if (entry.layout)
            continue;
        unmeasured.push_back(&entry);
        texts.push_back(chatTextOf(*message));
    }
    if (!texts.empty()) {
        auto layouts = kit::TextLayout::layOutTogether(
            texts, font(), kWidth, kit::LineBreakMode::TruncateTail, 0, kit::TextAlignment::Left, kHeight);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            unmeasured[i]->layout = layouts[i];
            unmeasured[i]->box = boxOfLayout(*layouts[i]);
        }
    }
    // A layout holds the shaped lines of a bubble's text, about a megabyte for a long one,
    // so only those of the rows on the screen and near it are kept.
    for (auto& [message, entry] : measured)
        if (!kept.contains(message))
            entry.layout.reset();
}

}
