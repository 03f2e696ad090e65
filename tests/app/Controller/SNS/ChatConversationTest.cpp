// The chat's conversation side without a server: the first message adds the partner to
// the conversations, a picked picture is scaled to the screen, a message of another
// partner counts on the back button, and a file that cannot be kept or read leaves the
// message without a path and failed, never lost.

#include "ChatTestSupport.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "kit/foundation/Directories.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/ImageView.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

class ChatConversationTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        SocketIOManager::sharedManager().resetForTesting();
        MessageInbox::sharedInbox().install();
    }
    void TearDown() override
    {
        SocketIOManager::sharedManager().resetForTesting();
        ChatFixture::TearDown();
    }
};

TEST_F(ChatConversationTest, TheFirstMessageAddsThePartnerWithTheChatsNameAndHead)
{
    auto& app = Zun_Application::sharedApplication();
    auto chat = openChat("7", "小明");
    EXPECT_TRUE(app.messageList().empty());
    chat->sendMessage(" \n\t ");
    ASSERT_EQ(app.messageList().size(), 1u);
    EXPECT_EQ(app.messageList()[0]->nickname, "小明");
    EXPECT_EQ(app.messageList()[0]->userface, "/face/7.png");
    ASSERT_EQ(chat->messageList().size(), 1u);
    EXPECT_EQ(chat->messageList()[0]->message, "") << "only blanks are sent as an empty text";
    EXPECT_EQ(chat->messageList()[0]->status, 1);
    // Unanswered, it fails after 30 seconds and stays, marked failed.
    advance(31);
    EXPECT_TRUE(runUntil([&] { return chat->messageList()[0]->status == 2; }));
    EXPECT_EQ(app.readAllMessageByUid("7").size(), 1u);
}

TEST_F(ChatConversationTest, APickedPictureIsScaledToFitTheScreen)
{
    struct Case {
        int width;
        int height;
        int sentWidth;
        int sentHeight;
    };
    const Case cases[] = { { 1280, 1600, 320, 400 }, { 100, 100, 320, 320 }, { 2000, 500, 320, 80 } };
    auto chat = openChat("7");
    auto picker = Zun_Application::sharedApplication().imagePicker();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->allowsEditing()) << "the chat takes pictures as they are";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        kit::ImagePickerMediaInfo info;
        info.mediaType = kit::ImagePickerController::kMediaTypeImage;
        info.originalImage
            = kit::Image::withColor(kit::Color::rgb255(90, 90, 90), { double(c.width), double(c.height) });
        advance(1);
        chat->didFinishPickingMediaWithInfo(*picker, info);
        auto sent = chat->messageList().back();
        EXPECT_EQ(sent->type, 1);
        EXPECT_EQ(sent->width, c.sentWidth);
        EXPECT_EQ(sent->height, c.sentHeight);
        ASSERT_TRUE(sent->path);
        auto copy = CustomTools::readImageWithUrl(*sent->path);
        ASSERT_TRUE(copy);
        EXPECT_NEAR(copy->size().width, c.sentWidth, 1);
    }
    chat.reset();
}

TEST_F(ChatConversationTest, AMessageOfAnotherPartnerCountsOnTheBackButton)
{
    auto chat = openChat("7");
    chat->setUnReadMsgNum(0);
    MessageInbox::sharedInbox().SocketIOManagerDidReceiveMessage(
        { { "fromid", "8" }, { "from", "小红" }, { "toid", "42" }, { "time", "1418000001" }, { "message", "在吗" } });
    EXPECT_TRUE(findText("(1)"));
    EXPECT_TRUE(chat->messageList().empty());
    EXPECT_TRUE(Zun_Application::sharedApplication().receiveRemoteNot());
    MessageInbox::sharedInbox().SocketIOManagerDidReceiveMessage(
        { { "fromid", "7" }, { "from", "小明" }, { "toid", "42" }, { "time", "1418000002" }, { "message", "来了" } });
    ASSERT_EQ(chat->messageList().size(), 1u);
    EXPECT_TRUE(findText("来了"));
    EXPECT_TRUE(findText("(1)"));
}

TEST_F(ChatConversationTest, FilesThatCannotBeKeptOrReadLeaveNoPathAndTheMessageFailed)
{
    auto chat = openChat("7");
    // The picture folder cannot be made: a file stands where it would be.
    fs::create_directories(kit::Directories::documents());
    std::ofstream(kit::Directories::documents() / "image") << "not a folder";
    chat->sendImage(kit::Image::withColor(kit::Color::whiteColor(), { 10, 10 }));
    ASSERT_EQ(chat->messageList().size(), 1u);
    EXPECT_FALSE(chat->messageList()[0]->path) << "no path to a missing file";
    EXPECT_EQ(chat->messageList()[0]->status, 1) << "sent all the same";

    // A recording that is gone can be neither sent nor kept: no message is made of it, and
    // the user is told.
    advance(1);
    chat->sendAudioWithPath(kit::Directories::tmp() / "missing.wav", 3);
    EXPECT_TRUE(findText(ChatViewController::kVoiceNotKept));
    ASSERT_EQ(chat->messageList().size(), 1u);
    EXPECT_EQ(Zun_Application::sharedApplication().readAllMessageByUid("7").size(), 1u);

    // Resending a picture whose copy is gone leaves it failed instead of sending nothing.
    auto& picture = *chat->messageList()[0];
    picture.status = 2;
    chat->resendMessage(picture);
    EXPECT_EQ(picture.status, 2);
    EXPECT_EQ(Zun_Application::sharedApplication().readAllMessageByUid("7")[0]->status, 2);
}

