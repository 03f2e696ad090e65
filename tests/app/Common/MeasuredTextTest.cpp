// A text measured by the toolbox and then drawn in a label of the measured size shows every
// one of its lines, without an ellipsis: the comment lines and the chat bubbles size their
// labels this way, with emoji and ideographs that other fonts draw than the letters.

#include "Common/CustomTools.h"
#include "View/CustomView/CommentLabel.h"
#include "View/chatView/ChatNewView.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Label.h"
#include "support/Fixture.h"

#include <algorithm>
#include <string>

namespace {

std::string repeated(const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

class MeasuredTextTest : public zun::test::Fixture { };

TEST_F(MeasuredTextTest, ALabelOfTheMeasuredSizeShowsEveryLine)
{
    const std::string texts[] = {
        "试试评论 hello comment 😀",
        "试试评论试试 hello comment 😀",
        "祖诺玩家小明 试试评论 hello comment 😀",
        repeated("comment hello ", 12),
        repeated("游戏视频社区", 12),
        "😀",
        repeated("😀", 30),
        "祖诺玩家 回复 小明: 好看😀 nice 👍 第二句话 ok 😂😂 再来一局 gg",
        "第一段 😀\n😀\n第三段 hello",
    };
    struct Use {
        const char* name;
        double width, height;
        bool fullWidth; // the label is as wide as the width measured at, or as the text
    };
    const Use uses[] = {
        { "comment line", zun::CommentLabel::kMeasureWidth, 568, true },
        { "chat bubble", zun::ChatNewView::kTextWidth, 9999, false },
    };
    const kit::Font font = kit::Font::systemFont(14);
    for (const Use& use : uses) {
        for (const std::string& text : texts) {
            kit::Rect box = zun::CustomTools::getSizeWithText(text, { use.width, use.height }, 14);
            double width = use.fullWidth ? use.width : std::min(box.width(), use.width);
            auto label = kit::Label::create({ 0, 0, width, box.height() });
            label->setNumberOfLines(0);
            label->setFont(font);
            label->setText(text);
            auto shown = label->render(2);

            // Every line of the text, wrapped within the label's width, with no limit.
            kit::TextLayout whole(text, font, width);
            EXPECT_NEAR(whole.size().height, box.height(), 1e-3) << use.name << ": " << text;
            auto expected = kit::Image::create({ width, box.height() }, 2);
            {
                kit::GraphicsContext context(expected);
                whole.draw(context, { 0, 0, width, box.height() });
            }
            EXPECT_EQ(*shown->pngData(), *expected->pngData()) << use.name << ": " << text;
        }
    }
}

}
