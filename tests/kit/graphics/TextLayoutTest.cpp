#include "kit/graphics/TextLayout.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ShownText.h"
#include "kit/ui/EmojiList.h"
#include "kit/ui/Label.h"
#include "support/Fixture.h"
#include "support/InkCount.h"

#include <algorithm>
#include <limits>
#include <sched.h>
#include <string>
#include <string_view>
#include <vector>

using namespace kit;

namespace {

class TextLayoutTest : public zun::test::Fixture { };

TEST_F(TextLayoutTest, OneLineGrowsWithItsText)
{
    Font font = Font::systemFont(15);
    double previous = 0;
    for (const char* text : { "a", "ab", "abc", "abc 中", "abc 中文", "abc 中文 😀" }) {
        Size size = TextLayout::sizeWithFont(text, font);
        EXPECT_GT(size.width, previous) << text;
        EXPECT_EQ(size.height, TextLayout::sizeWithFont("a", font).height) << text;
        EXPECT_EQ(size.width, std::ceil(size.width));
        previous = size.width;
    }
    EXPECT_EQ(TextLayout::sizeWithFont("", font), (Size {}));
    EXPECT_GT(
        TextLayout::sizeWithFont("Zun", Font::boldSystemFont(15)).width, TextLayout::sizeWithFont("Zun", font).width);
}

TEST_F(TextLayoutTest, CjkGlyphsAreAboutOneFontSizeWideAndEmojiAreMeasured)
{
    for (double size : { 12.0, 14.0, 17.0 }) {
        Font font = Font::systemFont(size);
        Size six = TextLayout(std::string_view("中文字体测试"), font, 0).size();
        EXPECT_NEAR(six.width, 6 * size, 0.5) << size;
        Size emoji = TextLayout(std::string_view("😀"), font, 0).size();
        EXPECT_GT(emoji.width, 0.8 * size) << size;
        EXPECT_LT(emoji.width, 1.6 * size) << size;
        EXPECT_GE(font.lineHeight(), size);
        EXPECT_NEAR(font.ascender() - font.descender(), font.lineHeight(), 1e-9);
    }
}

TEST_F(TextLayoutTest, WrappedHeightGrowsWithLines)
{
    Font font = Font::systemFont(14);
    double lineHeight = TextLayout::sizeWithFont("中", font).height;
    std::string text;
    double previousHeight = 0;
    for (int words = 1; words <= 6; ++words) {
        text += "游戏视频社区 ";
        Size size = TextLayout::sizeWithFont(text, font, { 100, 10000 });
        EXPECT_LE(size.width, 100);
        EXPECT_GE(size.height, previousHeight);
        previousHeight = size.height;
    }
    EXPECT_GE(previousHeight, 4 * lineHeight - 1);
    // A height limit keeps the whole lines that fit.
    Size limited = TextLayout::sizeWithFont(text, font, { 100, 2.5 * lineHeight });
    EXPECT_NEAR(limited.height, 2 * lineHeight, 1);
    Rect bounds = TextLayout::boundingRect(text, font, { 100, 10000 });
    EXPECT_EQ(bounds.origin, (Point {}));
    EXPECT_NEAR(bounds.height(), previousHeight, 1);
}

TEST_F(TextLayoutTest, LineBreakModes)
{
    Font font = Font::systemFont(14);
    std::string text = "The quick brown fox jumps over the lazy dog 一二三四五六七八九十";
    struct Case {
        LineBreakMode mode;
        int numberOfLines;
        int expectedLines; // 0: more than two
    };
    for (Case c : { Case { LineBreakMode::WordWrap, 0, 0 }, Case { LineBreakMode::WordWrap, 2, 2 },
             Case { LineBreakMode::CharWrap, 2, 2 }, Case { LineBreakMode::TruncateTail, 1, 1 },
             Case { LineBreakMode::TruncateHead, 1, 1 }, Case { LineBreakMode::TruncateMiddle, 1, 1 },
             Case { LineBreakMode::TruncateTail, 2, 2 }, Case { LineBreakMode::TruncateTail, 0, 0 },
             Case { LineBreakMode::Clip, 1, 1 } }) {
        TextLayout layout(text, font, 80, c.mode, c.numberOfLines);
        if (c.expectedLines)
            EXPECT_EQ(layout.lineCount(), c.expectedLines) << int(c.mode);
        else
            EXPECT_GT(layout.lineCount(), 2) << int(c.mode);
        EXPECT_LE(layout.size().width, 80) << int(c.mode);
    }
    // Character wrapping fills each line, so it never needs more lines than word wrapping.
    EXPECT_LE(TextLayout(text, font, 80, LineBreakMode::CharWrap).lineCount(),
        TextLayout(text, font, 80, LineBreakMode::WordWrap).lineCount());
    // A height limit truncates at the last line that fits.
    double lineHeight = TextLayout::sizeWithFont("a", font).height;
    EXPECT_EQ(
        TextLayout(text, font, 80, LineBreakMode::TruncateTail, 0, TextAlignment::Left, 2.5 * lineHeight).lineCount(),
        2);
    // Newlines break lines even without a width.
    EXPECT_EQ(TextLayout(std::string_view("一\n二\n三"), font, 0).lineCount(), 3);
}

TEST_F(TextLayoutTest, TextFitsTheWidthItWasMeasuredAt)
{
    // Screens measure a title and then draw it in exactly that rectangle.
    for (const char* text : { "热门游戏", "我的游戏 mine", "Zun 游戏视频 😀 ok", "a b c d e f g" }) {
        for (double size : { 12.0, 14.0, 17.0 }) {
            Font font = Font::systemFont(size);
            Rect exact = TextLayout::boundingRect(text, font, { 1000, 1000 });
            EXPECT_EQ(TextLayout(text, font, exact.width()).lineCount(), 1) << text << " " << size;
            Size rounded = TextLayout::sizeWithFont(text, font);
            EXPECT_EQ(TextLayout(text, font, rounded.width).lineCount(), 1) << text << " " << size;
        }
    }
}

TEST_F(TextLayoutTest, AOneLineLabelLowerThanItsFontShowsItsWholeLine)
{
    // Name rows: 20 points high, a 17-point font (whose lines are some 25 points high).
    Font font = Font::systemFont(17);
    for (const char* name : { "小明😀", "😀", "Ziggy 😀 gg" }) {
        auto row = View::create({ 0, 0, 200, 40 });
        row->setBackgroundColor(Color::whiteColor());
        auto label = Label::create({ 10, 10, 180, 20 });
        label->setFont(font);
        label->setText(name);
        row->addSubview(label);
        auto shown = row->render(2);

        TextLayout line(std::string_view(name), font, 180, LineBreakMode::TruncateTail, 1);
        double height = line.size().height;
        auto expected = Image::create({ 200, 40 }, 2);
        {
            GraphicsContext context(expected);
            context.setFillColor(Color::whiteColor());
            context.fillRect({ 0, 0, 200, 40 });
            line.draw(context, { 10, 10 + (20 - height) / 2, 180, height });
        }
        EXPECT_EQ(*shown->pngData(), *expected->pngData()) << name << ": the line is cut";
    }
}

TEST_F(TextLayoutTest, WidthsScaleLinearlyBecauseNothingIsHinted)
{
    // Glyph positions rounded to whole pixels (or hinted metrics) would break proportionality
    // and make widths depend on the scale text is measured at.
    for (const char* text : { "abc", "Zun wide", "游戏abc", "Bold 粗体" }) {
        double small = TextLayout(std::string_view(text), Font::systemFont(13), 0).size().width;
        double large = TextLayout(std::string_view(text), Font::systemFont(26), 0).size().width;
        EXPECT_NEAR(large, 2 * small, 0.01) << text;
    }
    double fractional = TextLayout(std::string_view("abc"), Font::systemFont(13), 0).size().width;
    EXPECT_NE(fractional, std::round(fractional));
}

TEST_F(TextLayoutTest, MeasuringIsRepeatableAndMalformedTextIsStillMeasured)
{
    Font font = Font::systemFont(16);
    EXPECT_EQ(TextLayout::sizeWithFont("重复测量 repeat", font), TextLayout::sizeWithFont("重复测量 repeat", font));
    // Limits that are not finite or beyond any screen mean no limit.
    Size unlimited = TextLayout(std::string_view("一二 三四"), font, 0).size();
    for (double limit : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300 })
        EXPECT_EQ(TextLayout(std::string_view("一二 三四"), font, limit, LineBreakMode::WordWrap, 0,
                      TextAlignment::Left, limit)
                      .size(),
            unlimited);
    EXPECT_GT(TextLayout::sizeWithFont(std::string("ab\xff\xfe"
                                                   "cd"),
                  font)
                  .width,
        0);
}

