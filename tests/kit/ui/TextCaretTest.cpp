// The insertion point of the text inputs as a person meets it through the window: taps at
// window points, typed text and the editing keys, and what the window then draws.

#include "UiTestSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace kit;
using zun::test::pt;

namespace {

// Steps separated by "|": <L> <R> <U> <D> <H> <E> are the arrows, Home and End, <Del> is
// Delete, <B> Backspace, <Ret> Return; anything else is typed (an input method's commit).
void play(Window& window, const std::string& script)
{
    std::stringstream in(script);
    std::string step;
    while (std::getline(in, step, '|')) {
        if (step == "<L>")
            window.pressKey(EditingKey::Left);
        else if (step == "<R>")
            window.pressKey(EditingKey::Right);
        else if (step == "<U>")
            window.pressKey(EditingKey::Up);
        else if (step == "<D>")
            window.pressKey(EditingKey::Down);
        else if (step == "<H>")
            window.pressKey(EditingKey::Home);
        else if (step == "<E>")
            window.pressKey(EditingKey::End);
        else if (step == "<Del>")
            window.pressKey(EditingKey::Delete);
        else if (step == "<B>")
            window.pressBackspace();
        else if (step == "<Ret>")
            window.pressReturn();
        else
            window.insertText(step);
    }
}

// The step n times over.
std::string times(const std::string& step, int n)
{
    std::string script;
    for (int i = 0; i < n; ++i)
        script += (i ? "|" : "") + step;
    return script;
}

bool isBackground(uint32_t pixel)
{
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

// Pixels in a rectangle (in points) that are not the white background.
int inkIn(const Image& image, Rect r, double scale)
{
    int count = 0;
    for (int y = int(r.minY() * scale); y < int(r.maxY() * scale); ++y)
        for (int x = int(r.minX() * scale); x < int(r.maxX() * scale); ++x)
            count += !isBackground(image.pixelAt(x, y));
    return count;
}

class TextCaretTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
    }

    std::shared_ptr<TextField> field(Rect frame)
    {
        auto f = TextField::create(frame);
        window->addSubview(f);
        return f;
    }
    std::shared_ptr<GrowingTextView> growing(Rect frame)
    {
        auto v = GrowingTextView::create(frame);
        window->addSubview(v);
        return v;
    }
    [[nodiscard]] std::shared_ptr<Image> shown() { return window->render(2); }
    // The caret's column in window points.
    [[nodiscard]] Rect caretColumn(const View& view, Rect caret) const
    {
        Rect r = view.convertRectTo(caret, window.get());
        return { r.x() - 1, r.y() + 2, 2, std::max(0.0, r.height() - 4) };
    }

    std::shared_ptr<Window> window;
};

struct EditCase {
    const char* script;
    const char* expected;
    // Whether the case steps over clusters of several characters, which a secure field
    // shows as one dot each.
    bool clusters = false;
};

const std::vector<EditCase> kEditCases = {
    { "abc|<L>|<L>|X", "aXbc" },
    { "abc|<H>|X", "Xabc" },
    { "abc|<H>|<E>|X", "abcX" },
    { "abc|<L>|<B>", "ac" },
    { "abc|<H>|<R>|<Del>", "ac" },
    { "abc|<H>|<B>|<L>|X", "Xabc" },
    { "abc|<E>|<Del>|<R>|X", "abcX" },
    { "abc|<L>|<L>|<L>|<L>|<R>|Y", "aYbc" },
    { "祖诺中|<L>|<B>", "祖中" },
    { "祖诺中|<H>|<R>|<Del>", "祖中" },
    { "ab|<L>|你好", "a你好b" },
    { "ab|<L>|你好|<B>|<R>|!", "a你b!" },
    { "e\xCC\x81x|<L>|<L>|Y", "Ye\xCC\x81x", true },
    { "a👍🏽|<B>", "a", true },
    { "👍🏽a|<H>|<Del>", "a", true },
    { "🇨🇳a|<L>|<B>|<R>|b", "ab", true },
};

TEST_F(TextCaretTest, KeysEditAtTheInsertionPointOfEveryInput)
{
    struct Input {
        const char* name;
        std::function<std::string(const EditCase&)> run;
    };
    const std::vector<Input> inputs = {
        { "field",
            [&](const EditCase& c) {
                auto f = field({ 10, 10, 300, 30 });
                window->tap(pt(100, 25));
                play(*window, c.script);
                f->removeFromSuperview();
                return f->text();
            } },
        { "secure field",
            [&](const EditCase& c) {
                auto f = field({ 10, 10, 300, 30 });
                f->setSecureTextEntry(true);
                window->tap(pt(100, 25));
                play(*window, c.script);
                f->removeFromSuperview();
                return f->text();
            } },
        { "growing input",
            [&](const EditCase& c) {
                auto v = growing({ 10, 100, 300, 36 });
                window->tap(pt(100, 115));
                play(*window, c.script);
                v->removeFromSuperview();
                return v->text();
            } },
    };
    for (const auto& input : inputs)
        for (const auto& c : kEditCases) {
            if (c.clusters && std::string(input.name) == "secure field")
                continue;
            advance(1);
            EXPECT_EQ(input.run(c), c.expected) << input.name << ": " << c.script;
        }
}

