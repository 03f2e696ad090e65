// Drawing again only what changed: a label keeps its laid-out text until its
// look changes, views report the parts of the window that they asked to redraw,
// and drawing those parts again into the last picture gives the picture a whole
// new render would, while views elsewhere are not drawn at all.

#include "UiTestSupport.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <cstring>
#include <functional>
#include <string>

using namespace kit;

namespace {

class RedrawTest : public zun::test::Fixture { };

// A view that counts how often it is drawn.
class CountingView : public View {
public:
    explicit CountingView(Rect frame)
        : View(frame)
    {
    }
    void drawRect(GraphicsContext&, Rect) override { ++draws; }
    int draws = 0;
};

// The first pixel (x, y) where two pictures differ, or "" when they are the
// same.
std::string firstDifference(const Image& a, const Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return "sizes differ";
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (a.pixelAt(x, y) != b.pixelAt(x, y))
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
    return {};
}

std::string longText(size_t ideographs)
{
    std::string text;
    for (size_t i = 0; i < ideographs; ++i)
        text += i % 10 == 9 ? " " : "长";
    return text;
}

// A label drawn again, as every frame of a window draws it, lays out nothing
// until something that shapes its text changes; after each change it draws what
// a new label set up the same way draws.
TEST_F(RedrawTest, ALabelKeepsItsLayoutUntilItsLookChanges)
{
    struct Change {
        const char* name;
        std::function<void(Label&)> apply;
    };
    const Change changes[] = {
        { "text", [](Label& l) { l.setText(longText(5000) + "尾"); } },
        { "attributed text",
            [](Label& l) {
                AttributedString text(longText(300), Font::systemFont(13), Color::black());
                text.addColor(Color::rgb(1, 0, 0), { 0, 20 });
                l.setAttributedText(text);
            } },
        { "font", [](Label& l) { l.setFont(Font::boldSystemFont(16)); } },
        { "colour", [](Label& l) { l.setTextColor(Color::rgb(0, 0, 1)); } },
        { "highlighted colour", [](Label& l) { l.setHighlightedTextColor(Color::rgb(0, 0.6, 0)); } },
        { "highlighting", [](Label& l) { l.setHighlighted(false); } },
        { "alignment", [](Label& l) { l.setTextAlignment(TextAlignment::Right); } },
        { "lines", [](Label& l) { l.setNumberOfLines(2); } },
        { "line break mode", [](Label& l) { l.setLineBreakMode(LineBreakMode::TruncateMiddle); } },
        { "width",
            [](Label& l) {
                l.setFrame({ 0, 0, 150, 120 });
            } },
        { "height",
            [](Label& l) {
                l.setFrame({ 0, 0, 150, 40 });
            } },
    };
    auto label = Label::create({ 0, 0, 200, 120 });
    label->setText(longText(200000));
    label->setNumberOfLines(0);
    label->setHighlighted(true);
    auto settings = [](const Label& from, Label& to) {
        to.setFrame(from.frame());
        to.setFont(from.font());
        to.setTextColor(from.textColor());
        to.setHighlightedTextColor(from.highlightedTextColor());
        to.setHighlighted(from.isHighlighted());
        to.setTextAlignment(from.textAlignment());
        to.setNumberOfLines(from.numberOfLines());
        to.setLineBreakMode(from.lineBreakMode());
        if (from.attributedText())
            to.setAttributedText(from.attributedText());
        else
            to.setText(from.text());
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        (void)label->render(1);
        (void)label->sizeThatFits({ 100, 0 });
        auto before = TextLayout::charactersLaidOut();
        for (int again = 0; again < 2; ++again) {
            (void)label->render(1);
            (void)label->sizeThatFits({ 100, 0 });
        }
        EXPECT_EQ(TextLayout::charactersLaidOut(), before) << "drawn and measured again, unchanged";

        change.apply(*label);
        before = TextLayout::charactersLaidOut();
        auto changed = label->render(1);
        EXPECT_GT(TextLayout::charactersLaidOut(), before) << "laid out anew";
        auto fresh = Label::create();
        settings(*label, *fresh);
        EXPECT_EQ(firstDifference(*changed, *fresh->render(1)), "");
    }
}

// A label handed a layout with its text (made when the text was measured to size the
// label) draws from it without laying the text out again, and draws what a label laying it
// out itself draws; a layout made for another look is not used.
TEST_F(RedrawTest, ALabelDrawsFromALayoutHandedOverWithItsText)
{
    const std::string text = longText(20000);
    const Font font = Font::systemFont(14);
    struct Case {
        const char* name;
        Font madeWith;
        bool drawnFromIt;
    };
    const Case cases[] = {
        { "made for the label's look", font, true },
        { "made for another font", Font::systemFont(15), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = std::make_shared<const TextLayout>(
            text, c.madeWith, 200, LineBreakMode::TruncateTail, 0, TextAlignment::Left, 9999);
        Rect frame { 0, 0, layout->size().width, layout->size().height };
        auto label = Label::create(frame);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setText(text, layout);
        auto before = TextLayout::charactersLaidOut();
        auto drawn = label->render(1);
        EXPECT_EQ(TextLayout::charactersLaidOut() == before, c.drawnFromIt);
        auto fresh = Label::create(frame);
        fresh->setFont(font);
        fresh->setNumberOfLines(0);
        fresh->setText(text);
        EXPECT_EQ(firstDifference(*drawn, *fresh->render(1)), "");
    }
}

// The views of a small screen: a translucent panel holding a label whose first
// line is higher than the label, a picture placed at its own size larger than
// its view, and far from them a view that counts its drawing.
struct SmallScreen {
    SmallScreen()
    {
        window->setBackgroundColor(Color::whiteColor());
        panel->setBackgroundColor(Color::rgb(0.9, 0.8, 0.2));
        panel->setAlpha(0.7);
        window->addSubview(panel);
        label->setText("高高 Ag");
        label->setFont(Font::systemFont(28));
        panel->addSubview(label);
        picture->setContentMode(ViewContentMode::Center);
        picture->setImage(Image::withColor(Color::rgb(0, 0.5, 1), { 40, 40 }));
        window->addSubview(picture);
        window->addSubview(far);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window = Window::create({ 0, 0, 200, 300 });
    std::shared_ptr<View> panel = View::create({ 10, 10, 150, 60 });
    std::shared_ptr<Label> label = Label::create({ 10, 20, 120, 14 });
    std::shared_ptr<ImageView> picture = ImageView::create({ 40, 120, 20, 20 });
    std::shared_ptr<CountingView> far = View::make<CountingView>(Rect { 20, 240, 160, 40 });
};

// Each change, drawn again where the views asked, ends as a whole new render of
// the window; the view far from it is not drawn. A label that grows taller than
// its bounds, or shrinks back, is redrawn where its text reaches and reached.
TEST_F(RedrawTest, DrawingAgainWhatViewsAskedForEndsAsAWholeRenderAndLeavesTheRestUndrawn)
{
    struct Change {
        const char* name;
        std::function<void(SmallScreen&)> apply;
    };
    const Change changes[] = {
        { "a taller text", [](SmallScreen& s) { s.label->setFont(Font::systemFont(40)); } },
        { "a lower text", [](SmallScreen& s) { s.label->setFont(Font::systemFont(9)); } },
        { "a longer text", [](SmallScreen& s) { s.label->setText("高高 Ag 更长的一行"); } },
        { "the panel's colour", [](SmallScreen& s) { s.panel->setBackgroundColor(Color::rgb(0.2, 0.8, 0.4)); } },
        { "a larger picture",
            [](SmallScreen& s) {
                s.picture->setImage(Image::withColor(Color::rgb(1, 0.3, 0), { 70, 50 }));
            } },
        { "a smaller picture",
            [](SmallScreen& s) {
                s.picture->setImage(Image::withColor(Color::rgb(0.3, 0, 1), { 10, 10 }));
            } },
        { "a part of the label",
            [](SmallScreen& s) {
                s.label->setNeedsDisplayInRect({ 30, 0, 4, 14 });
            } },
    };
    for (double scale : { 1.0, 2.0 }) {
        SmallScreen screen;
        auto picture = screen.window->render(scale);
        (void)View::takeChangedArea();
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + " at scale " + std::to_string(int(scale)));
            change.apply(screen);
            View::ChangedArea changed = View::takeChangedArea();
            EXPECT_FALSE(changed.everything);
            ASSERT_FALSE(changed.parts.empty());
            int draws = screen.far->draws;
            screen.window->renderAgain(picture, changed.parts);
            EXPECT_EQ(screen.far->draws, draws);
            EXPECT_EQ(firstDifference(*picture, *screen.window->render(scale)), "");
        }
    }
}

// What moves, hides or joins the tree changes everything; what cannot be seen
// asks for nothing.
TEST_F(RedrawTest, GeometryVisibilityAndTheTreeChangeEverythingAndUnseenViewsNothing)
{
    SmallScreen screen;
    (void)screen.window->render(1);
    (void)View::takeChangedArea();
    struct Change {
        const char* name;
        std::function<void(SmallScreen&)> apply;
        bool everything;
        size_t parts;
    };
    const Change changes[] = {
        { "nothing", [](SmallScreen&) {}, false, 0 },
        { "a move",
            [](SmallScreen& s) {
                s.far->setFrame({ 20, 250, 160, 40 });
            },
            true, 0 },
        { "hiding", [](SmallScreen& s) { s.picture->setHidden(true); }, true, 0 },
        { "a redraw while hidden", [](SmallScreen& s) { s.picture->setNeedsDisplay(); }, false, 0 },
        { "showing", [](SmallScreen& s) { s.picture->setHidden(false); }, true, 0 },
        { "a new view",
            [](SmallScreen& s) {
                s.window->addSubview(View::create({ 0, 0, 5, 5 }));
            },
            true, 0 },
        { "a view off the window",
            [](SmallScreen& s) {
                auto off = View::create({ 500, 0, 5, 5 });
                s.window->addSubview(off);
                (void)View::takeChangedArea();
                off->setNeedsDisplay();
            },
            false, 0 },
        { "two redraws",
            [](SmallScreen& s) {
                s.far->setNeedsDisplay();
                s.label->setNeedsDisplay();
            },
            false, 2 },
        { "a layout asked for", [](SmallScreen& s) { s.panel->setNeedsLayout(); }, false, 0 },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(screen);
        View::ChangedArea changed = View::takeChangedArea();
        EXPECT_EQ(changed.everything, change.everything);
        EXPECT_EQ(changed.parts.size(), change.parts);
    }
}

} // namespace