TEST_F(TextLayoutTest, Utf16IndexesMapOntoUtf8)
{
    std::string text = "😀a中b";
    EXPECT_EQ(AttributedString::utf16Length(text), 5u);
    EXPECT_EQ(AttributedString::byteOffsetOfUtf16(text, 0), 0u);
    EXPECT_EQ(AttributedString::byteOffsetOfUtf16(text, 1), 0u); // inside the surrogate pair
    EXPECT_EQ(AttributedString::byteOffsetOfUtf16(text, 2), 4u);
    EXPECT_EQ(AttributedString::byteOffsetOfUtf16(text, 3), 5u);
    EXPECT_EQ(AttributedString::byteOffsetOfUtf16(text, 4), 8u);
    EXPECT_EQ(AttributedString::byteOffsetOfUtf16(text, 99), text.size());

    AttributedString string(text);
    string.addColor(Color::rgb(1, 0, 0), { 2, 2 });
    string.addColor(Color::rgb(0, 0, 1), { 3, 1 });
    EXPECT_EQ(string.colorAt(0), Color::black());
    EXPECT_EQ(string.colorAt(2), Color::rgb(1, 0, 0));
    EXPECT_EQ(string.colorAt(3), Color::rgb(0, 0, 1)); // the later range wins
    AttributedString tail("尾", Font::boldSystemFont(12), Color::rgb(0, 1, 0));
    tail.addColor(Color::white(1), { 0, 1 });
    string.append(tail);
    EXPECT_EQ(string.length(), 6u);
    EXPECT_EQ(string.colorAt(5), Color::white(1));
    EXPECT_EQ(string.fontAt(5), Font::boldSystemFont(12));
    // Ranges past the end are cut rather than trusted.
    string.addColor(Color::rgb(0, 1, 1), { SIZE_MAX - 1, 5 });
    string.addFont(Font::systemFont(30), { 4, SIZE_MAX });
    EXPECT_GT(TextLayout(string, 0).size().width, 0);
}

