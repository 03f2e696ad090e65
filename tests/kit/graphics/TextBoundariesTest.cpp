// Where an insertion point may stand, over clusters of several characters and over text that
// is not valid UTF-8. Built also without sanitizers (Pango writes the breaks into a buffer
// that the kit sizes).

#include "kit/graphics/TextBoundaries.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Every boundary from the start, stepping forward; and back again from the end.
std::vector<std::size_t> forward(const std::string& text)
{
    std::vector<std::size_t> all { 0 };
    while (all.back() < text.size() && all.size() <= text.size() + 1)
        all.push_back(nextCaretOffset(text, all.back()));
    return all;
}
std::vector<std::size_t> backward(const std::string& text)
{
    std::vector<std::size_t> all { text.size() };
    while (all.front() > 0 && all.size() <= text.size() + 1)
        all.insert(all.begin(), previousCaretOffset(text, all.front()));
    return all;
}

TEST(TextBoundariesTest, StepsOverWholeClustersBothWays)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> boundaries;
    };
    const Case cases[] = {
        { "empty", "", { 0 } },
        { "letters", "ab", { 0, 1, 2 } },
        { "Chinese", "祖诺", { 0, 3, 6 } },
        { "combining accent", "e\xCC\x81x", { 0, 3, 4 } },
        { "emoji with a skin tone", "a👍🏽b", { 0, 1, 9, 10 } },
        { "flag", "🇨🇳a", { 0, 8, 9 } },
        { "family joined by ZWJ", "👨‍👩‍👧", { 0, 18 } },
        { "CR LF", "a\r\nb", { 0, 1, 3, 4 } },
        { "stray continuation byte",
            "a\x80"
            "b",
            { 0, 1, 2, 3 } },
        { "cut sequence", "a\xE7\xA5", { 0, 1, 2, 3 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forward(c.text), c.boundaries) << c.name;
        EXPECT_EQ(backward(c.text), c.boundaries) << c.name;
    }
}

TEST(TextBoundariesTest, AnOffsetInsideAClusterFallsBackToItsStart)
{
    const std::string text = "a👍🏽b";
    for (std::size_t offset = 2; offset < 9; ++offset)
        EXPECT_EQ(caretOffsetAtOrBefore(text, offset), 1u) << offset;
    EXPECT_EQ(caretOffsetAtOrBefore(text, 9), 9u);
    EXPECT_EQ(caretOffsetAtOrBefore(text, 100), text.size());
    EXPECT_EQ(nextCaretOffset(text, 100), text.size());
    EXPECT_EQ(previousCaretOffset(text, 100), 9u);
}

}