// "重发" on a sent picture or voice whose file is gone (removed, or never kept) cannot send
// it: the row stays failed and the user is told why nothing happened.
TEST_F(ChatConversationTest, ResendingAPictureOrVoiceWhoseFileIsGoneSaysSo)
{
    struct Case {
        const char* name;
        int type;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        { "a voice whose file was removed", 2, "42_1418000001.wav" },
        { "a voice kept without a file", 2, std::nullopt },
        { "a picture whose copy was removed", 1, "42_1418000003.png" },
    };
    auto& app = Zun_Application::sharedApplication();
    std::int64_t time = 1418000001;
    for (const auto& c : cases) {
        auto item = std::make_shared<MessageItem>();
        item->uid = "7";
        item->type = c.type;
        item->path = c.path;
        item->duration = 3;
        item->width = item->height = 40;
        item->time = std::to_string(time++);
        item->messagefrom = 1;
        item->status = 2;
        app.insertMessageItem(item);
    }
    auto chat = openChat("7");
    ASSERT_EQ(chat->messageList().size(), std::size(cases));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].name);
        auto cell = std::dynamic_pointer_cast<ChatNewsCell>(chat->baseTableView()->cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell);
        tap(*cell->chatnewview()->reSendButton());
        ASSERT_TRUE(waitForText(ChatViewController::kResendTitle));
        tap(ChatViewController::kResendButton);
        // A voice is read and encoded off the main thread.
        EXPECT_TRUE(waitForText(ChatViewController::kFileMissing)) << "the tap says why nothing is sent";
        EXPECT_EQ(chat->messageList()[std::size_t(row)]->status, 2);
        EXPECT_EQ(app.readAllMessageByUid("7")[std::size_t(row)]->status, 2);
        settle(3);
        EXPECT_FALSE(findText(ChatViewController::kFileMissing));
    }
}

// Offline pictures stored while their files were still coming: the open chat shows them
// waiting, and when a download ends it shows the picture or the failed mark, also for the
// copy it read from the store before (an older page is read so), and marking that copy
// read does not set the stored state back.
TEST_F(ChatConversationTest, AReceivedFileStillComingIsShownSoUntilItsDownloadEnds)
{
    auto& app = Zun_Application::sharedApplication();
    std::vector<std::shared_ptr<MessageItem>> stored;
    for (std::int64_t time : { 1418000001, 1418000002 }) {
        auto item = std::make_shared<MessageItem>();
        item->uid = "7";
        item->type = 1;
        item->width = 40;
        item->height = 30;
        item->time = std::to_string(time);
        item->status = 1;
        item->isRead = 1;
        app.insertMessageItem(item);
        stored.push_back(item);
    }
    auto chat = ChatViewController::create();
    chat->setUid(std::string("7"));
    chat->setMessageList(app.readMessageListByUid("7", 0));
    show(chat);
    auto bubble = [&](int row) {
        auto cell = std::dynamic_pointer_cast<ChatNewsCell>(chat->baseTableView()->cellForRowAtIndexPath({ 0, row }));
        return cell ? cell->chatnewview() : nullptr;
    };
    ASSERT_TRUE(bubble(0) && bubble(1));
    EXPECT_TRUE(bubble(0)->indicator()->isAnimating());
    EXPECT_TRUE(bubble(1)->indicator()->isAnimating());

    ASSERT_TRUE(
        CustomTools::saveImage(kit::Image::withColor(kit::Color::rgb255(60, 90, 200), { 40, 30 }), "7_1418000001.png"));
    stored[0]->path = "7_1418000001.png";
    stored[0]->status = 0;
    MessageInbox::sharedInbox().receivedFileDidEnd(*stored[0]);
    stored[1]->status = 2;
    MessageInbox::sharedInbox().receivedFileDidEnd(*stored[1]);
    settle(1);

    ASSERT_TRUE(bubble(0) && bubble(1));
    EXPECT_FALSE(bubble(0)->indicator()->isAnimating());
    // The picture is decoded off the main thread, so it shows a few turns of the loop later.
    EXPECT_TRUE(runUntil([&] { return bubble(0)->news_bg()->image() != nullptr; })) << "the picture shows";
    EXPECT_TRUE(bubble(0)->reSendButton()->isHidden());
    EXPECT_FALSE(bubble(1)->indicator()->isAnimating());
    EXPECT_FALSE(bubble(1)->reSendButton()->isHidden()) << "the failed mark shows";
    std::vector<std::string> states;
    for (auto const& item : app.readAllMessageByUid("7"))
        states.push_back(
            std::to_string(item->status) + "/" + item->path.value_or("") + "/" + std::to_string(item->isRead));
    EXPECT_EQ(states, (std::vector<std::string> { "0/7_1418000001.png/0", "2//0" }));

    // Tapping the failed mark of a received picture offers no resend; a sent message's does.
    tap(*bubble(1)->reSendButton());
    settle(1);
    EXPECT_FALSE(findText(ChatViewController::kResendTitle));
}

}
}