TEST_F(TextLayoutTest, AnEmojiBeforeAColouredRangeShiftsItByTwoUnits)
{
    // "😀AB": A is at UTF-16 index 2, B at 3. Counting code points would colour B red.
    AttributedString text("😀AB", Font::systemFont(30), Color::black());
    text.addColor(Color::rgb(1, 0, 0), { 2, 1 });
    text.addColor(Color::rgb(0, 0, 1), { 3, 1 });
    auto image = Image::create({ 150, 50 });
    GraphicsContext context(image);
    context.drawAttributedText(text, { 0, 0, 150, 50 });
    int redMaxX = -1, blueMinX = 1000, redCount = 0, blueCount = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            uint32_t p = image->pixelAt(x, y);
            int a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a > 200 && r > 200 && g < 40 && b < 40) {
                redMaxX = std::max(redMaxX, x);
                ++redCount;
            }
            if (a > 200 && b > 200 && r < 40 && g < 40) {
                blueMinX = std::min(blueMinX, x);
                ++blueCount;
            }
        }
    }
    EXPECT_GT(redCount, 20);
    EXPECT_GT(blueCount, 20);
    EXPECT_LT(redMaxX, blueMinX);
}

}

namespace {

std::string repeated(std::string_view unit, size_t times)
{
    std::string text;
    text.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first characters (code points) of a text.
std::string firstChars(const std::string& text, size_t chars)
{
    size_t at = 0;
    for (; at < text.size() && chars > 0; --chars)
        for (++at; at < text.size() && isContinuation(text[at]);)
            ++at;
    return text.substr(0, at);
}

size_t charCount(std::string_view text)
{
    return static_cast<size_t>(std::ranges::count_if(text, [](char c) { return !isContinuation(c); }));
}

// Texts of 20,000 characters as a hostile profile sends them: one long word, ideographs,
// words, short lines, and letters under combining marks.
std::vector<std::pair<const char*, std::string>> longTexts()
{
    return { { "word", repeated("a", 20000) }, { "cjk", repeated("中", 20000) }, { "words", repeated("word ", 4000) },
        { "lines", repeated("第\n", 10000) }, { "marks", repeated("e\xCC\x81\xCC\xA3", 6667) } };
}

}

TEST_F(TextLayoutTest, LongTextsMeasureAndDrawAsWhatCanBeShownOfThem)
{
    Font font = Font::systemFont(14);
    double screenHeight = 568;
    struct Case {
        const char* name;
        double width, height;
        LineBreakMode mode;
        int lines;
    };
    const Case cases[] = { { "one line", 180, 0, LineBreakMode::TruncateTail, 1 },
        { "three lines", 180, 0, LineBreakMode::TruncateTail, 3 }, { "clipped", 180, 0, LineBreakMode::Clip, 1 },
        { "unwrapped", 0, 0, LineBreakMode::Clip, 1 }, { "box", 180, screenHeight, LineBreakMode::WordWrap, 0 },
        { "cut box", 180, screenHeight, LineBreakMode::TruncateTail, 0 },
        { "char wrap", 100, 200, LineBreakMode::CharWrap, 0 } };
    for (const auto& [kind, text] : longTexts()) {
        // Far more than any of the cases can show (one line as wide as the widest view
        // included), and far less than the whole.
        std::string prefix = firstChars(text, 9000);
        for (const Case& c : cases) {
            TextLayout whole(text, font, c.width, c.mode, c.lines, TextAlignment::Left, c.height);
            TextLayout cut(prefix, font, c.width, c.mode, c.lines, TextAlignment::Left, c.height);
            EXPECT_EQ(whole.size(), cut.size()) << kind << ", " << c.name;
            EXPECT_EQ(whole.lineCount(), cut.lineCount()) << kind << ", " << c.name;
        }
        // What a label draws is what the cut text draws.
        auto drawn = [&](const std::string& shown) {
            auto image = Image::create({ 180, 60 }, 2);
            GraphicsContext context(image);
            (void)context.drawText(
                shown, { 0, 0, 180, 60 }, font, Color::black(), TextAlignment::Left, LineBreakMode::TruncateTail, 3);
            return *image->pngData();
        };
        EXPECT_EQ(drawn(text), drawn(prefix)) << kind;
        // A head truncation shows the end of the text.
        std::string suffix = text.substr(text.size() - prefix.size());
        EXPECT_EQ(TextLayout(text, font, 180, LineBreakMode::TruncateHead, 1).size(),
            TextLayout(suffix, font, 180, LineBreakMode::TruncateHead, 1).size())
            << kind;
        EXPECT_EQ(TextLayout(text, font, 180, LineBreakMode::TruncateMiddle, 1).lineCount(), 1) << kind;
    }
}

TEST_F(TextLayoutTest, AMeasureWithoutAHeightStopsWhereNoViewCanReach)
{
    Font font = Font::systemFont(14);
    double lineHeight = TextLayout(std::string_view("中"), font, 0).size().height;
    // 200,000 ideographs wrap into some 16,000 lines, far taller than any view: the whole
    // lines within the tallest view are measured.
    std::string text = repeated("中", 200000);
    Rect whole = TextLayout::boundingRect(text, font, { 180, std::numeric_limits<double>::max() });
    EXPECT_GT(whole.height(), kMaxShownExtent - lineHeight);
    EXPECT_LE(whole.height(), kMaxShownExtent);
    EXPECT_EQ(whole, TextLayout::boundingRect(firstChars(text, 20000), font, { 180, 1e9 }));
    // Texts shorter than that are measured whole.
    Rect shorter = TextLayout::boundingRect(repeated("中", 2000), font, { 180, 1e9 });
    EXPECT_NEAR(shorter.height(), lineHeight * std::ceil(2000 / std::floor(180 / 14.0)), 1);
    // Nor is a line measured wider than the widest view.
    EXPECT_EQ(TextLayout::sizeWithFont(text, font).width, kMaxShownExtent);
}

TEST_F(TextLayoutTest, OnlyWhatCanBeShownIsLaidOutHoweverLongTheText)
{
    // A label's lines hold a bounded number of grapheme clusters, whatever the text's length.
    ShownTextLimits label { .lineWidth = 180, .lines = 3, .wraps = true, .keepsEnd = false, .smallestFontSize = 14 };
    size_t perLine = ShownText::clustersPerLine(180, 14);
    for (const auto& [kind, text] : longTexts()) {
        std::string longer = repeated(text, 10);
        ShownText shown(text, label), shownOfLonger(longer, label);
        EXPECT_EQ(shown.text(), shownOfLonger.text()) << kind;
        EXPECT_LE(charCount(shown.text()), 3 * perLine * 3 + 3) << kind;
        EXPECT_TRUE(text.starts_with(shown.text())) << kind;
        // The cut falls between grapheme clusters: a letter keeps its marks.
        if (std::string_view(kind) == "marks") {
            EXPECT_TRUE(shown.text().ends_with("e\xCC\x81\xCC\xA3"));
        }
    }
    // An ellipsis at the head or in the middle keeps the end as well.
    ShownTextLimits middle = label;
    middle.lines = 1;
    middle.keepsEnd = true;
    std::string text = repeated("中", 10000) + "尾";
    ShownText shown(text, middle);
    EXPECT_TRUE(shown.text().starts_with("中"));
    EXPECT_TRUE(shown.text().ends_with("尾"));
    EXPECT_LT(shown.text().size(), 3 * 2 * (perLine + 1));
    // Offsets of the whole text map onto the pieces kept: the last character follows the
    // first piece.
    EXPECT_EQ(shown.map(text.size()), shown.text().size());
    EXPECT_EQ(shown.map(3), 3u);
    // Ordinary texts are kept whole, with nothing split.
    ShownText ordinary("游戏视频社区 Zun\n第二行", label);
    EXPECT_EQ(ordinary.text(), "游戏视频社区 Zun\n第二行");
    EXPECT_TRUE(ordinary.itemBoundaries().empty());
}

TEST_F(TextLayoutTest, ParagraphsKeptWholeLeaveTheLinesTheyFillToNoneAfterThem)
{
    // A box of 100 lines, and paragraphs of 3,000 ideographs: each fills dozens of lines,
    // so only the first few can start a line that is shown.
    ShownTextLimits box { .lineWidth = 180, .lines = 100, .wraps = true, .keepsEnd = false, .smallestFontSize = 14 };
    size_t perLine = ShownText::clustersPerLine(180, 14);
    std::string paragraphs = repeated(repeated("中", 3000) + "\n", 200);
    ShownText shown(paragraphs, box);
    EXPECT_LE(charCount(shown.text()), 100 * perLine + 100) << "of " << charCount(paragraphs);
    EXPECT_TRUE(paragraphs.starts_with(shown.text()));
    // Short paragraphs still fill a line each.
    ShownText lines(repeated("第\n", 10000), box);
    EXPECT_EQ(charCount(lines.text()), 2 * 100u);

    // A chat bubble of such a text measures as the first paragraphs that fill it, and only
    // about that much is laid out (before, as many paragraphs as the bubble has lines).
    Font font = Font::systemFont(14);
    auto before = TextLayout::charactersLaidOut();
    Rect measured = TextLayout::boundingRect(paragraphs, font, { 200, 9999 });
    auto laid = TextLayout::charactersLaidOut() - before;
    EXPECT_EQ(measured, TextLayout::boundingRect(firstChars(paragraphs, 3 * 3001), font, { 200, 9999 }));
    EXPECT_GT(measured.height(), 9999 - 2 * font.lineHeight());
    EXPECT_LT(laid, 30000u);
}

TEST_F(TextLayoutTest, ALongTextIsReadAsUtf8OnlyAsFarAsItIsShown)
{
    Font font = Font::systemFont(14);
    std::string ideographs = repeated("中", 200000);
    // Malformed bytes far behind what is shown change nothing and are not looked at.
    ShownTextLimits box { .lineWidth = 200, .lines = 20, .wraps = true, .keepsEnd = false, .smallestFontSize = 14 };
    ShownText clean(ideographs, box), tailed(ideographs + "\xff\xfe", box);
    EXPECT_TRUE(tailed.valid());
    EXPECT_EQ(tailed.text(), clean.text());
    EXPECT_EQ(TextLayout::boundingRect(ideographs + "\xff", font, { 200, 9999 }),
        TextLayout::boundingRect(ideographs, font, { 200, 9999 }));
    // Within what is shown they are read as replacement characters, as a short text's are.
    ShownText headed("\xff" + ideographs, box);
    EXPECT_FALSE(headed.valid());
    EXPECT_TRUE(headed.text().empty());
    const std::string replaced = "\xEF\xBF\xBD" + ideographs;
    for (Size bounds : { Size { 200, 9999 }, Size { 200, 60 } })
        EXPECT_EQ(TextLayout::boundingRect("\xff" + ideographs, font, bounds),
            TextLayout::boundingRect(replaced, font, bounds));
    EXPECT_EQ(TextLayout::sizeWithFont("a\xff" + ideographs, font),
        TextLayout::sizeWithFont("a\xEF\xBF\xBD" + ideographs, font));
}

TEST_F(TextLayoutTest, TextsMeasuredTogetherMeasureAsEachAlone)
{
    Font font = Font::systemFont(14);
    std::vector<std::string> texts
        = { "好", "小明😀", "Ziggy 😀 gg", "游戏视频社区 Zun\n第二行", repeated("a", 20000), repeated("中", 50000),
              repeated("word ", 4000), repeated("😀👍🏽", 3000), repeated(repeated("中", 3000) + "\n", 20),
              "ab\xff\xfe"
              "cd",
              "", repeated("e\xCC\x81\xCC\xA3", 6667), "الخط العربي مع English", repeated("第\n", 10000) };
    // Twice: the measuring threads start with the first batch and are at work in the second.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string_view> views(texts.begin(), texts.end());
        for (Size bounds : { Size { 200, 9999 }, Size { 180, 568 } }) {
            auto together = TextLayout::boundingRects(views, font, bounds);
            ASSERT_EQ(together.size(), texts.size());
            for (size_t i = 0; i < texts.size(); ++i)
                EXPECT_EQ(together[i], TextLayout::boundingRect(texts[i], font, bounds))
                    << "text " << i << ", round " << round;
        }
    }
    EXPECT_TRUE(TextLayout::boundingRects({}, font, { 200, 9999 }).empty());
}

