// The chat's input bar as a person uses it: the four switches and the modes they lead to
// (a table of cases), the emoji panel's pages and its delete key, the growing input, the
// return key and the text kept aside while the press-to-talk button covers the input.

#include "ChatTestSupport.h"

#include "Common/CustomTools.h"
#include "View/chatView/AddView.h"
#include "View/chatView/ExpressionView.h"
#include "View/chatView/FacialView.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/net/SocketIOClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/EmojiList.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "support/InkCount.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace zun::test {
namespace {

bool sameImage(const std::shared_ptr<kit::Image>& a, const std::shared_ptr<kit::Image>& b)
{
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight())
        return false;
    return std::memcmp(a->pixels(), b->pixels(), std::size_t(a->bytesPerRow()) * std::size_t(a->pixelHeight())) == 0;
}

// The bundle picture a switch shows in the normal state, by name.
std::string shownImage(const kit::Button& button)
{
    for (const char* name : { "sns_audio_up", "sns_keyboard_up", "sns_expression_up", "sns_add" })
        if (sameImage(
                button.backgroundImageForState(kit::ControlState::Normal), CustomTools::getLocalImageWithName(name)))
            return name;
    return "?";
}

class ChatInputTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        kit::Keyboard::shared().reset();
        kit::Keyboard::shared().observeTextInputs();
        m_chat = openChat("7");
        m_height = kit::Screen::mainScreen().bounds().height();
    }
    void TearDown() override
    {
        m_chat.reset();
        kit::Keyboard::shared().reset();
        ChatFixture::TearDown();
    }

    std::shared_ptr<ChatViewController> m_chat;
    double m_height = 0;
};

