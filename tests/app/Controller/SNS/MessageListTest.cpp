// The conversation list and the system notices after messages and pushes arrive: the
// order, badges and last lines of the conversations, the system row that comes and goes
// with the notices, opening a chat or a notice's video or dynamic, deleting rows (a
// conversation takes only its own files), and the red dot when the list is left.

#include "ChatTestSupport.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/SNS/SystemNotiViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "View/Cell/MessageCell.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Fixture whose helpers write conversations and notices into the shared application before or
// while a MessageViewController shows them, and read rows back through the table's cells.
class MessageListTest : public ChatFixture {
protected:
    // A conversation partner with his messages; the last `unread` of them unread.
    void conversation(const std::string& uid, const std::string& nickname,
        std::vector<std::shared_ptr<MessageItem>> messages, int unread = 0)
    {
        auto& app = Zun_Application::sharedApplication();
        int index = 0;
        for (auto& message : messages) {
            message->uid = uid;
            // The last `unread` messages get isRead 1 and the rest 0. With three messages and
            // unread 1 the threshold is 2, so indexes 0 and 1 get 0 and index 2 gets 1; unread 0
            // makes the threshold the size, so all get 0. The tests' unread counts add up these
            // 1s.
            message->isRead = index++ >= int(messages.size()) - unread ? 1 : 0;
            app.insertMessageItem(message);
        }
        // The partner's record goes in after its messages, and the unread number for the uid is
        // refreshed after both are stored.
        app.insertMessageObject(std::make_shared<MessageObject>(uid, nickname, "/face/" + uid + ".png"));
        app.updateMessageUnReadNumByUid(uid);
    }
    // Starts from a text message with no uid and no text, then sets the type and file name;
    // conversation() fills in the uid. In these tests type 1 shows as a picture and type 2 as a
    // voice.
    static std::shared_ptr<MessageItem> file(int type, const std::string& path, std::int64_t time, int from = 0)
    {
        auto item = textMessage("", "", time, from);
        item->type = type;
        item->path = path;
        return item;
    }
    // Saves after every insert, so the stored notices always match the shared list that
    // readRemoteNotification would load again.
    void notice(json item)
    {
        auto& app = Zun_Application::sharedApplication();
        app.insertSystemNotice(std::move(item));
        app.saveRemoteNotification();
    }
    // Null when the row's cell is not a MessageCell, or has no cell; the tests assert before using
    // it.
    std::shared_ptr<MessageCell> row(MessageViewController& list, int index)
    {
        return std::dynamic_pointer_cast<MessageCell>(list.baseTableView()->cellForRowAtIndexPath({ 0, index }));
    }
    // Empty when the tag is missing, hidden or untitled, so an expected "" means no badge can be
    // seen.
    std::string badge(MessageCell& cell)
    {
        auto tag = cell.headView()->newMsgTag();
        return tag && !tag->isHidden() ? tag->titleForState(kit::ControlState::Normal).value_or("") : "";
    }
    // A failed ASSERT here returns only from this helper; the calling test goes on, with the
    // failure recorded.
    void deleteRow(kit::TableView& table, int index)
    {
        ASSERT_TRUE(table.showDeleteConfirmationForRowAtIndexPath({ 0, index }));
        tap("删除");
    }
};

TEST_F(MessageListTest, NoConversationsAndNoNoticesShowAnEmptyList)
{
    auto list = show(MessageViewController::create());
    EXPECT_TRUE(findText("消息"));
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 0);
    // With no notices the list's tag stays 0; the later tests see it turn to 1 while a system row
    // is on top.
    EXPECT_EQ(list->tag(), 0);
}