// The measuring threads follow the cores the process may run on (what taskset and
// containers allow), not the machine's count: narrowed to one core, the calling thread
// measures alone instead of taking turns with threads on that same core.
TEST_F(TextLayoutTest, TheMeasuringThreadsFollowTheCoresTheProcessMayRunOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cores.push_back(cpu);
    Font font = Font::systemFont(14);
    std::vector<std::string> texts = { repeated("中", 3000), repeated("word ", 800), "好", repeated("😀", 500) };
    std::vector<std::string_view> views(texts.begin(), texts.end());
    for (std::size_t narrowed : { std::size_t(1), std::size_t(2), std::size_t(3), cores.size() }) {
        if (narrowed > cores.size())
            continue;
        SCOPED_TRACE(narrowed);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < narrowed; ++i)
            CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(TextLayout::measuringThreadCount(), std::min<std::size_t>(narrowed - 1, 4));
        auto together = TextLayout::boundingRects(views, font, { 200, 9999 });
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(together[i], TextLayout::boundingRect(texts[i], font, { 200, 9999 })) << i;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

// A layout made for a box stands for the layout of a smaller box that still holds all of
// its lines (a bubble measured within its bounds and then sized to its text), and for no
// other: a narrower or lower box breaks or cuts the lines elsewhere, a larger one may show
// more, and another look draws otherwise.
TEST_F(TextLayoutTest, ALayoutStandsForThoseOfSmallerBoxesThatHoldAllItsLines)
{
    Font font = Font::systemFont(14);
    const Color black = Color::black();
    const auto tail = LineBreakMode::TruncateTail;
    const auto left = TextAlignment::Left;
    TextLayout cut(repeated("中", 20000), font, 200, tail, 0, left, 9999);
    TextLayout whole(std::string_view("游戏视频社区 Zun 的第一条消息"), font, 200, tail, 0, left, 9999);
    ASSERT_LT(cut.size().height, 9999);
    ASSERT_GT(cut.size().height, 9999 - 2 * font.lineHeight());
    ASSERT_LT(whole.size().width, 200);
    struct Case {
        const char* name;
        const TextLayout& layout;
        double width, height;
        bool stands;
    };
    const Case cases[] = {
        { "the box it was made for", cut, 200, 9999, true },
        { "its own size", cut, cut.size().width, cut.size().height, true },
        { "a little lower, still holding every line", cut, 200, cut.size().height + 1, true },
        { "a line lower", cut, 200, cut.size().height - 1, false },
        { "higher than it was made for", cut, 200, 20000, false },
        { "no height (as high as any view)", cut, 200, 0, false },
        { "narrower than its lines", cut, cut.size().width - 1, 9999, false },
        { "wider than it was made for", cut, 300, 9999, false },
        { "one line, at its own width", whole, whole.size().width, whole.size().height, true },
        { "one line, a point too narrow", whole, whole.size().width - 1, whole.size().height, false },
        { "one line, unwrapped", whole, 0, whole.size().height, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.layout.showsAsIfMadeWith(font, black, c.width, tail, 0, left, c.height), c.stands) << c.name;
    // Another look is never stood for.
    const double w = cut.size().width, h = cut.size().height;
    EXPECT_FALSE(cut.showsAsIfMadeWith(Font::boldSystemFont(14), black, w, tail, 0, left, h));
    EXPECT_FALSE(cut.showsAsIfMadeWith(font, Color::rgb(1, 0, 0), w, tail, 0, left, h));
    EXPECT_FALSE(cut.showsAsIfMadeWith(font, black, w, LineBreakMode::WordWrap, 0, left, h));
    EXPECT_FALSE(cut.showsAsIfMadeWith(font, black, w, tail, 3, left, h));
    EXPECT_FALSE(cut.showsAsIfMadeWith(font, black, w, tail, 0, TextAlignment::Center, h));
    AttributedString attributed("游戏", font, black);
    attributed.addColor(Color::rgb(1, 0, 0), { 0, 1 });
    EXPECT_FALSE(TextLayout(attributed, 200).showsAsIfMadeWith(font, black, 200, LineBreakMode::WordWrap, 0, left, 0));
}

// A NUL inside a text, which a peer may send, hides nothing after it: Pango ends its copy
// of a text at a NUL unless it is handed the length, so what follows would be cut.
TEST_F(TextLayoutTest, ANulInsideATextKeepsWhatFollowsIt)
{
    Font font = Font::systemFont(16);
    using namespace std::string_literals;
    for (std::string text : { "lone \0 nul after"s, "\0leading"s, "中文\0中文"s }) {
        std::string without = text;
        std::erase(without, '\0');
        std::string head = text.substr(0, text.find('\0'));
        EXPECT_GE(TextLayout::sizeWithFont(text, font).width, TextLayout::sizeWithFont(without, font).width) << without;
        EXPECT_GT(TextLayout::sizeWithFont(text, font).width, TextLayout::sizeWithFont(head, font).width) << without;
        EXPECT_GE(TextLayout(std::string_view(text), font, 40).size().height,
            TextLayout(std::string_view(without), font, 40).size().height)
            << without;
    }
}

// Every emoji the panel offers draws in colour, between letters as in a bubble, in the fonts
// that show them: a font of outlines that also has some of them (the smileys, the moon
// phases) must not take them over. The replacement character, which only the last fallback
// font has, still draws as ink. Each emoji is found in its line by where the insertion
// points before and after it stand.
TEST_F(TextLayoutTest, EveryEmojiOfThePanelDrawsInColourAndTheReplacementCharacterInInk)
{
    const auto& emoji = EmojiList::all();
    ASSERT_GE(emoji.size(), 315u);
    const Font fonts[] = { Font::systemFont(15), Font::boldSystemFont(17), Font::fontWithName("AppleColorEmoji", 29) };
    constexpr size_t kPerLine = 35;
    for (const Font& font : fonts) {
        SCOPED_TRACE(font.pointSize());
        // At least a tenth of the square an emoji fills, at scale 2.
        const int least = static_cast<int>(0.1 * 4 * font.pointSize() * font.pointSize());
        for (size_t first = 0; first < emoji.size(); first += kPerLine) {
            std::string line = "好";
            std::vector<std::pair<size_t, size_t>> spans;
            for (size_t i = first; i < std::min(first + kPerLine, emoji.size()); ++i) {
                spans.emplace_back(line.size(), line.size() + emoji[i].size());
                line += emoji[i] + "a";
            }
            TextLayout layout(line, font, 0);
            Rect rect { {}, layout.size() };
            auto image = Image::create(rect.size, 2);
            GraphicsContext context(image);
            layout.draw(context, rect);
            for (size_t k = 0; k < spans.size(); ++k) {
                double from = layout.caretRect(spans[k].first, rect).x();
                double to = layout.caretRect(spans[k].second, rect).x();
                ASSERT_GT(to - from, 0.5 * font.pointSize()) << emoji[first + k];
                auto ink = zun::test::inkIn(*image, static_cast<int>(std::floor(2 * from)), 0,
                    static_cast<int>(std::ceil(2 * to)), image->pixelHeight());
                EXPECT_GE(ink.coloured, least) << emoji[first + k] << " (" << ink.inked << " pixels inked)";
            }
        }
        std::string_view replacement = "\xEF\xBF\xBD";
        TextLayout layout(replacement, font, 0);
        EXPECT_EQ(layout.unknownGlyphCount(), 0);
        auto image = Image::create(layout.size(), 2);
        GraphicsContext context(image);
        layout.draw(context, { {}, layout.size() });
        EXPECT_GT(zun::test::inkIn(*image).inked, least) << "the replacement character";
    }
}

// A character that none of the three bundled fonts has is drawn by another installed font
// that has it, not as a box with its code, also on the threads that measure texts together;
// the text variation selector asks for a plain glyph where the character would otherwise be a
// colour picture, and the emoji selector or no selector keep the picture.
TEST_F(TextLayoutTest, CharactersTheBundledFontsLackDrawWithAnInstalledFontAndTextSelectorsDrawPlain)
{
    enum class Ink { Plain, Coloured };
    struct Case {
        const char* name;
        std::string text;
        Ink ink;
    };
    const Case cases[] = {
        { "Fraktur capitals of mathematics (DejaVu Math TeX Gyre)", "\U0001D518\U0001D52B\U0001D526", Ink::Plain },
        { "an APL symbol (DejaVu Sans Mono)", "\u235F", Ink::Plain },
        { "an arrow (DejaVu Serif)", "\u2900", Ink::Plain },
        { "a smiley asked for as text", "\u263A\uFE0E", Ink::Plain },
        { "a grinning face asked for as text", "\U0001F600\uFE0E", Ink::Plain },
        // Only the colour emoji font and DejaVu Sans Mono Bold have the double curly loop.
        { "a loop asked for as text", "\u27BF\uFE0E", Ink::Plain },
        { "a loop as it stands", "\u27BF", Ink::Coloured },
        { "a smiley as it stands", "\u263A", Ink::Coloured },
        { "a smiley asked for as a picture", "\u263A\uFE0F", Ink::Coloured },
    };
    for (const Font& font : { Font::systemFont(15), Font::boldSystemFont(17) }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(font.pointSize()));
            TextLayout layout(c.text, font, 0);
            EXPECT_EQ(layout.unknownGlyphCount(), 0) << "drawn as a box";
            auto image = Image::create(layout.size(), 2);
            GraphicsContext context(image);
            layout.draw(context, { {}, layout.size() });
            auto ink = zun::test::inkIn(*image);
            EXPECT_GT(ink.inked, 20);
            if (c.ink == Ink::Plain)
                EXPECT_EQ(ink.coloured, 0) << ink.inked << " pixels inked";
            else
                EXPECT_GE(ink.coloured, static_cast<int>(0.1 * 4 * font.pointSize() * font.pointSize()));
            // Beside text the three fonts have, in a paragraph measured on the measuring threads.
            std::string mixed = "祖诺 Zun " + c.text + " 好";
            std::vector<std::string_view> texts(8, mixed);
            Size room { 120, 1000 };
            auto together = TextLayout::boundingRects(texts, font, room);
            for (const Rect& rect : together)
                EXPECT_EQ(rect, TextLayout::boundingRect(mixed, font, room));
        }
    }
}