TEST_F(ChatInputTest, TheSwitchesLeadToTheirModes)
{
    enum Step { Voice, Emoji, Add, Input, Table, VoiceSwitchAgain, EmojiSwitchAgain, AddSwitchAgain };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool pressToSay;
        bool keyboard;
        const char* voiceSwitch;
        const char* emojiSwitch;
        const char* addSwitch; // "send" when the send button stands there
        bool emojiPanel;
        bool addPanel;
        double barTop; // from the bottom of the screen
    };
    const double bar = ChatViewController::kBarHeight;
    const double panel = ChatViewController::kPanelHeight;
    const double keys = kit::Keyboard::kHeight;
    const Case cases[] = {
        { "idle", {}, false, false, "sns_audio_up", "sns_expression_up", "sns_add", false, false, bar },
        { "voice", { Voice }, true, false, "sns_keyboard_up", "sns_expression_up", "sns_add", false, false, bar },
        { "voice, then its keyboard switch", { Voice, VoiceSwitchAgain }, false, true, "sns_audio_up",
            "sns_expression_up", "sns_add", false, false, keys + bar },
        { "emoji", { Emoji }, false, false, "sns_audio_up", "sns_keyboard_up", "send", true, false, panel + bar },
        { "emoji, then its keyboard switch", { Emoji, EmojiSwitchAgain }, false, true, "sns_audio_up",
            "sns_expression_up", "sns_add", true, false, keys + bar },
        { "emoji, then a tap on the table", { Emoji, Table }, false, false, "sns_audio_up", "sns_expression_up",
            "sns_add", false, false, bar },
        { "add", { Add }, false, false, "sns_audio_up", "sns_expression_up", "sns_keyboard_up", false, true,
            panel + bar },
        { "add, then its keyboard switch", { Add, AddSwitchAgain }, false, true, "sns_audio_up", "sns_expression_up",
            "sns_add", false, true, keys + bar },
        // Showing one panel leaves the other's flag: the next tap on the table closes both.
        { "add, then emoji", { Add, Emoji }, false, false, "sns_audio_up", "sns_keyboard_up", "send", true, true,
            panel + bar },
        { "add, then emoji, then a tap on the table", { Add, Emoji, Table }, false, false, "sns_audio_up",
            "sns_expression_up", "sns_add", false, false, bar },
        { "keyboard", { Input }, false, true, "sns_audio_up", "sns_expression_up", "sns_add", false, false,
            keys + bar },
        { "keyboard, then a tap on the table", { Input, Table }, false, false, "sns_audio_up", "sns_expression_up",
            "sns_add", false, false, bar },
        { "voice while the keyboard is up", { Input, Voice }, true, false, "sns_keyboard_up", "sns_expression_up",
            "sns_add", false, false, bar },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_chat.reset();
        kit::Keyboard::shared().reset();
        m_chat = openChat("7");
        auto& chat = *m_chat;
        for (Step step : c.steps) {
            switch (step) {
            case Voice:
            case VoiceSwitchAgain:
                tap(*chat.audio_keyboard());
                break;
            case Emoji:
            case EmojiSwitchAgain:
                tap(*chat.expression_keyboard());
                break;
            case Add:
            case AddSwitchAgain:
                tap(*chat.add_keyboard());
                break;
            case Input:
                tap(*chat.inputField());
                break;
            case Table:
                tap(kit::Point { 160, 200 });
                break;
            }
            settle(1);
        }
        EXPECT_EQ(chat.pressToSay() != nullptr, c.pressToSay);
        EXPECT_EQ(chat.inputField()->isFirstResponder(), c.keyboard);
        EXPECT_EQ(kit::Keyboard::shared().isVisible(), c.keyboard);
        EXPECT_EQ(shownImage(*chat.audio_keyboard()), c.voiceSwitch);
        EXPECT_EQ(shownImage(*chat.expression_keyboard()), c.emojiSwitch);
        if (std::string(c.addSwitch) == "send") {
            EXPECT_FALSE(chat.send()->isHidden());
            EXPECT_TRUE(chat.add_keyboard()->isHidden());
        } else {
            EXPECT_TRUE(chat.send()->isHidden());
            EXPECT_FALSE(chat.add_keyboard()->isHidden());
            EXPECT_EQ(shownImage(*chat.add_keyboard()), c.addSwitch);
        }
        EXPECT_EQ(chat.expressionViewShow(), c.emojiPanel);
        EXPECT_EQ(chat.addViewShow(), c.addPanel);
        if (chat.expressionView()) {
            EXPECT_EQ(chat.expressionView()->frame().y(), c.emojiPanel ? m_height - panel : m_height);
        }
        if (chat.addView()) {
            EXPECT_EQ(chat.addView()->frame().y(), c.addPanel && !c.emojiPanel ? m_height - panel : m_height);
        }
        EXPECT_DOUBLE_EQ(chat.bottom_bg()->frame().y(), m_height - c.barTop);
        // The table ends where the bar begins.
        EXPECT_DOUBLE_EQ(chat.baseTableView()->frame().maxY(), chat.bottom_bg()->frame().y());
    }
}

// Bundled pictures that cannot be loaded (gone, or no file handle left to read them): the
// chat still opens, its bar's switches keep their place and size and still work.
class ChatWithoutPicturesTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        auto empty = home() / "no-pictures";
        std::filesystem::create_directories(empty);
        kit::Bundle::main().setResourcePath(empty);
    }
    void TearDown() override
    {
        kit::Bundle::main().setResourcePath({});
        ChatFixture::TearDown();
    }
};

TEST_F(ChatWithoutPicturesTest, TheBarsSwitchesKeepTheirSizeAndWork)
{
    ASSERT_FALSE(CustomTools::getLocalImageWithName("sns_audio_up"));
    auto chat = openChat("7");
    ASSERT_TRUE(chat->bottom_bg());
    for (auto* button :
        { chat->audio_keyboard().get(), chat->expression_keyboard().get(), chat->add_keyboard().get() }) {
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame().width(), ChatViewController::kSwitchWidth);
        EXPECT_EQ(button->frame().height(), ChatViewController::kBarHeight);
    }
    EXPECT_EQ(chat->add_keyboard()->frame().x(), chat->expression_keyboard()->frame().maxX());
    tap(*chat->add_keyboard());
    settle(1);
    EXPECT_TRUE(chat->addViewShow());
    tap(*chat->expression_keyboard());
    settle(1);
    EXPECT_TRUE(chat->expressionViewShow());
}