TEST_F(MessageListTest, ConversationsShowNewestFirstWithTheirBadgesAndLastLines)
{
    std::vector<std::shared_ptr<MessageItem>> many;
    for (int i = 0; i < 120; ++i)
        many.push_back(textMessage("", "第" + std::to_string(i), 1418000000 + i));
    // All 120 unread: the badge caps at "99+", while the count adds the full 120.
    conversation("5", "很多", many, 120);
    conversation("6", "图片",
        { textMessage("", "早", 1418099996), textMessage("", "早", 1418099997), textMessage("", "早", 1418099998),
            textMessage("", "早", 1418100000), file(1, "6_1418100001.png", 1418100001) },
        5);
    conversation("7", "语音", { file(2, "7_1418200000.wav", 1418200000) }, 0);
    Zun_Application::sharedApplication().insertMessageObject(std::make_shared<MessageObject>("8", "新朋友", ""));
    notice({ { "nickname", "阿强" }, { "text", "送了一朵花给你的视频【第一关】" }, { "time", "1418300000" },
        { "vid", "3" } });

    // Five rows: the system row, then the four partners.
    auto list = show(MessageViewController::create());
    ASSERT_EQ(list->tag(), 1);
    ASSERT_EQ(list->baseTableView()->numberOfRowsInSection(0), 5);
    // 120 from "很多" plus 5 from "图片"; "语音" has none unread and "新朋友" has no messages.
    EXPECT_EQ(list->unReadMsgNum(), 125);
    struct Expected {
        const char* nick;
        const char* line;
        const char* badge;
    };
    // The system row comes first, then partners by newest message: 1418200000, 1418100001,
    // 1418000119; the partner without messages comes last with an empty line and no badge. A
    // notice's line joins its nickname and its text.
    const Expected rows[] = {
        { "系统消息", "阿强 送了一朵花给你的视频【第一关】", "" },
        { "语音", "[语音]", "" },
        { "图片", "[图片]", "5" },
        { "很多", "第119", "99+" },
        { "新朋友", "", "" },
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto cell = row(*list, i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nick()->text(), rows[i].nick);
        EXPECT_EQ(cell->mesg()->text(), rows[i].line);
        EXPECT_EQ(badge(*cell), rows[i].badge);
        EXPECT_EQ(cell->headView()->isUserInteractionEnabled(), i != 0) << "the system row's head ignores touches";
    }
    // The shared list itself is in the order shown, for every screen that reads it.
    std::vector<std::string> shared;
    for (const auto& partner : Zun_Application::sharedApplication().messageList())
        shared.push_back(partner->uid.value_or(""));
    // The shared list holds only partners, not the system row, in the same order as the rows below
    // it.
    EXPECT_EQ(shared, (std::vector<std::string> { "7", "6", "5", "8" }));
    EXPECT_EQ(list->partners(), Zun_Application::sharedApplication().messageList());
    renderPNG();
}

TEST_F(MessageListTest, OpeningAConversationPassesTheOtherUnreadMessagesToTheChat)
{
    conversation("6", "三条",
        { textMessage("", "a", 1418000001), textMessage("", "b", 1418000002), textMessage("", "c", 1418000003) }, 3);
    conversation("7", "四条",
        { textMessage("", "d", 1418000004), textMessage("", "e", 1418000005), textMessage("", "f", 1418000006),
            textMessage("", "g", 1418000007) },
        4);
    auto list = show(MessageViewController::create());
    EXPECT_EQ(list->unReadMsgNum(), 7);
    tap("三条");
    settle();
    auto chat = visible<ChatViewController>();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->uid(), "6");
    EXPECT_EQ(chat->nickname(), "三条");
    // Of the 7 unread, the 3 in the opened conversation are left out: 7 − 3 = 4.
    EXPECT_EQ(chat->unReadMsgNum(), 4);
    EXPECT_TRUE(findText("(4)")) << "on the back button";
    ASSERT_EQ(chat->messageList().size(), 3u);
    EXPECT_EQ(chat->messageList().back()->message, "c");
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
}

