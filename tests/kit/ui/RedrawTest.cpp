// Drawing again only what changed: a label keeps its laid-out text until its look changes.

#include "UiTestSupport.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Label.h"
#include "support/Fixture.h"

#include <cstring>
#include <functional>
#include <string>

using namespace kit;

namespace {

class RedrawTest : public zun::test::Fixture { };

// The first pixel (x, y) where two pictures differ, or "" when they are the same.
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

// A label drawn again, as every frame of a window draws it, lays out nothing until something
// that shapes its text changes; after each change it draws what a new label set up the same
// way draws.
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

}