TEST_F(ChatInputTest, NinePagesShowTheEmojiListInOrderWithTheDeleteKeyLast)
{
    tap(*m_chat->expression_keyboard());
    settle(1);
    auto panel = m_chat->expressionView();
    ASSERT_TRUE(panel);
    const auto& faces = kit::EmojiList::all();
    ASSERT_GE(faces.size(), 315u);
    for (const auto& face : faces)
        EXPECT_EQ(kit::utf16Length(face), 2u) << "each emoji is one character outside the basic plane";
    ASSERT_EQ(panel->pages().size(), 9u);
    double cell = kit::Screen::mainScreen().bounds().width() / 9;
    for (int page = 0; page < 9; ++page) {
        SCOPED_TRACE(page);
        const auto& buttons = panel->pages()[std::size_t(page)]->subviews();
        ASSERT_EQ(buttons.size(), 36u);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 9; ++column) {
                auto button = std::dynamic_pointer_cast<kit::Button>(buttons[std::size_t(row * 9 + column)]);
                ASSERT_TRUE(button);
                auto frame = button->frame();
                EXPECT_NEAR(frame.x(), column * cell, 1e-9);
                EXPECT_NEAR(frame.y(), row * 45, 1e-9);
                EXPECT_NEAR(frame.width(), cell, 1e-9);
                EXPECT_EQ(frame.height(), 45);
                if (row == 3 && column == 8) {
                    EXPECT_FALSE(button->titleForState(kit::ControlState::Normal)) << "the delete key";
                    continue;
                }
                int number = 35 * page + 9 * row + column;
                EXPECT_EQ(button->titleForState(kit::ControlState::Normal), faces[std::size_t(number)]);
            }
        }
    }
    // Page 0 starts with the first emoji, page 8 ends with the 315th.
    EXPECT_EQ(std::dynamic_pointer_cast<kit::Button>(panel->pages()[8]->subviews()[34])->titleForState(0), faces[314]);

    // Swiping to the third page moves the dot.
    auto scroll = panel->scrollView();
    scroll->setContentOffset({ 2 * scroll->bounds().width(), 0 });
    panel->scrollViewDidEndDecelerating(*scroll);
    EXPECT_EQ(panel->pageControl()->currentPage(), 2);
    renderPNG();
}

// Every emoji of every page is drawn in colour as the panel shows it: a font of outlines
// that has some of them (the smileys, the moon phases) draws them in the title's black.
TEST_F(ChatInputTest, EveryEmojiOfEveryPageIsDrawnInColour)
{
    tap(*m_chat->expression_keyboard());
    settle(1);
    auto panel = m_chat->expressionView();
    ASSERT_TRUE(panel);
    size_t checked = 0;
    for (const auto& page : panel->pages()) {
        auto picture = page->render(2);
        for (const auto& cell : page->subviews()) {
            auto button = std::dynamic_pointer_cast<kit::Button>(cell);
            ASSERT_TRUE(button);
            auto face = button->titleForState(kit::ControlState::Normal);
            if (!face)
                continue; // the delete key
            kit::Rect frame = button->frame();
            auto ink = inkIn(*picture, static_cast<int>(2 * frame.minX()), static_cast<int>(2 * frame.minY()),
                static_cast<int>(2 * frame.maxX()), static_cast<int>(2 * frame.maxY()));
            // A tenth of the square of the panel's 29-point emoji, at scale 2.
            EXPECT_GE(ink.coloured, 336) << *face << " (" << ink.inked << " pixels inked)";
            ++checked;
        }
    }
    EXPECT_EQ(checked, panel->pages().size() * FacialView::kEmojiPerPage);
}