// A secure field shows a dot for each character, and its arrows step over what it shows.
TEST_F(TextCaretTest, ASecureFieldStepsByTheCharactersItShowsAsDots)
{
    auto f = field({ 10, 10, 300, 30 });
    f->setSecureTextEntry(true);
    window->tap(pt(100, 25));
    play(*window, "e\xCC\x81x|<L>|<L>|Y");
    EXPECT_EQ(f->text(), "eY\xCC\x81x");
}

TEST_F(TextCaretTest, TheMultiLineInputMovesByItsLinesWrappedOnesIncluded)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { "ab|<Ret>|cd|<U>|X", "abX\ncd" },
        { "ab|<Ret>|cd|<U>|<U>|X", "Xab\ncd" },
        { "ab|<Ret>|cd|<U>|<D>|X", "ab\ncdX" },
        { "ab|<Ret>|cd|<H>|<U>|<D>|<D>|X", "ab\ncdX" },
        { "ab|<Ret>|cd|<H>|X", "ab\nXcd" },
        { "ab|<Ret>|cd|<U>|<H>|<E>|X", "abX\ncd" },
        { "ab|<Ret>|cd|<U>|<Del>|X", "abXcd" },
    };
    for (const auto& c : cases) {
        advance(1);
        auto v = growing({ 10, 100, 300, 36 });
        window->tap(pt(100, 115));
        play(*window, c.script);
        EXPECT_EQ(v->text(), c.expected) << c.script;
        v->removeFromSuperview();
    }

    // One paragraph wrapped onto two lines: Up goes to the line above, not to the start.
    auto v = growing({ 10, 100, 120, 36 });
    window->tap(pt(50, 115));
    std::string words = "one two three four five six seven";
    play(*window, words + "|<U>|X");
    ASSERT_GT(v->lineCount(), 1);
    auto at = v->text().find('X');
    EXPECT_GT(at, 0u) << v->text();
    EXPECT_LT(at, words.size()) << v->text();
    // Home and End keep to the wrapped line of the insertion point.
    play(*window, "<E>|Y");
    auto y = v->text().find('Y');
    EXPECT_GT(y, at);
    EXPECT_LT(y, v->text().size() - 1) << v->text();
}

TEST_F(TextCaretTest, AClickPlacesTheInsertionPointAtTheNearestBoundary)
{
    Font font = Font::systemFont(17);
    auto f = field({ 10, 10, 300, 30 });
    f->setFont(font);
    f->setText("abc中文def");
    auto widthOf = [&](const std::string& s) { return TextLayout(s, font, 0, LineBreakMode::Clip).size().width; };
    struct Case {
        // Where the click falls: after this much of the text, nudged by dx points.
        const char* before;
        double dx;
        const char* expected;
    };
    const Case cases[] = {
        { "abc", -1, "abcX中文def" },
        { "abc", 1, "abcX中文def" },
        { "abc中", -2, "abc中X文def" },
        // Three quarters into a character is after it.
        { "abc中文", 2, "abc中文Xdef" },
        { "abc", 0.75 * 17, "abc中X文def" },
        { "", 1, "Xabc中文def" },
        { "abc中文def", 40, "abc中文defX" },
    };
    for (const auto& c : cases) {
        advance(1);
        f->setText("abc中文def");
        window->tap(pt(10 + widthOf(c.before) + c.dx, 25));
        ASSERT_TRUE(f->isFirstResponder());
        play(*window, "X");
        EXPECT_EQ(f->text(), c.expected) << c.before << " " << c.dx;
        f->resignFirstResponder();
    }

    // In the multi-line input a click finds the line under it too.
    auto v = growing({ 10, 100, 300, 60 });
    v->setFont(font);
    v->setText("ab\ncd");
    double line = font.lineHeight();
    EdgeInsets inset = v->contentInset();
    window->tap(pt(10 + inset.left + widthOf("c") + 1, 100 + inset.top + line * 1.5));
    play(*window, "X");
    EXPECT_EQ(v->text(), "ab\ncXd");
    window->tap(pt(10 + inset.left + widthOf("a") - 1, 100 + inset.top + line * 0.5));
    play(*window, "Y");
    EXPECT_EQ(v->text(), "aYb\ncXd");
}

