// The process-wide state object: settings kept across starts, observed fields, the chat
// caches over the message store, the notices of each user, and signing out.

#include "Common/Zun_Application.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/SQLManager/DBManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/Screen.h"
#include "support/Fixture.h"

#include <filesystem>

#include <nlohmann/json.hpp>

namespace zun {
namespace {

using nlohmann::json;

// Every test works on the single shared application object. m_posted records the name of each
// notification the fixture receives, and posts() counts them by name.
class Zun_ApplicationTest : public test::Fixture {
protected:
    Zun_Application& app() { return Zun_Application::sharedApplication(); }

    // The order of steps matters: the user id comes first, and then writeMessageToMemory and
    // readRemoteNotification fill the caches from the store for that user. The restart cases
    // depend on this.
    void signIn(const std::string& userid)
    {
        app().setUserid(userid);
        app().setNickname("user " + userid);
        app().setIsLogin(true);
        app().writeMessageToMemory();
        app().readRemoteNotification();
    }

    // Builds a message with its time as decimal text. In these tests messagefrom 1 marks a message
    // we sent. isRead 1 marks one that counts as unread, as the count check in the many-messages
    // test shows.
    static std::shared_ptr<MessageItem> message(
        const std::string& uid, std::int64_t time, std::int32_t from, std::int32_t status = 0, std::int32_t isRead = 0)
    {
        auto item = std::make_shared<MessageItem>();
        item->uid = uid;
        item->time = std::to_string(time);
        item->messagefrom = from;
        item->status = status;
        item->isRead = isRead;
        return item;
    }

    // The cached messages of one partner; none when the partner has no list.
    std::vector<std::shared_ptr<MessageItem>> cachedMessages(const std::string& uid)
    {
        // Returns a copy of the cached list, or an empty list when the partner has none.
        auto found = app().messageDict().find(uid);
        return found == app().messageDict().end() ? std::vector<std::shared_ptr<MessageItem>> {} : found->second;
    }

    std::vector<std::string> cachedTimes(const std::string& uid)
    {
        std::vector<std::string> list;
        for (auto const& item : cachedMessages(uid))
            list.push_back(item->time.value_or(""));
        return list;
    }

    std::size_t posts(const std::string& name) { return std::ranges::count(m_posted, name); }

    // The base setup runs before the observer is added, so the observer sees only this test's
    // notifications.
    void SetUp() override
    {
        test::Fixture::SetUp();
        kit::NotificationCenter::defaultCenter().addObserver(
            this, "", [this](const kit::Notification& note) { m_posted.push_back(note.name); });
    }

    std::vector<std::string> m_posted;
};

TEST_F(Zun_ApplicationTest, SettingsAreOnAtFirstStartAndKeptAcrossStarts)
{
    // Each of these keys must be written as true on first start, not merely read as true.
    const char* keys[]
        = { "messagePush", "followPush", "dynamicPush", "commentPush", "sendFlowerPush", "usePushUnWifi", "video_HD" };
    auto& first = app();
    EXPECT_TRUE(first.messagePush() && first.followPush() && first.dynamicPush() && first.commentPush()
        && first.sendflowerPush() && first.usePushUnWifi() && first.video_HD());
    for (auto key : keys) {
        EXPECT_TRUE(kit::UserDefaults::standard().hasKey(key)) << key;
        EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(key)) << key;
    }
    first.setSendflowerPush(false);
    first.setVideo_HD(false);
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("sendFlowerPush"));

    // A new start reads the stored file again.
    kit::UserDefaults::standard().reload();
    // Reloading the stored defaults and rebuilding the shared object behave like a fresh start.
    Zun_Application::resetSharedApplicationForTesting();
    auto& second = app();
    EXPECT_FALSE(second.sendflowerPush());
    EXPECT_FALSE(second.video_HD());
    EXPECT_TRUE(second.messagePush() && second.followPush() && second.dynamicPush() && second.commentPush()
        && second.usePushUnWifi());
}

