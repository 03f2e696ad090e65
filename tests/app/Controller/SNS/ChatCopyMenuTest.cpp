// The copy menu of a text bubble as a person meets it in a long conversation: opened with
// the keyboard up it points at its bubble once the list has grown under the keyboard, and
// it goes at a tap elsewhere and when the chat is left, so that neither the message list
// nor the chat opened again shows it.

#include "ChatTestSupport.h"

#include "Controller/SNS/MessageViewController.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "View/chatView/ChatNewsLabel.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/TableView.h"

namespace zun::test {
namespace {

class ChatCopyMenuTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        kit::Keyboard::shared().reset();
        kit::Keyboard::shared().observeTextInputs();
        // Twelve lines sent to 小明 and his twelve answers.
        auto& app = Zun_Application::sharedApplication();
        for (int i = 1; i <= 12; ++i) {
            app.insertMessageItem(textMessage("7", "第" + std::to_string(i) + "行", 1418000000 + 2 * i, 1));
            app.insertMessageItem(
                textMessage("7", "收到：第" + std::to_string(i) + "行，我马上回复你。", 1418000001 + 2 * i));
        }
        app.insertMessageObject(std::make_shared<MessageObject>("7", "小明", "/face/7.png"));
    }
    void TearDown() override
    {
        kit::MenuController::sharedMenuController().setMenuVisible(false);
        kit::Keyboard::shared().reset();
        ChatFixture::TearDown();
    }

    // The text of the lowest received bubble on screen.
    static std::shared_ptr<ChatNewsLabel> lastReceivedText(ChatViewController& chat)
    {
        std::shared_ptr<ChatNewsLabel> found;
        double lowest = -1;
        for (const auto& cell : chat.baseTableView()->visibleCells()) {
            auto bubble = std::dynamic_pointer_cast<ChatNewsCell>(cell);
            if (!bubble)
                continue;
            auto text = bubble->chatnewview()->news();
            kit::Rect at = inWindow(*text);
            if (text->isHidden() || text->text().empty() || at.minX() > 100 || at.minY() < lowest)
                continue;
            found = text;
            lowest = at.minY();
        }
        return found;
    }
    static kit::Rect inWindow(const kit::View& view) { return view.convertRectTo(view.bounds(), nullptr); }
    static bool menuShown()
    {
        auto& menu = kit::MenuController::sharedMenuController();
        return menu.isMenuVisible() || (menu.menuView() && menu.menuView()->window());
    }
};

TEST_F(ChatCopyMenuTest, OpenedWithTheKeyboardUpItPointsAtItsBubbleAndGoesAtATapElsewhereOrWhenTheChatIsLeft)
{
    auto list = show(MessageViewController::create());
    auto table = list->baseTableView();
    kit::Rect rows = inWindow(*table);
    kit::Point firstRow { rows.midX(), rows.minY() + MessageViewController::kRowHeight / 2 };
    window()->tap(firstRow);
    settle();
    auto chat = visible<ChatViewController>();
    ASSERT_TRUE(chat);
    tap(*chat->inputField());
    settle();
    ASSERT_TRUE(kit::Keyboard::shared().isVisible());

    // A tap on the text of the last answer: the text takes first responder (the keyboard
    // goes down and the list grows) and the menu stands over that text where it now is.
    auto text = lastReceivedText(*chat);
    ASSERT_TRUE(text);
    kit::Rect before = inWindow(*text);
    window()->tap({ before.midX(), before.midY() });
    settle(1);
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    EXPECT_TRUE(text->isFirstResponder());
    ASSERT_TRUE(menuShown());
    auto& menu = kit::MenuController::sharedMenuController();
    kit::Rect after = inWindow(*text);
    EXPECT_NE(after.minY(), before.minY()) << "the list did not move under the bubble";
    EXPECT_NEAR(menu.menuView()->frame().maxY(), after.minY(), 0.5) << "the menu points where the bubble was";
    renderPNG("_menu");

    // A tap elsewhere (the bar's title) takes it away.
    auto title = findText("小明");
    ASSERT_TRUE(title);
    tap(*title);
    settle(1);
    EXPECT_FALSE(menuShown()) << "a tap elsewhere left the menu";

    // Opened again and the chat left by its back button: neither the list nor the chat
    // opened again shows it.
    text = lastReceivedText(*chat);
    ASSERT_TRUE(text);
    kit::Rect again = inWindow(*text);
    window()->tap({ again.midX(), again.midY() });
    settle(1);
    ASSERT_TRUE(menuShown());
    tap(*chat->returnBtn());
    settle();
    ASSERT_TRUE(visible<MessageViewController>());
    EXPECT_FALSE(menuShown()) << "the menu floats over the message list";
    EXPECT_FALSE(findText(ChatNewsLabel::kCopyTitle));
    window()->tap(firstRow);
    settle();
    ASSERT_TRUE(visible<ChatViewController>());
    EXPECT_FALSE(menuShown()) << "the reopened chat shows the old menu";
    EXPECT_FALSE(findText(ChatNewsLabel::kCopyTitle));
}

}
}
