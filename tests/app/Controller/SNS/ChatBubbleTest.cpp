// The chat's bubbles as a person sees them: sizes of text, picture and voice bubbles and
// their rows, the send state beside a sent message (also in a reused row), the picture
// zoom and the copy menu of a text, and a conversation with every kind of bubble.

#include "ChatTestSupport.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "View/CustomView/UserHeadView.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "View/chatView/ChatNewsLabel.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Screen.h"

#include <chrono>
#include <cmath>
#include <set>

namespace zun::test {
namespace {

std::shared_ptr<MessageItem> picture(int width, int height, int from = 0)
{
    auto item = std::make_shared<MessageItem>();
    item->uid = "7";
    item->type = 1;
    item->width = width;
    item->height = height;
    item->messagefrom = from;
    item->time = "1418000000";
    return item;
}

std::shared_ptr<MessageItem> voice(int seconds, int from = 0, int status = 0)
{
    auto item = std::make_shared<MessageItem>();
    item->uid = "7";
    item->type = 2;
    item->duration = seconds;
    item->messagefrom = from;
    item->status = status;
    item->time = "1418000000";
    item->path = "7_1418000000.wav";
    return item;
}

class ChatBubbleTest : public ChatFixture {
protected:
    double W() const { return kit::Screen::mainScreen().bounds().width(); }
};

TEST_F(ChatBubbleTest, BubblesAndRowsTakeTheSizesOfTheirMessages)
{
    const std::string longText(120, 'w');
    struct Case {
        const char* name;
        std::shared_ptr<MessageItem> message;
        double reserved; // negative: only checked to be within the bounds below
        double bubbleWidth;
        double bubbleHeight;
    };
    const Case cases[] = {
        { "voice of 0 seconds", voice(0), 55, 80, 55 },
        { "voice of 60 seconds", voice(60), 55, 210, 55 },
        { "voice of 30 seconds", voice(30), 55, 30 + 65 + 50, 55 },
        { "tall picture", picture(1080, 1920), 192, 108, 192 },
        { "wide picture", picture(1920, 1080), 60.75, 108, 60.75 },
        { "small wide picture", picture(200, 100), 55, 108, 54 },
        { "picture without a size", picture(0, 0), 55, 108, 55 },
    };
    auto view = ChatNewView::create({ 0, 0, W(), 300 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ChatNewView::getCellHeightWithMsg(*c.message), c.reserved);
        EXPECT_DOUBLE_EQ(ChatNewsCell::getCellHeightWithMsg(*c.message), c.reserved + 50);
        view->updateContentWithNews(*c.message);
        auto bubble = view->news_bg()->frame();
        EXPECT_DOUBLE_EQ(bubble.width(), c.bubbleWidth);
        EXPECT_DOUBLE_EQ(bubble.height(), c.bubbleHeight);
        EXPECT_TRUE(std::isfinite(bubble.x()) && std::isfinite(bubble.y()));
    }
    EXPECT_DOUBLE_EQ(ChatNewView::getAudioBg_WidthWithDuration(0), 50);
    EXPECT_DOUBLE_EQ(ChatNewView::getAudioBg_WidthWithDuration(60), 180);

    // A short text: the bubble is the text plus 30, the row reserves 55 and is 105 high.
    auto shortText = textMessage("7", "好", 1418000000);
    view->updateContentWithNews(*shortText);
    auto label = view->news()->frame();
    EXPECT_DOUBLE_EQ(view->news_bg()->frame().height(), label.height() + 30);
    EXPECT_DOUBLE_EQ(ChatNewsCell::getCellHeightWithMsg(*shortText), 105);
    // A long text wraps at 200 points.
    auto wrapped = textMessage("7", longText, 1418000000);
    view->updateContentWithNews(*wrapped);
    EXPECT_LE(view->news()->frame().width(), 200);
    EXPECT_LE(view->news_bg()->frame().width(), 230);
    EXPECT_GT(view->news()->frame().height(), label.height());
    EXPECT_EQ(view->audioDuration()->isHidden(), true);

    // The voice's length reads in seconds with two apostrophes, beside the bubble.
    view->updateContentWithNews(*voice(5, 1));
    EXPECT_EQ(view->audioDuration()->text(), "5''");
    EXPECT_DOUBLE_EQ(view->audioDuration()->frame().maxX(), view->news_bg()->frame().x());
    EXPECT_DOUBLE_EQ(view->news_bg()->frame().maxX(), W() - 65);
    view->updateContentWithNews(*voice(5, 0));
    EXPECT_DOUBLE_EQ(view->audioDuration()->frame().x(), view->news_bg()->frame().maxX());
    EXPECT_DOUBLE_EQ(view->news_bg()->frame().x(), 65);
}

TEST_F(ChatBubbleTest, ASentMessageShowsItsStateAndAReceivedOneNone)
{
    struct Case {
        const char* name;
        int from;
        int status;
        bool spinner;
        bool resend;
    };
    const Case cases[] = {
        { "sending", 1, 1, true, false },
        { "failed", 1, 2, false, true },
        { "sent", 1, 3, false, false },
        { "stored without a state", 1, 0, false, false },
        { "received, in a row that showed a failed one", 0, 0, false, false },
        { "received, in a row that showed a sending one", 0, 1, false, false },
    };
    auto view = ChatNewView::create({ 0, 0, W(), 300 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row showed a failed message and a sending one before: reuse must reset.
        view->updateContentWithNews(*textMessage("7", "before", 1, 1, 2));
        view->updateContentWithNews(*textMessage("7", "before", 1, 1, 1));
        auto message = textMessage("7", "你好", 1418000000, c.from, c.status);
        view->updateContentWithNews(*message);
        EXPECT_EQ(view->indicator()->isAnimating(), c.spinner);
        EXPECT_EQ(view->indicator()->isHidden(), !c.spinner);
        EXPECT_EQ(view->reSendButton()->isHidden(), !c.resend);
        auto bubble = view->news_bg()->frame();
        if (c.from != 0) {
            EXPECT_DOUBLE_EQ(view->headView()->frame().x(), W() - 65);
            EXPECT_DOUBLE_EQ(bubble.maxX(), W() - 65);
            EXPECT_DOUBLE_EQ(view->reSendButton()->frame().x(), bubble.x() - 29);
        } else {
            EXPECT_DOUBLE_EQ(view->headView()->frame().x(), 10);
            EXPECT_DOUBLE_EQ(bubble.x(), 65);
        }
    }
}

// A received picture or voice shows the state of its file right of its bubble: a spinner
// while it is still coming, the failed mark when it could not be had, nothing once kept.
TEST_F(ChatBubbleTest, AReceivedFileShowsWhetherItIsStillComingOrFailed)
{
    struct Case {
        const char* name;
        int status;
        bool spinner;
        bool failed;
    };
    const Case cases[] = {
        { "kept", 0, false, false },
        { "still coming", 1, true, false },
        { "failed", 2, false, true },
    };
    auto view = ChatNewView::create({ 0, 0, W(), 300 });
    for (const auto& c : cases) {
        for (auto message : { picture(160, 120), voice(4) }) {
            SCOPED_TRACE(std::string(c.name) + (message->type == 1 ? " picture" : " voice"));
            // The row showed a sent message that failed before: reuse must reset.
            view->updateContentWithNews(*textMessage("7", "before", 1, 1, 2));
            message->status = c.status;
            view->updateContentWithNews(*message);
            EXPECT_EQ(view->indicator()->isAnimating(), c.spinner);
            EXPECT_EQ(view->reSendButton()->isHidden(), !c.failed);
            EXPECT_FALSE(view->reSendButton()->isUserInteractionEnabled()) << "a received message is never sent";
            EXPECT_DOUBLE_EQ(view->headView()->frame().x(), 10);
            auto right = message->type == 1 ? view->news_bg()->frame().maxX() : view->audioDuration()->frame().maxX();
            EXPECT_DOUBLE_EQ(view->indicator()->frame().x(), right + 5);
            EXPECT_DOUBLE_EQ(view->reSendButton()->frame().x(), right + 5);
        }
    }
    // A sent message's mark takes taps again in the same row.
    view->updateContentWithNews(*textMessage("7", "after", 1, 1, 2));
    EXPECT_TRUE(view->reSendButton()->isUserInteractionEnabled());
}

TEST_F(ChatBubbleTest, APictureZoomsToTheWindowAndBackAndATextOffersCopy)
{
    auto image = kit::Image::withColor(kit::Color::rgb255(40, 160, 60), { 200, 100 });
    ASSERT_TRUE(CustomTools::saveImage(image, "7_1418000001.png"));
    auto shown = picture(200, 100);
    shown->path = "7_1418000001.png";
    Zun_Application::sharedApplication().insertMessageItem(shown);
    Zun_Application::sharedApplication().insertMessageItem(textMessage("7", "复制这一句", 1418000002));
    auto chat = openChat("7");
    settle(1);

    auto cell = std::dynamic_pointer_cast<ChatNewsCell>(chat->baseTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    auto bubble = cell->chatnewview();
    auto pictureView = bubble->news_bg();
    // The picture is decoded on a background queue and shown when it is ready.
    ASSERT_TRUE(runUntil([&] { return pictureView->image() != nullptr; }));
    auto inBubble = pictureView->frame();
    tap(*pictureView);
    EXPECT_TRUE(bubble->showBig());
    EXPECT_EQ(pictureView->superview(), window());
    EXPECT_EQ(pictureView->frame(), window()->bounds());
    EXPECT_EQ(pictureView->backgroundColor(), kit::Color::black());
    renderPNG("_zoomed");
    tap(*pictureView);
    EXPECT_TRUE(bubble->showBig()) << "until the animation ends";
    settle(0.3);
    EXPECT_FALSE(bubble->showBig());
    EXPECT_EQ(pictureView->superview(), bubble);
    EXPECT_EQ(pictureView->frame(), inBubble);

    auto textCell = std::dynamic_pointer_cast<ChatNewsCell>(chat->baseTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(textCell);
    tap(*textCell->chatnewview()->news());
    auto& menu = kit::MenuController::sharedMenuController();
    EXPECT_TRUE(menu.isMenuVisible());
    ASSERT_EQ(menu.menuItems().size(), 1u);
    EXPECT_EQ(menu.menuItems()[0].title, "复制");
    menu.performItemAtIndex(0);
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "复制这一句");
}

TEST_F(ChatBubbleTest, APictureIsDecodedOffTheMainThreadForTheMessageTheBubbleStillShows)
{
    auto green = kit::Image::withColor(kit::Color::rgb255(40, 160, 60), { 200, 100 });
    ASSERT_TRUE(CustomTools::saveImage(green, "7_1418000001.png"));
    auto shown = picture(200, 100);
    shown->path = "7_1418000001.png";
    auto view = ChatNewView::create({ 0, 0, W(), 300 });
    // Nothing is decoded while the row is made: the main thread only asks for the picture.
    view->updateContentWithNews(*shown);
    EXPECT_FALSE(view->news_bg()->image());
    ASSERT_TRUE(runUntil([&] { return view->news_bg()->image() != nullptr; }));
    EXPECT_EQ(view->news_bg()->image()->pixelAt(100, 50), green->pixelAt(100, 50));

    // A bubble reused for a text before its picture came keeps the text's bubble.
    view->updateContentWithNews(*shown);
    auto text = textMessage("7", "后来的一句", 1418000002);
    view->updateContentWithNews(*text);
    auto bubble = view->news_bg()->image();
    // Reads queued after the picture's, enough to pass through every lane of the background
    // queue, come back after it.
    int settled = 0;
    for (int i = 0; i < 8; ++i)
        CustomTools::readImageWithUrl("missing.png", [&](auto) { ++settled; });
    ASSERT_TRUE(runUntil([&] { return settled == 8; }));
    EXPECT_EQ(view->news_bg()->image(), bubble);
    // A picture that is not there, or a name that leaves the folder, shows nothing.
    for (const char* name : { "missing.png", "../7_1418000001.png" }) {
        auto broken = picture(200, 100);
        broken->path = name;
        view->updateContentWithNews(*broken);
        bool done = false;
        CustomTools::readImageWithUrl(name, [&](auto image) {
            done = true;
            EXPECT_FALSE(image) << name;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_FALSE(view->news_bg()->image()) << name;
    }
}

TEST_F(ChatBubbleTest, AConversationWithEveryKindOfBubble)
{
    auto& app = Zun_Application::sharedApplication();
    ASSERT_TRUE(CustomTools::saveImage(kit::Image::withColor(kit::Color::rgb255(60, 90, 200), { 160, 120 }), "p.png"));
    auto received = picture(160, 120);
    received->path = "p.png";
    received->time = "1418000003";
    auto sentPicture = picture(160, 120, 1);
    sentPicture->path = "p.png";
    sentPicture->status = 3;
    sentPicture->time = "1418000004";
    std::vector<std::shared_ptr<MessageItem>> list = {
        textMessage("7", "晚上一起打副本吗?", 1418000000),
        textMessage("7", "好啊,八点见 \xF0\x9F\x98\x80", 1418000001, 1, 3),
        textMessage("7", "这条没发出去", 1418000002, 1, 2),
        received,
        sentPicture,
        voice(4, 0),
        voice(12, 1, 1),
    };
    for (const auto& item : list)
        app.insertMessageItem(item);
    auto chat = openChat("7");
    chat->baseTableView()->setContentOffset({ 0, 0 });
    settle(1);
    EXPECT_TRUE(findText("晚上一起打副本吗?"));
    renderPNG("_top");
    chat->updateTable();
    settle(1);
    EXPECT_TRUE(findText("12''"));
    renderPNG("_bottom");
}

}
}

namespace zun::test {
namespace {

// Texts of 20,000 and 2,000,000 characters, as a hostile peer sends them: ideographs,
// words and one long word.
std::string longChatText(int index)
{
    static const char* units[] = { "试", "word ", "w" };
    const std::string unit = units[index % 3];
    const std::size_t chars = index % 2 ? 20000 : 2000000;
    std::string text;
    for (std::size_t i = 0; i < chars; i += index % 3 == 1 ? 5 : 1)
        text += unit;
    return text;
}

TEST_F(ChatBubbleTest, AConversationOfLongTextsOpensLayingOutOnlyWhatItsBubblesCanShow)
{
    constexpr int kMessages = 30;
    std::vector<std::shared_ptr<MessageItem>> list;
    for (int i = 0; i < kMessages; ++i)
        list.push_back(textMessage("7", longChatText(i), 1418000000 + i, i % 2));
    auto chat = ChatViewController::create();
    chat->setUid(std::string("7"));
    chat->setNickname(std::string("小明"));
    chat->setMessageList(list);

    const auto laidBefore = kit::TextLayout::charactersLaidOut();
    const auto started = std::chrono::steady_clock::now();
    show(chat);
    ASSERT_TRUE(window()->render());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto laid = kit::TextLayout::charactersLaidOut() - laidBefore;

    // A bubble shows at most 9999 points of lines 200 points wide: of 14-point ideographs,
    // 14 a line. Every row is measured, and the rows on the screen are drawn as well.
    const kit::Font font = kit::Font::systemFont(14);
    const double bubbleShows = std::floor(200 / 14.0) * std::ceil(9999 / font.lineHeight());
    EXPECT_LE(double(laid), 3 * kMessages * bubbleShows) << laid << " characters laid out";
    EXPECT_LT(seconds, 20) << "a generous guard: the release build takes a small part of it";
    // The conversation ends with the last message.
    EXPECT_TRUE(findText(list.back()->message.value()));

    // A line sent then measures its own text, not every text of the conversation again:
    // what is laid out is what the rows on the screen draw.
    tap(*chat->inputField());
    settle();
    window()->insertText("好");
    const auto beforeSend = kit::TextLayout::charactersLaidOut();
    window()->pressReturn();
    ASSERT_TRUE(window()->render());
    const auto sent = kit::TextLayout::charactersLaidOut() - beforeSend;
    ASSERT_EQ(chat->messageList().size(), std::size_t(kMessages + 1));
    EXPECT_EQ(chat->messageList().back()->message, "好");
    EXPECT_LE(double(sent), 3 * bubbleShows) << sent << " characters laid out";
}

}
}

namespace zun::test {
namespace {

// A conversation of texts of every length, every fifth one 2,000,000 characters long.
std::vector<std::shared_ptr<MessageItem>> conversationOfLongAndShortTexts(int messages)
{
    static const char* units[] = { "试", "word ", "w" };
    std::vector<std::shared_ptr<MessageItem>> list;
    for (int i = 0; i < messages; ++i) {
        const std::string unit = units[i % 3];
        const std::size_t chars = i % 5 == 4 ? 2000000 : 100 + 120 * std::size_t(i);
        std::string text;
        for (std::size_t at = 0; at < chars; at += i % 3 == 1 ? 5 : 1)
            text += unit;
        list.push_back(textMessage("7", text, 1418000000 + i, i % 2));
    }
    return list;
}

// Opening a conversation of long texts measures the rows of its first screen and a margin
// around it, and draws them from the layouts that measured them; the rows further up are
// measured as the finger brings them near, so that all the way up every row shown has its
// measured height, holds its bubble whole, and is drawn without laying its text out again.
TEST_F(ChatBubbleTest, ALongConversationMeasuresRowsAsTheyComeNearAndShowsEveryBubbleWhole)
{
    constexpr int kMessages = 30;
    auto list = conversationOfLongAndShortTexts(kMessages);
    auto chat = ChatViewController::create();
    chat->setUid(std::string("7"));
    chat->setNickname(std::string("小明"));
    chat->setMessageList(list);

    // A bubble shows at most 9999 points of lines 200 points wide: of 14-point ideographs,
    // 14 a line. The last bubble fills the first screen and the margin above it.
    const kit::Font font = kit::Font::systemFont(14);
    const double bubbleShows = std::floor(200 / 14.0) * std::ceil(9999 / font.lineHeight());
    const auto laidBefore = kit::TextLayout::charactersLaidOut();
    show(chat);
    const auto opened = kit::TextLayout::charactersLaidOut() - laidBefore;
    EXPECT_LE(double(opened), 3 * bubbleShows) << opened << " characters laid out to open";
    // Drawing lays out the time lines over the bubbles, no text of a bubble.
    constexpr std::uint64_t kTimeLines = 200;
    ASSERT_TRUE(window()->render());
    EXPECT_LT(kit::TextLayout::charactersLaidOut() - laidBefore - opened, kTimeLines)
        << "the bubbles are drawn from the layouts that measured them";
    EXPECT_TRUE(findText(list.back()->message.value()));

    auto table = chat->baseTableView();
    auto onTable = table->convertRectTo(table->bounds(), nullptr);
    const double x = onTable.midX(), from = onTable.y() + 20;
    std::set<int> seen;
    auto checkRowsShown = [&] {
        for (const auto& cell : table->visibleCells()) {
            auto path = table->indexPathForCell(cell.get());
            ASSERT_TRUE(path);
            const auto& message = *list[std::size_t(path->row)];
            SCOPED_TRACE(path->row);
            auto row = std::dynamic_pointer_cast<ChatNewsCell>(cell);
            ASSERT_TRUE(row);
            EXPECT_NEAR(cell->frame().height(), ChatNewsCell::getCellHeightWithMsg(message), 1e-6);
            auto bubble = row->chatnewview()->news_bg()->frame();
            auto text = row->chatnewview()->news()->frame();
            EXPECT_NEAR(bubble.height(), text.height() + 30, 1e-6);
            EXPECT_LE(ChatNewsCell::kTimeLineHeight + bubble.maxY(), cell->frame().height() + 1e-6) << "whole";
            EXPECT_EQ(row->chatnewview()->news()->text().size(), message.message->size());
            seen.insert(path->row);
        }
    };
    checkRowsShown();
    // The finger drags the conversation down, a little less than the table's height at a
    // time, and stops before it lifts (no flick), until the conversation's top shows.
    const double stroke = std::floor((onTable.height() - 40) / 20) * 20;
    for (int strokes = 0; table->contentOffset().y > 0 && strokes < 2000; ++strokes) {
        window()->touchDown({ x, from });
        for (double moved = 20; moved <= stroke; moved += 20)
            window()->touchMove({ x, from + moved });
        window()->touchMove({ x, from + stroke + 1 });
        window()->touchUp({ x, from + stroke + 1 });
        checkRowsShown();
        const auto laid = kit::TextLayout::charactersLaidOut();
        ASSERT_TRUE(window()->render());
        EXPECT_LT(kit::TextLayout::charactersLaidOut() - laid, kTimeLines) << "drawn from the measured layouts";
    }
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(seen.size(), std::size_t(kMessages)) << "every row was shown";
}

}
}
