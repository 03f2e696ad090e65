// A conversation left open in the desktop window costs no frames: the loading row above the
// kept messages, scrolled out of sight once the last message shows, does not turn its
// spinner for nobody, and the large pictures of the last messages are drawn from copies at
// the size of their bubbles.

#include "ChatTestSupport.h"

#include "Common/CustomTools.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ScaledImageCache.h"
#include "kit/ui/TableView.h"
#include "kit/window/DesktopWindow.h"
#include "support/RenderCount.h"
#include "support/XvfbServer.h"

#include <cstdlib>

namespace zun::test {
namespace {

class ChatIdleTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        std::string error;
        m_xvfb = XvfbServer::startForWindows(error);
        ASSERT_TRUE(m_xvfb) << error;
    }
    void TearDown() override
    {
        m_window.reset();
        m_xvfb.reset();
        ChatFixture::TearDown();
    }

    unsigned rendersOver(int steps, double secondsEach)
    {
        return zun::test::rendersOver(*m_window, clock(), steps, secondsEach);
    }

    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<kit::DesktopWindow> m_window;
};

TEST_F(ChatIdleTest, AReopenedConversationLeftIdleAsksForNoFrame)
{
    auto& app = Zun_Application::sharedApplication();
    ASSERT_TRUE(
        CustomTools::saveImage(kit::Image::withColor(kit::Color::rgb255(60, 90, 200), { 2400, 1800 }), "7_big.png"));
    for (int i = 0; i < 12; ++i)
        app.insertMessageItem(textMessage("7", "第 " + std::to_string(i) + " 句", 1418000000 + i, i % 2));
    for (int i = 0; i < 2; ++i) {
        auto photo = std::make_shared<MessageItem>();
        photo->uid = "7";
        photo->type = 1;
        photo->width = 2400;
        photo->height = 1800;
        photo->messagefrom = i;
        photo->path = "7_big.png";
        photo->time = std::to_string(1418000100 + i);
        app.insertMessageItem(photo);
    }
    auto copiesBefore = kit::ScaledImageCache::shared().copiesMade();
    auto chat = openChat("7");
    settle(1);
    auto header = chat->baseTableView()->tableHeaderView();
    ASSERT_TRUE(header);
    auto spinner = std::dynamic_pointer_cast<kit::ActivityIndicator>(header->subviews().front());
    ASSERT_TRUE(spinner && spinner->isAnimating());

    auto opened = kit::DesktopWindow::open({ .windowScale = 2, .title = "chat", .hidden = true });
    ASSERT_TRUE(opened) << opened.error().message;
    m_window = std::move(*opened);
    // Until both pictures, decoded on a background queue, have come and been drawn.
    auto table = chat->baseTableView();
    auto pictureShown = [&](int row) {
        auto cell = std::dynamic_pointer_cast<ChatNewsCell>(table->cellForRowAtIndexPath({ 0, row }));
        return cell && cell->chatnewview()->news_bg()->image() != nullptr;
    };
    // The pictures are the last two messages.
    int last = int(chat->messageList().size()) - 1;
    for (int turn = 0; turn < 2000 && !(pictureShown(last - 1) && pictureShown(last)); ++turn)
        m_window->runOnce(0.01);
    ASSERT_TRUE(pictureShown(last - 1) && pictureShown(last));
    for (int turn = 0; turn < 5; ++turn)
        m_window->runOnce(0);
    EXPECT_GT(kit::ScaledImageCache::shared().copiesMade(), copiesBefore);
    ASSERT_GT(table->contentOffset().y, header->frame().height());

    EXPECT_EQ(rendersOver(100, 0.1), 0u);
    EXPECT_FALSE(spinner->isTurning());
    EXPECT_TRUE(spinner->isAnimating());
}

}
}