TEST_F(MessageListTest, TheSystemRowFollowsTheNoticesAndDeletingItEmptiesThem)
{
    conversation("7", "小明", { textMessage("", "你好", 1418000000) });
    auto list = show(MessageViewController::create());
    EXPECT_EQ(list->tag(), 0);
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 1);

    // A notice arriving while the list is shown puts the system row on top.
    notice({ { "nickname", "阿强" }, { "text", "评论了你的动态" }, { "time", "1418300000" }, { "did", "9" } });
    // Inserting the notice is enough for the shown list to gain the row; nothing reloads it here.
    EXPECT_EQ(list->tag(), 1);
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(row(*list, 0)->nick()->text(), "系统消息");

    deleteRow(*list->baseTableView(), 0);
    EXPECT_EQ(list->tag(), 0);
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(row(*list, 0)->nick()->text(), "小明");
    EXPECT_TRUE(row(*list, 0)->headView()->isUserInteractionEnabled());
    // The stored list is empty too: the next sign-in reads none.
    auto& app = Zun_Application::sharedApplication();
    // Reloading from storage proves the deletion was saved, not just dropped from memory.
    app.readRemoteNotification();
    EXPECT_TRUE(app.systemMsgList().empty());
}

TEST_F(MessageListTest, NoticesOpenTheirVideoOrDynamicAndDeletingTheLastRemovesTheSystemRow)
{
    // No vid and no did: this notice should open nothing when tapped.
    notice({ { "nickname", "无关" }, { "text", "?" }, { "time", "1418300001" } });
    notice({ { "nickname", "阿珍" }, { "text", "评论了你的动态" }, { "time", "1418300002" }, { "did", "9" },
        { "userface", "/face/3.png" }, { "uid", "3" } });
    notice({ { "nickname", "阿强" }, { "text", "评论了你的视频【第一关】" }, { "time", "1418300003" }, { "vid", "5" },
        { "title", "第一关" } });
    auto list = show(MessageViewController::create());
    tap("系统消息");
    settle();
    auto notices = visible<SystemNotiViewController>();
    ASSERT_TRUE(notices);
    // Rows keep the order the notices were inserted in, so the one from "阿珍" is at index 1.
    EXPECT_EQ(notices->baseTableView()->numberOfRowsInSection(0), 3);
    auto second = std::dynamic_pointer_cast<MessageCell>(notices->baseTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->mesg()->text(), "评论了你的动态");
    // The head view takes the notice's uid field.
    EXPECT_EQ(second->headView()->uid(), "3");
    renderPNG();

    // A notice with a vid opens the video player with its vid and title.
    tap("阿强");
    settle();
    auto video = visible<GameVideoPlayerViewController>();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->vid(), "5");
    EXPECT_EQ(video->videoTitle(), "第一关");
    notices->navigationController()->popViewControllerAnimated(false);
    settle();

    // A notice with a did opens the dynamic with dynType 2.
    tap("阿珍");
    settle();
    auto dynamic = visible<DynamicViewController>();
    ASSERT_TRUE(dynamic);
    EXPECT_EQ(dynamic->did(), "9");
    EXPECT_EQ(dynamic->dynType(), 2);
    notices->navigationController()->popViewControllerAnimated(false);
    settle();

    tap("无关");
    settle();
    EXPECT_EQ(visible<SystemNotiViewController>(), notices) << "a notice of neither kind opens nothing";

    // Always deleting row 0 removes the rows one after another until none are left.
    for (int left = 3; left > 0; --left)
        deleteRow(*notices->baseTableView(), 0);
    EXPECT_EQ(notices->baseTableView()->numberOfRowsInSection(0), 0);
    // The list underneath the notices drops its system row without being shown again.
    EXPECT_EQ(list->tag(), 0) << "the list underneath lost its system row";
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(MessageListTest, DeletingAConversationRemovesOnlyItsOwnFiles)
{
    auto png = kit::Image::withColor(kit::Color::whiteColor(), { 4, 4 });
    // Files are named with the partner's or the signed-in user's uid first, then the time.
    for (const char* name : { "7_1418000001.png", "42_1418000002.png", "8_1418000003.png" })
        ASSERT_TRUE(CustomTools::saveImage(png, name));
    for (const char* name : { "7_1418000004.wav", "8_1418000005.wav" })
        ASSERT_TRUE(AudioManager::saveAudioData("RIFF", name));
    // The messages name the partner's own files, a file named with the signed-in user's uid, an
    // empty name, ".." and a file of conversation 8. The test expects only the first two kinds to
    // be removed.
    conversation("7", "小明",
        {
            file(1, "7_1418000001.png", 1418000001),
            file(1, "42_1418000002.png", 1418000002, 1),
            file(2, "7_1418000004.wav", 1418000004),
            // A stored empty name would point at the folder itself; another's name
            // belongs to another conversation.
            file(1, "", 1418000006),
            file(1, "8_1418000003.png", 1418000007),
            file(2, "..", 1418000008),
            textMessage("", "文字", 1418000009),
        });
    conversation("8", "小红", { file(1, "8_1418000003.png", 1418000003), file(2, "8_1418000005.wav", 1418000005) });

    auto list = show(MessageViewController::create());
    ASSERT_EQ(list->baseTableView()->numberOfRowsInSection(0), 2);
    // Conversation 7's newest message, at 1418000009, is later than conversation 8's newest, at
    // 1418000005.
    ASSERT_EQ(row(*list, 0)->nick()->text(), "小明") << "its latest message is the newest";
    deleteRow(*list->baseTableView(), 0);

    EXPECT_FALSE(fs::exists(CustomTools::getImagePathWithName("7_1418000001.png")));
    EXPECT_FALSE(fs::exists(CustomTools::getImagePathWithName("42_1418000002.png")));
    EXPECT_FALSE(fs::exists(AudioManager::getAudioPathWithName("7_1418000004.wav")));
    // Conversation 7 names this file too, but it is kept because its name belongs to conversation
    // 8.
    EXPECT_TRUE(fs::exists(CustomTools::getImagePathWithName("8_1418000003.png"))) << "the other conversation's";
    EXPECT_TRUE(fs::exists(AudioManager::getAudioPathWithName("8_1418000005.wav")));
    auto& app = Zun_Application::sharedApplication();
    EXPECT_TRUE(app.readAllMessageByUid("7").empty());
    // Only the partner record for "8" is left.
    EXPECT_EQ(app.messageList().size(), 1u);
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(row(*list, 0)->nick()->text(), "小红");
}

TEST_F(MessageListTest, LeavingTheListClearsTheRedDotUnlessAConversationIsStillUnread)
{
    struct Case {
        const char* name;
        int unread;
        bool dotAfter;
    };
    const Case cases[] = { { "all read", 0, false }, { "one unread", 1, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh shared application and sign-in, so nothing stored by the
        // first case leaks into the second.
        Zun_Application::resetSharedApplicationForTesting();
        signIn("42");
        conversation("7", "小明", { textMessage("", "x", 1418000000) }, c.unread);
        // Both cases have a notice, so only the unread message decides whether the dot stays.
        notice({ { "nickname", "阿强" }, { "text", "评论了你的动态" }, { "time", "1418300000" } });
        auto& app = Zun_Application::sharedApplication();
        // The red dot is set on before the list is shown, so the result shows what leaving the
        // list did to it.
        app.setReceiveRemoteNot(true);
        {
            auto list = MessageViewController::create();
            show(list);
            // Showing a new root with a chat is how the list is left. The block drops the test's
            // own pointer to the list before the flag is read.
            showRoot(CustomNavigationController::create(ChatViewController::create()));
            settle();
        }
        EXPECT_EQ(app.receiveRemoteNot(), c.dotAfter);
    }
}

}
}