TEST_F(ChatInputTest, EmojiAreInsertedAndTheDeleteKeyRemovesWholeCharacters)
{
    tap(*m_chat->expression_keyboard());
    settle(1);
    auto panel = m_chat->expressionView();
    auto page0 = panel->pages()[0]->subviews();
    auto deleteKey = std::dynamic_pointer_cast<kit::Button>(page0[35]);
    auto& input = *m_chat->inputField();
    const auto& faces = kit::EmojiList::all();

    for (int i = 0; i < 3; ++i)
        tap(*page0[std::size_t(i)]);
    EXPECT_EQ(input.text(), faces[0] + faces[1] + faces[2]);
    EXPECT_EQ(m_chat->expression_num(), 3u);
    for (int i = 0; i < 4; ++i)
        tap(*deleteKey);
    EXPECT_EQ(input.text(), "") << "three go, the fourth press changes nothing";
    EXPECT_EQ(m_chat->expression_num(), 0u);

    // What the delete key leaves, with the count above 0: never half an emoji.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        { "a letter typed behind an emoji", faces[0] + "a", faces[0] },
        { "an emoji behind a letter", "a" + faces[0], "a" },
        { "an emoji with its skin tone", "x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "x" },
        { "a heart with its variation selector", "x\xE2\x9D\xA4\xEF\xB8\x8F", "x" },
        { "Chinese", "你好", "你" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.setText({});
        tap(*page0[0]); // the count goes above 0
        input.setText(c.before);
        tap(*deleteKey);
        EXPECT_EQ(input.text(), c.after);
        EXPECT_EQ(kit::fromUtf16(kit::toUtf16(input.text())), input.text()) << "still valid text";
    }

    // The send button sends what was written and starts the count again.
    input.setText({});
    tap(*page0[5]);
    tap(*m_chat->send());
    ASSERT_EQ(m_chat->messageList().size(), 1u);
    EXPECT_EQ(m_chat->messageList()[0]->message, faces[5]);
    EXPECT_EQ(input.text(), "");
    EXPECT_EQ(m_chat->expression_num(), 0u);
}

TEST_F(ChatInputTest, ReturnSendsWithoutALineBreakAndTheBarGrowsUpward)
{
    auto& input = *m_chat->inputField();
    tap(input);
    auto& window = *this->window();
    window.pressReturn();
    EXPECT_TRUE(m_chat->messageList().empty()) << "an empty input sends nothing";
    EXPECT_EQ(input.text(), "");
    tap(input);
    window.insertText("  早上好 ");
    window.pressReturn();
    ASSERT_EQ(m_chat->messageList().size(), 1u);
    EXPECT_EQ(m_chat->messageList()[0]->message, "早上好");
    EXPECT_EQ(input.text(), "");

    // Lines grow the bar upward, at most six; its bottom edge stays.
    double bottom = m_chat->bottom_bg()->frame().maxY();
    double height = m_chat->bottom_bg()->frame().height();
    input.setText("1\n2\n3");
    EXPECT_GT(m_chat->bottom_bg()->frame().height(), height);
    EXPECT_DOUBLE_EQ(m_chat->bottom_bg()->frame().maxY(), bottom);
    input.setText("1\n2\n3\n4\n5\n6");
    double six = m_chat->bottom_bg()->frame().height();
    input.setText("1\n2\n3\n4\n5\n6\n7\n8");
    EXPECT_DOUBLE_EQ(m_chat->bottom_bg()->frame().height(), six);
    input.setText("1");
    EXPECT_DOUBLE_EQ(m_chat->bottom_bg()->frame().height(), height);
    EXPECT_DOUBLE_EQ(m_chat->bottom_bg()->frame().maxY(), bottom);

    // Voice mode keeps the text aside and gives it back.
    input.setText("留着");
    tap(*m_chat->audio_keyboard());
    EXPECT_EQ(input.text(), "");
    ASSERT_TRUE(m_chat->pressToSay());
    EXPECT_EQ(m_chat->pressToSay()->titleForState(kit::ControlState::Normal), "按住说话");
    tap(*m_chat->audio_keyboard());
    EXPECT_EQ(input.text(), "留着");
    EXPECT_FALSE(m_chat->pressToSay());
}

TEST_F(ChatInputTest, LinesTypedOneAfterAnotherWithReturnAreAllSent)
{
    auto& input = *m_chat->inputField();
    auto& window = *this->window();
    tap(input);
    settle();
    window.insertText("第一行");
    window.pressReturn();
    window.insertText("第二行");
    window.pressReturn();
    ASSERT_EQ(m_chat->messageList().size(), 2u) << "the second line went nowhere";
    EXPECT_EQ(m_chat->messageList()[0]->message, "第一行");
    EXPECT_EQ(m_chat->messageList()[1]->message, "第二行");
    EXPECT_TRUE(input.isFirstResponder()) << "Return closed the keyboard";
    EXPECT_LT(m_chat->bottom_bg()->frame().maxY(), m_height) << "the bar went down with the keyboard";
}

// A text larger than the channel carries (a whole book pasted) could not reach the
// partner, whose client takes no larger frame: Return says so with a toast, and
// the text stays in the input, neither shown as sent nor stored.
TEST_F(ChatInputTest, ATextLargerThanTheChannelCarriesIsRefusedWithAToastAndKept)
{
    std::string book;
    book.reserve(3 * (kit::kSocketIOMaxFrameBytes / 6 + 1));
    for (std::size_t i = 0; i < kit::kSocketIOMaxFrameBytes / 6 + 1; ++i)
        book += "书";
    auto& input = *m_chat->inputField();
    tap(input);
    window()->insertText(book);
    ASSERT_EQ(input.text().size(), book.size());
    window()->pressReturn();
    EXPECT_TRUE(runUntil([&] { return findText(ChatViewController::kTextTooLong) != nullptr; }, 5));
    EXPECT_TRUE(m_chat->messageList().empty());
    EXPECT_TRUE(Zun_Application::sharedApplication().readAllMessageByUid("7").empty());
    EXPECT_EQ(input.text().size(), book.size()) << "the text was lost";

    // A long text that the channel carries goes as every text does.
    input.setText(book.substr(0, 3 * 1'000'000));
    window()->pressReturn();
    ASSERT_EQ(m_chat->messageList().size(), 1u);
    EXPECT_EQ(m_chat->messageList()[0]->message->size(), 3u * 1'000'000);
    EXPECT_EQ(input.text(), "");
}

TEST_F(ChatInputTest, APanelOpenedFromTheKeyboardSlidesDownAtATapOnTheTable)
{
    tap(*m_chat->inputField());
    settle();
    ASSERT_TRUE(m_chat->inputField()->isFirstResponder());
    tap(*m_chat->add_keyboard());
    settle();
    ASSERT_TRUE(m_chat->addViewShow());
    ASSERT_LT(m_chat->bottom_bg()->frame().maxY(), m_height);

    // A finger on the table of bubbles.
    auto table = m_chat->baseTableView();
    kit::Rect onTable = table->convertRectTo(table->bounds(), nullptr);
    window()->tap({ onTable.midX(), onTable.y() + 40 });
    settle();
    EXPECT_FALSE(m_chat->addViewShow()) << "the panel stayed up";
    EXPECT_DOUBLE_EQ(m_chat->bottom_bg()->frame().maxY(), m_height) << "the bar stayed up";
}

TEST_F(ChatInputTest, TheAddPanelOffersTheAlbumAndTheCameraWhenThereIsOne)
{
    tap(*m_chat->add_keyboard());
    settle(1);
    ASSERT_TRUE(m_chat->addView());
    EXPECT_TRUE(findText("相册"));
    EXPECT_TRUE(findText("拍照"));
    renderPNG();
    // This machine has no camera: the picker is not shown with it.
    tap(*m_chat->addView()->cameraButton());
    settle(1);
    EXPECT_FALSE(m_chat->presentedViewController());
    tap(*m_chat->addView()->picButton());
    settle(1);
    EXPECT_EQ(m_chat->presentedViewController(), Zun_Application::sharedApplication().imagePicker());
}

TEST_F(ChatInputTest, TheAddPanelShowsEachTitleInBlackUnderItsPicture)
{
    tap(*m_chat->add_keyboard());
    settle(1);
    auto panel = m_chat->addView();
    ASSERT_TRUE(panel);
    auto shot = window()->render(1);
    ASSERT_TRUE(shot);
    auto inWindow = [](const kit::View& view) { return view.convertRectTo(view.bounds(), nullptr); };
    kit::Rect panelFrame = inWindow(*panel);
    struct Case {
        std::shared_ptr<kit::Button> button;
        const char* title;
    };
    const Case cases[] = { { panel->picButton(), "相册" }, { panel->cameraButton(), "拍照" } };
    std::vector<kit::Rect> pictures;
    for (const auto& c : cases)
        pictures.push_back(inWindow(*c.button->imageView()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto label = c.button->titleLabel();
        EXPECT_EQ(label->text(), c.title);
        EXPECT_EQ(label->font().pointSize(), 14);
        kit::Rect title = inWindow(*label);
        kit::Rect picture = inWindow(*c.button->imageView());
        EXPECT_GE(title.width(), kit::TextLayout::sizeWithFont(c.title, kit::Font::systemFont(14)).width)
            << "the title is cut";
        EXPECT_GE(title.minY(), picture.maxY() - 0.5) << "the title is not under its picture";
        EXPECT_EQ(panelFrame.intersection(title), title) << "the title leaves the panel";
        for (const auto& other : pictures)
            EXPECT_FALSE(title.intersects(other)) << "the title covers a picture";
        // Drawn in black on the white panel.
        int dark = 0;
        for (int y = int(title.minY()); y < int(title.maxY()); ++y)
            for (int x = int(title.minX()); x < int(title.maxX()); ++x) {
                std::uint32_t p = shot->pixelAt(x, y);
                dark += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
        EXPECT_GT(dark, 20) << "no title drawn";
    }
}

// What the window shows of the input at scale 2: the white inside of its background (found
// from the pixels, so that a background drawn stretched, with borders grown thick, shows as
// the smaller box it is) and where the text's and the caret's ink lie.
struct InputPixels {
    int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0; // the white inside, end exclusive
    int inkTop = -1, inkBottom = -1; // rows of the text's and caret's ink, end exclusive
    int caretPixels = 0;
    std::vector<std::string> outside; // ink found outside the box
};

bool isWhite(std::uint32_t p)
{
    return p == 0xFFFFFFFFu;
}

// Text is drawn in black and the caret in blue: ink is darker than the background's grey
// border, or coloured (an emoji, the caret). The border's own edges blend grey into white.
bool isInk(std::uint32_t p)
{
    int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::min({ r, g, b }) < 0xB4 || std::max({ r, g, b }) - std::min({ r, g, b }) > 40;
}

bool isCaretBlue(std::uint32_t p)
{
    int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
    return b > 0xC0 && b - r > 100;
}

InputPixels inputPixels(const kit::Image& shot, const kit::View& background, const kit::View& bar)
{
    constexpr double kScale = 2;
    kit::Rect box = background.convertRectTo(background.bounds(), nullptr);
    kit::Rect around = bar.convertRectTo(bar.bounds(), nullptr);
    auto px = [](double points) { return static_cast<int>(std::lround(points * kScale)); };
    InputPixels found;
    // Inward from each edge to the first white pixel: down and up a column right of where text
    // goes (the text keeps 10 points from the right edge) and clear of the rounded corners;
    // along the middle row from the sides, where text keeps 10 points from the edges too.
    int column = px(box.maxX() - 7.5), row = px(box.midY());
    int top = px(box.minY()), bottom = px(box.maxY()) - 1, left = px(box.minX()), right = px(box.maxX()) - 1;
    while (top < bottom && !isWhite(shot.pixelAt(column, top)))
        ++top;
    while (bottom > top && !isWhite(shot.pixelAt(column, bottom)))
        --bottom;
    while (left < right && !isWhite(shot.pixelAt(left, row)))
        ++left;
    while (right > left && !isWhite(shot.pixelAt(right, row)))
        --right;
    found.boxLeft = left;
    found.boxTop = top;
    found.boxRight = right + 1;
    found.boxBottom = bottom + 1;
    // Ink anywhere over the input's width, from well above the bar to well below it.
    for (int y = std::max(0, px(around.minY() - 20)); y < std::min(shot.pixelHeight(), px(around.maxY() + 20)); ++y) {
        for (int x = px(box.minX()); x < px(box.maxX()); ++x) {
            std::uint32_t p = shot.pixelAt(x, y);
            if (!isInk(p))
                continue;
            found.caretPixels += isCaretBlue(p);
            if (found.inkTop < 0)
                found.inkTop = y;
            found.inkBottom = y + 1;
            if ((x < found.boxLeft || x >= found.boxRight || y < found.boxTop || y >= found.boxBottom)
                && found.outside.size() < 5)
                found.outside.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        }
    }
    return found;
}

// The text, descenders and emoji included, and the caret stay inside the white box of the
// input at every line count as the input grows from one line to six, and no line is cut.
TEST_F(ChatInputTest, TypedTextAndTheCaretStayInsideTheInputsBoxFromOneLineToSix)
{
    auto& input = *m_chat->inputField();
    tap(input);
    settle();
    auto& window = *this->window();
    const kit::Font font = input.font();
    std::vector<int> linesSeen;
    std::string typed;
    auto check = [&](int lines) {
        SCOPED_TRACE(std::to_string(lines) + " lines: " + typed);
        ASSERT_TRUE(input.isCaretShown());
        auto shot = window.render(2);
        ASSERT_TRUE(shot);
        InputPixels seen = inputPixels(*shot, *m_chat->input_bg(), *m_chat->bottom_bg());
        EXPECT_TRUE(seen.outside.empty())
            << "ink outside the box (" << seen.boxLeft << ", " << seen.boxTop << ") to (" << seen.boxRight << ", "
            << seen.boxBottom << ") at " << ::testing::PrintToString(seen.outside);
        EXPECT_GT(seen.caretPixels, 0) << "no caret drawn";
        // The whole text as it is laid out alone, at the same scale: an input that cuts its
        // lines shows less of it.
        kit::EdgeInsets inset = input.contentInset();
        kit::TextLayout alone(typed, font, input.bounds().width() - inset.left - inset.right);
        EXPECT_EQ(alone.lineCount(), lines);
        auto reference = kit::Image::create(alone.size(), 2);
        kit::GraphicsContext context(reference);
        alone.draw(context, { {}, alone.size() });
        int referenceTop = -1, referenceBottom = -1;
        for (int y = 0; y < reference->pixelHeight(); ++y)
            for (int x = 0; x < reference->pixelWidth(); ++x)
                if ((reference->pixelAt(x, y) >> 24) >= 0x4B) {
                    referenceTop = referenceTop < 0 ? y : referenceTop;
                    referenceBottom = y + 1;
                }
        // The caret reaches as low as its line, a little below the lowest descender.
        EXPECT_GE(seen.inkBottom - seen.inkTop, referenceBottom - referenceTop - 2) << "lines were cut";
        renderPNG("-" + std::to_string(lines));
    };
    typed = "Hello gjpqy 你好😀";
    window.insertText(typed);
    check(1);
    linesSeen.push_back(input.lineCount());
    // A word wraps onto a new line every few words; six lines take some twenty of them.
    for (int words = 0; words < 60 && input.lineCount() < 6; ++words) {
        int before = input.lineCount();
        window.insertText(" gjpqy");
        typed += " gjpqy";
        if (input.lineCount() != before) {
            linesSeen.push_back(input.lineCount());
            check(input.lineCount());
        }
    }
    EXPECT_EQ(linesSeen, (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
}

}
}