TEST_F(TextCaretTest, TypingPastTheWidthShowsTheEndAndTheCaretStaysInView)
{
    auto f = field({ 10, 10, 120, 30 });
    window->tap(pt(60, 25));
    Rect left { 10, 10, 60, 30 };
    // Wide letters, then spaces: once the spaces fill the field, its end is blank.
    play(*window, std::string(20, 'M'));
    EXPECT_GT(inkIn(*shown(), left, 2), 0);
    for (int i = 0; i < 40; ++i) {
        play(*window, " ");
        Rect caret = f->caretRect();
        EXPECT_GE(caret.minX(), 0) << i;
        EXPECT_LE(caret.maxX(), f->bounds().width()) << i;
    }
    auto image = shown();
    EXPECT_EQ(inkIn(*image, left, 2), 0) << "the start of the text is still shown";
    EXPECT_GT(inkIn(*image, caretColumn(*f, f->caretRect()), 2), 0) << "no caret at the end";

    // Home brings the start back into view, End the end again.
    play(*window, "<H>");
    EXPECT_GT(inkIn(*shown(), left, 2), 0);
    play(*window, "<E>");
    EXPECT_EQ(inkIn(*shown(), left, 2), 0);
    // Deleting back to the letters shows them again.
    play(*window, times("<B>", 40));
    EXPECT_EQ(f->text(), std::string(20, 'M'));
    EXPECT_GT(inkIn(*shown(), left, 2), 0);
    // Out of editing the field shows its start.
    play(*window, std::string(40, ' '));
    EXPECT_EQ(inkIn(*shown(), left, 2), 0);
    f->resignFirstResponder();
    EXPECT_GT(inkIn(*shown(), left, 2), 0);
}

TEST_F(TextCaretTest, TheMultiLineInputKeepsTheCaretLineInView)
{
    auto v = growing({ 10, 100, 300, 36 });
    v->setMaxNumberOfLines(3);
    window->tap(pt(100, 115));
    std::string script = "1";
    for (char c = '2'; c <= '9'; ++c)
        script += std::string("|<Ret>|") + c;
    play(*window, script);
    auto inView = [&] {
        Rect caret = v->caretRect();
        return caret.minY() >= 0 && caret.maxY() <= v->bounds().height();
    };
    EXPECT_EQ(v->bounds().height(), v->heightForLines(3));
    EXPECT_TRUE(inView());
    for (int up = 1; up <= 8; ++up) {
        play(*window, "<U>");
        EXPECT_TRUE(inView()) << up;
    }
    // The first line shows now: a click on its top row lands on it.
    window->tap(pt(10 + v->contentInset().left + 1, 100 + v->contentInset().top + 2));
    play(*window, "X");
    EXPECT_EQ(v->text().substr(0, 2), "X1");
    play(*window, times("<D>", 8));
    EXPECT_TRUE(inView());
}

TEST_F(TextCaretTest, TheCaretBlinksOnlyWhileTheInputIsTheFirstResponder)
{
    auto f = field({ 10, 10, 200, 30 });
    auto v = growing({ 10, 100, 200, 36 });
    Rect fieldCaret = caretColumn(*f, f->caretRect());
    EXPECT_EQ(inkIn(*shown(), fieldCaret, 2), 0) << "a caret before editing";

    window->tap(pt(100, 25));
    fieldCaret = caretColumn(*f, f->caretRect());
    struct Step {
        double after;
        bool shown;
    };
    // Half a second on, half a second off; a key shows it at once and starts over.
    const Step steps[] = { { 0, true }, { 0.3, true }, { 0.25, false }, { 0.4, false }, { 0.1, true } };
    for (const auto& step : steps) {
        advance(step.after);
        EXPECT_EQ(inkIn(*shown(), fieldCaret, 2) > 0, step.shown) << step.after;
    }
    advance(0.5);
    ASSERT_EQ(inkIn(*shown(), fieldCaret, 2), 0);
    play(*window, "<H>");
    EXPECT_GT(inkIn(*shown(), fieldCaret, 2), 0);
    advance(0.4);
    EXPECT_GT(inkIn(*shown(), fieldCaret, 2), 0);

    // Moving to the other input: the field's caret is gone and stays gone.
    window->tap(pt(100, 115));
    Rect growingCaret = caretColumn(*v, v->caretRect());
    for (int i = 0; i < 4; ++i) {
        auto image = shown();
        EXPECT_EQ(inkIn(*image, fieldCaret, 2), 0);
        EXPECT_EQ(inkIn(*image, growingCaret, 2) > 0, i % 2 == 0) << i;
        advance(0.5);
    }
    // Once nothing is edited, no timer is left to wake the window.
    v->resignFirstResponder();
    EXPECT_FALSE(RunLoop::main().nextTimerDue());
    EXPECT_EQ(inkIn(*shown(), growingCaret, 2), 0);
}

}