TEST_F(Zun_ApplicationTest, ObservedFieldsAnnounceEverySet)
{
    std::vector<std::string> seen;
    app().isLoginObservable().observe(
        [&](bool o, bool n) { seen.push_back("login " + std::to_string(o) + std::to_string(n)); });
    app().receiveRemoteNotObservable().observe(
        [&](bool o, bool n) { seen.push_back("unread " + std::to_string(o) + std::to_string(n)); });
    app().myGamesCountObservable().observe(
        [&](std::uint32_t o, std::uint32_t n) { seen.push_back("games " + std::to_string(o) + std::to_string(n)); });
    app().setIsLogin(true);
    app().setIsLogin(true);
    app().setReceiveRemoteNot(false);
    app().setMyGamesCount(3);
    app().setMyGamesCount(3);
    // Every set is announced with its old and new value, even when the value does not change.
    // "unread 00" shows that the unread flag starts false.
    EXPECT_EQ(seen, (std::vector<std::string> { "login 01", "login 11", "unread 00", "games 03", "games 33" }));
}

TEST_F(Zun_ApplicationTest, ChatCacheKeepsTheTenNewestPerPartnerOverTheStore)
{
    signIn("1");
    // Eleven sent messages at times 0 to 10 seconds after the base time. The cache keeps the
    // newest ten, so the time 1400000000 drops out, while the store keeps all eleven.
    for (int i = 0; i < 11; ++i)
        app().insertMessageItem(message("42", 1'400'000'000 + i, 1, 1));
    // "042" is a different text from "42", so it gets its own cache list.
    app().insertMessageItem(message("042", 1'400'000'100, 0, 0, 1));
    auto cached = cachedTimes("42");
    ASSERT_EQ(cached.size(), 10u);
    EXPECT_EQ(cached.front(), "1400000001");
    EXPECT_EQ(cached.back(), "1400000010");
    EXPECT_EQ(app().readAllMessageByUid("42").size(), 11u);
    // The cache is keyed by the uid text; ids with leading zeros keep their own list.
    EXPECT_EQ(cachedTimes("042"), std::vector<std::string> { "1400000100" });

    // A new start loads the same picture from the store.
    auto partner = std::make_shared<MessageObject>("42", "Partner", "");
    // After the restart, the list shows the stored partner with the time of its newest message,
    // and the cache holds the same ten messages.
    app().insertMessageObject(partner);
    Zun_Application::resetSharedApplicationForTesting();
    signIn("1");
    ASSERT_EQ(app().messageList().size(), 1u);
    EXPECT_EQ(app().messageList()[0]->nickname, "Partner");
    EXPECT_EQ(app().messageList()[0]->time, "1400000010");
    EXPECT_EQ(cachedTimes("42"), cached);
    EXPECT_EQ(app().readMessageListByUid("42", 1).size(), 1u);
}

TEST_F(Zun_ApplicationTest, PartnersAreAddedOnceAndCountTheirUnreadMessages)
{
    signIn("1");
    app().insertMessageItem(message("42", 1'400'000'001, 0, 0, 1));
    app().insertMessageItem(message("42", 1'400'000'002, 0, 0, 1));
    // Two unread messages arrive before any partner is listed, so the unread flag stays false.
    EXPECT_FALSE(app().receiveRemoteNot()) << "no partner is listed yet to count them";

    auto partner = std::make_shared<MessageObject>("42", "Partner", "");
    app().insertMessageObject(partner);
    // Adding the partner posts "getUserPhoto" once and counts its two unread messages from the
    // store.
    EXPECT_EQ(posts("getUserPhoto"), 1u);
    ASSERT_EQ(app().messageList().size(), 1u);
    EXPECT_EQ(partner->unReadMsgCount, 2);
    EXPECT_EQ(partner->time, "1400000002");
    EXPECT_TRUE(app().receiveRemoteNot());

    // The partner list treats "0042" as the same partner as "42". It posts nothing and adds
    // nothing, unlike the cache, which is keyed by text.
    app().insertMessageObject(std::make_shared<MessageObject>("0042", "Same", ""));
    EXPECT_EQ(posts("getUserPhoto"), 1u);
    EXPECT_EQ(app().messageList().size(), 1u);
    auto other = std::make_shared<MessageObject>("43", "Other", "");
    app().insertMessageObject(other);
    EXPECT_EQ(app().messageList().front(), other) << "a new partner goes to the front";

    // Reading a cached message recounts; a message beyond the cache changes the store only.
    app().updateMessageItemReadStatus(*message("42", 1'400'000'002, 0, 0, 0));
    EXPECT_EQ(partner->unReadMsgCount, 1);
    EXPECT_EQ(cachedMessages("42")[1]->isRead, 0);
    // Nine sent messages push the older unread one out of the cache of ten.
    for (int i = 0; i < 9; ++i)
        app().insertMessageItem(message("42", 1'400'000'010 + i, 1, 1));
    // The cache now holds 2 + 9 = 11 messages, so the oldest, at 1400000001, has dropped out.
    ASSERT_EQ(cachedTimes("42").front(), "1400000002");
    EXPECT_EQ(partner->unReadMsgCount, 1);
    app().updateMessageItemReadStatus(*message("42", 1'400'000'001, 0, 0, 0));
    EXPECT_EQ(partner->unReadMsgCount, 1);
    // The recount reads the store, finds the message updated at 1400000001 now read, and brings
    // the count to 0. "042" finds partner 42 here as well.
    app().updateMessageUnReadNumByUid("042");
    EXPECT_EQ(partner->unReadMsgCount, 0);

    // Deleting the partner removes it from the list and removes its cached and stored messages;
    // the partner "43" remains.
    app().deleteMessageObject(partner);
    EXPECT_EQ(app().messageList().size(), 1u);
    EXPECT_FALSE(app().messageDict().contains("42"));
    EXPECT_TRUE(app().readAllMessageByUid("42").empty());
}

// A new partner is announced with "getUserPhoto" before it is stored, one at a time and
// in a batch: an observer of the announcement does not find it in the store yet.
TEST_F(Zun_ApplicationTest, ANewPartnerIsAnnouncedBeforeItIsStored)
{
    signIn("1");
    struct Case {
        const char* name;
        bool batch;
        const char* uid;
    };
    for (Case c : { Case { "one", false, "51" }, Case { "batch", true, "52" } }) {
        std::vector<bool> storedAtPost;
        kit::NotificationCenter::defaultCenter().addObserver(
            &storedAtPost, "getUserPhoto", [&](const kit::Notification&) {
                bool stored = false;
                for (auto const& partner : MessageManager::sharedInstance().readAllMessageSender())
                    stored = stored || partner->uid == c.uid;
                storedAtPost.push_back(stored);
            });
        auto partner = std::make_shared<MessageObject>(c.uid, "Partner", "");
        // The check runs both ways of adding a partner: one at a time and in a batch.
        if (c.batch)
            app().insertMessageObjects({ partner });
        else
            app().insertMessageObject(partner);
        // The observer captures this iteration's locals by reference, so it must be removed before
        // they go out of scope.
        kit::NotificationCenter::defaultCenter().removeObserver(&storedAtPost);
        EXPECT_EQ(storedAtPost, std::vector<bool> { false }) << c.name;
        std::size_t stored = 0;
        for (auto const& read : MessageManager::sharedInstance().readAllMessageSender())
            stored += read->uid == c.uid;
        EXPECT_EQ(stored, 1u) << c.name << ": stored afterwards";
    }
}

// A partner who sends message after message costs the same for each: the store reads a
// bounded number of rows per message, not the whole conversation again, and the list
// still counts what is unread, follows reading, and shows the last time.
TEST_F(Zun_ApplicationTest, ReceivingManyMessagesReadsBoundedRowsEach)
{
    signIn("61");
    auto partner = std::make_shared<MessageObject>("44", "Talker", "");
    app().insertMessageObject(partner);
    constexpr int kCount = 2000;
    // The row count is read before the loop, so only rows read by these inserts are counted: at
    // most 5 per message.
    auto before = DBManager::rowsRead();
    for (int i = 0; i < kCount; ++i)
        app().insertMessageItem(message("44", 1'400'000'000 + i, i % 2, 0, 1));
    EXPECT_LE(DBManager::rowsRead() - before, 5u * kCount);
    // Every message was stored with isRead 1, sent and received alike, so all 2000 count as
    // unread.
    EXPECT_EQ(partner->unReadMsgCount, kCount);
    EXPECT_EQ(partner->time, std::to_string(1'400'000'000 + kCount - 1));

    // Reading the newest received message, and then storing one more, count as the store
    // does.
    app().updateMessageItemReadStatus(*message("44", 1'400'000'000 + kCount - 1, 0, 0, 0));
    app().updateMessageItemReadStatus(*message("44", 1'400'000'000 + kCount - 2, 0, 0, 0));
    EXPECT_EQ(partner->unReadMsgCount, kCount - 1);
    app().insertMessageItem(message("44", 1'400'000'000 + kCount, 0, 0, 1));
    auto stored = app().readAllMessageByUid("44");
    EXPECT_EQ(partner->unReadMsgCount, std::ranges::count_if(stored, [](auto const& m) { return m->isRead == 1; }));
    EXPECT_EQ(partner->time, stored.back()->time);
}

// Messages from one partner after another, as the channel delivers them: each stores its
// message and adds its sender as the inbox does, finding the partner by its id instead of
// walking the whole list, and the list still holds each partner once with its count.
TEST_F(Zun_ApplicationTest, MessagesFromManyPartnersFindTheirPartnerById)
{
    signIn("62");
    constexpr int kPartners = 2000;
    // 4000 messages and 4000 partner inserts may visit partners at most 16000 times in total,
    // which is 4 visits per call on average.
    auto before = app().partnersVisited();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kPartners; ++i) {
            auto uid = std::to_string(7000 + i);
            app().insertMessageItem(message(uid, 1'400'000'000 + round * kPartners + i, 0, 0, 1));
            app().insertMessageObject(std::make_shared<MessageObject>(uid, "n", ""));
        }
    }
    // A few visits for each message; walking the list for each would make millions.
    EXPECT_LE(app().partnersVisited() - before, 8u * kPartners);
    // Each partner appears once and holds both rounds' unread messages, and its time is its
    // second-round message. The last partner added is listed first.
    ASSERT_EQ(app().messageList().size(), std::size_t(kPartners));
    EXPECT_EQ(app().messageList().front()->uid, std::to_string(7000 + kPartners - 1));
    for (auto const& partner : app().messageList()) {
        int i = std::stoi(partner->uid.value_or("")) - 7000;
        EXPECT_EQ(partner->unReadMsgCount, 2) << i;
        EXPECT_EQ(partner->time, std::to_string(1'400'000'000 + kPartners + i)) << i;
    }

    // One leaves the list and comes back with its next message, first again.
    auto leaving = std::ranges::find_if(app().messageList(), [](auto const& p) { return p->uid == "7500"; });
    // The partner "7500" is found by id and removed, which also removes its stored messages. The
    // count of 1 after it returns shows that only the new message is counted.
    ASSERT_NE(leaving, app().messageList().end());
    app().deleteMessageObject(*leaving);
    EXPECT_EQ(app().messageList().size(), std::size_t(kPartners - 1));
    app().insertMessageItem(message("7500", 1'500'000'000, 0, 0, 1));
    app().insertMessageObject(std::make_shared<MessageObject>("7500", "n", ""));
    EXPECT_EQ(app().messageList().size(), std::size_t(kPartners));
    EXPECT_EQ(app().messageList().front()->uid, "7500");
    EXPECT_EQ(app().messageList().front()->unReadMsgCount, 1);
}

TEST_F(Zun_ApplicationTest, SendResultUpdatesTheNewestSentMessageOfThatSecond)
{
    signIn("1");
    app().insertMessageItem(message("42", 1'400'000'001, 1, 1));
    app().insertMessageItem(message("42", 1'400'000'001, 1, 1));
    app().insertMessageItem(message("42", 1'400'000'002, 1, 1));
    // Two sent messages share the second 1400000001. The result changes only the later one, at
    // index 1.
    app().updateMessageItemSendStatus(*message("42", 1'400'000'001, 1, 3));
    auto sent = cachedMessages("42");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]->status, 1);
    EXPECT_EQ(sent[1]->status, 3);
    EXPECT_EQ(sent[2]->status, 1);
}

TEST_F(Zun_ApplicationTest, NoticesAreKeptPerUserAcrossSignOutAndSignIn)
{
    signIn("1");
    EXPECT_TRUE(app().systemMsgList().empty());
    app().insertSystemNotice(json { { "vid", "9" }, { "text", "first user" } });
    // Saving while signed in stores the notice for user "1", sets the unread flag and posts
    // "ReceivedRemoteNoti" once.
    app().saveRemoteNotification();
    EXPECT_TRUE(app().receiveRemoteNot());
    EXPECT_EQ(posts("ReceivedRemoteNoti"), 1u);

    LoginManager::sharedInstance().exitLogin();
    EXPECT_TRUE(app().systemMsgList().empty());
    // Signed out, saving stores and announces nothing.
    app().insertSystemNotice(json { { "text", "stray" } });
    // Signed out, saving neither sets the flag nor posts again.
    app().saveRemoteNotification();
    EXPECT_FALSE(app().receiveRemoteNot());
    EXPECT_EQ(posts("ReceivedRemoteNoti"), 1u);
    app().clearCaches();

    signIn("2");
    EXPECT_TRUE(app().systemMsgList().empty());
    LoginManager::sharedInstance().exitLogin();
    // A value under the key "3" that is not a list makes user 3's notices read as empty rather
    // than fail.
    kit::UserDefaults::standard().setString("3", "not a list");
    signIn("3");
    EXPECT_TRUE(app().systemMsgList().empty());
    LoginManager::sharedInstance().exitLogin();
    signIn("1");
    // User 1's notice comes back after the other users have signed in and out.
    ASSERT_EQ(app().systemMsgList().size(), 1u);
    EXPECT_EQ(app().systemMsgList()[0]["text"], "first user");
}

// The one picker of the app passes from screen to screen: each user sets what it needs
// and its own delegate before presenting it, and only that user hears of the pick.
TEST_F(Zun_ApplicationTest, OneImagePickerWithEditingServesEachScreenInTurn)
{
    // Each call returns the same picker, which keeps editing on.
    auto picker = app().imagePicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->allowsEditing());
    EXPECT_EQ(app().imagePicker(), picker);

    auto library = kit::ImagePickerController::libraryDirectory();
    std::filesystem::create_directories(library);
    ASSERT_TRUE(kit::writeFileAtomically(library / "game.mov", "movie bytes"));
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    auto presenter = kit::ViewController::create();
    window->setRootViewController(presenter);

    struct User : kit::ImagePickerControllerDelegate {
        int picked = 0;
        void didFinishPickingMediaWithInfo(kit::ImagePickerController&, const kit::ImagePickerMediaInfo& info) override
        {
            ++picked;
            if (info.mediaURL)
                std::filesystem::remove(*info.mediaURL);
        }
    };
    auto recordPage = std::make_shared<User>();
    auto myRecordings = std::make_shared<User>();
    // Each user sets its own source, media type, quality and delegate before presenting the
    // picker. Only that delegate is called for its pick, and it deletes the picked file.
    for (auto [user, quality] : { std::pair { recordPage, kit::ImagePickerQuality::High },
             std::pair { myRecordings, kit::ImagePickerQuality::Type640x480 } }) {
        picker->setSourceType(kit::ImagePickerSourceType::PhotoLibrary);
        picker->setMediaTypes({ kit::ImagePickerController::kMediaTypeMovie });
        picker->setVideoQuality(quality);
        picker->setDelegate(user);
        presenter->presentViewController(picker, false);
        ASSERT_EQ(presenter->presentedViewController(), picker);
        EXPECT_TRUE(picker->pickItem(library / "game.mov"));
        presenter->dismissViewControllerAnimated(false);
        EXPECT_FALSE(presenter->presentedViewController());
    }
    EXPECT_EQ(recordPage->picked, 1);
    EXPECT_EQ(myRecordings->picked, 1);
    // The picker keeps the settings of the last user, and editing stays on.
    EXPECT_EQ(app().imagePicker()->videoQuality(), kit::ImagePickerQuality::Type640x480);
    EXPECT_TRUE(app().imagePicker()->allowsEditing());
}

TEST_F(Zun_ApplicationTest, ExitLoginForgetsTheUserTheCachesAndTheSavedLogin)
{
    kit::UserDefaults::standard().setBool("loginStatus", true);
    kit::UserDefaults::standard().setInteger("loginType", LoginManager::kLoginTypeQQ);
    kit::UserDefaults::standard().setString("account", "13800000000");
    // The password kept in the keychain must be gone after logout.
    ASSERT_TRUE(kit::Keychain::set("com.tarlimo.zuno", "password", "secret"));
    // A saved QQ authorisation, which the QQ logout forgets.
    kit::UserDefaults::standard().setString("qq_openid", "OPEN");
    // Logout clears the user, the caches and the keychain password, and sets loginStatus to false,
    // but it keeps loginType and account. Observers see the unread flag cleared before the login
    // flag.
    ASSERT_TRUE(LoginManager::sharedInstance().loginStatus());

    signIn("1");
    app().insertMessageObject(std::make_shared<MessageObject>("42", "Partner", ""));
    app().insertMessageItem(message("42", 1'400'000'001, 0, 0, 1));
    app().insertSystemNotice(json { { "text", "notice" } });
    std::vector<std::string> seen;
    app().isLoginObservable().observe([&](bool, bool n) { seen.push_back("login " + std::to_string(n)); });
    app().receiveRemoteNotObservable().observe([&](bool, bool n) { seen.push_back("unread " + std::to_string(n)); });

    LoginManager::sharedInstance().exitLogin();
    EXPECT_TRUE(SocketIOManager::sharedManager().disconnectForced()) << "the channel was told to disconnect";
    EXPECT_TRUE(app().messageList().empty());
    EXPECT_TRUE(app().messageDict().empty());
    EXPECT_TRUE(app().systemMsgList().empty());
    EXPECT_FALSE(app().userid());
    EXPECT_FALSE(app().nickname());
    EXPECT_FALSE(app().userbody());
    EXPECT_EQ(seen, (std::vector<std::string> { "unread 0", "login 0" }));
    EXPECT_FALSE(kit::Keychain::get("com.tarlimo.zuno", "password"));
    EXPECT_FALSE(LoginManager::sharedInstance().loginStatus());
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("loginStatus"));
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("loginType"), LoginManager::kLoginTypeQQ);
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13800000000");
    EXPECT_FALSE(kit::UserDefaults::standard().hasKey("qq_openid")) << "the QQ account was logged out";

    // The stored conversation stays for the next sign-in; a second logout changes nothing.
    kit::UserDefaults::standard().setString("qq_openid", "OPEN");
    // A second logout, while already signed out, leaves the newly set "qq_openid" in place. The
    // stored conversation then returns at the next sign-in with its one unread message.
    LoginManager::sharedInstance().exitLogin();
    EXPECT_TRUE(kit::UserDefaults::standard().hasKey("qq_openid"));
    signIn("1");
    EXPECT_EQ(app().messageList().size(), 1u);
    EXPECT_EQ(app().messageList()[0]->unReadMsgCount, 1);
}

}
}
