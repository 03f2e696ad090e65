// The message store: pages from the newest, rows kept apart per account, changes that
// touch one message only, and texts stored as they are.

#include "Common/SQLManager/MessageManager.h"
#include "Common/SQLManager/DBManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "support/Fixture.h"

#include <nlohmann/json.hpp>

namespace zun {
namespace {

class MessageManagerTest : public test::Fixture {
protected:
    MessageManager& store() { return MessageManager::sharedInstance(); }
    void signIn(const std::string& userid) { Zun_Application::sharedApplication().setUserid(userid); }

    static MessageItem message(
        const std::string& uid, std::int64_t time, std::int32_t from, std::int32_t status = 0, std::int32_t isRead = 0)
    {
        MessageItem item;
        item.uid = uid;
        item.message = "at " + std::to_string(time);
        item.time = std::to_string(time);
        item.messagefrom = from;
        item.status = status;
        item.isRead = isRead;
        return item;
    }

    static std::vector<std::string> times(const std::vector<std::shared_ptr<MessageItem>>& items)
    {
        std::vector<std::string> list;
        for (auto& item : items)
            list.push_back(
                item->time.value_or("") + "/" + std::to_string(item->status) + "/" + std::to_string(item->isRead));
        return list;
    }
};

TEST_F(MessageManagerTest, PagesOfTenFromTheNewestEachOldestFirst)
{
    signIn("1");
    // Stored out of order, as offline and live messages can arrive.
    for (int i = 0; i < 25; ++i)
        store().insertMessageInfo(message("42", 1'400'000'000 + (i * 7) % 25, i % 2));
    std::vector<std::vector<std::string>> pages;
    for (int page = 0; page < 4; ++page) {
        std::vector<std::string> list;
        for (auto& item : store().readMessagesByUid("42", page))
            list.push_back(item->time.value_or(""));
        pages.push_back(list);
    }
    auto range = [](int from, int to) {
        std::vector<std::string> list;
        for (int t = from; t <= to; ++t)
            list.push_back(std::to_string(1'400'000'000 + t));
        return list;
    };
    EXPECT_EQ(pages[0], range(15, 24));
    EXPECT_EQ(pages[1], range(5, 14));
    EXPECT_EQ(pages[2], range(0, 4));
    EXPECT_TRUE(pages[3].empty());
    EXPECT_TRUE(store().readMessagesByUid("42", -1).empty());

    auto all = store().readAllMessageByUid("42");
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all[1]->time, "1400000007") << "all messages come in the order they were stored";
    EXPECT_EQ(all[1]->message, "at 1400000007");
    EXPECT_EQ(all[1]->messagefrom, 1);
}

TEST_F(MessageManagerTest, AccountsOnOnePhoneSeeOnlyTheirOwnRows)
{
    MessageObject partner("42", "Partner", "http://media/face.png");
    signIn("1");
    store().insertMessageSenderInfo(partner);
    store().insertMessageInfo(message("42", 1'400'000'001, 0));
    store().insertMessageInfo(message("42", 1'400'000'002, 1));
    signIn("2");
    store().insertMessageSenderInfo(partner);
    store().insertMessageInfo(message("42", 1'400'000'003, 0));
    EXPECT_EQ(store().readAllMessageByUid("42").size(), 1u);
    EXPECT_EQ(store().readMessagesByUid("42", 0).size(), 1u);
    EXPECT_EQ(store().readAllMessageSender().size(), 1u);

    // Deleting the conversation in one account leaves the other's rows.
    store().deleteMessageByUid("42");
    store().deleteMessageSenderInfo(partner);
    EXPECT_TRUE(store().readAllMessageByUid("42").empty());
    EXPECT_TRUE(store().readAllMessageSender().empty());
    signIn("1");
    EXPECT_EQ(store().readAllMessageByUid("42").size(), 2u);
    auto partners = store().readAllMessageSender();
    ASSERT_EQ(partners.size(), 1u);
    EXPECT_EQ(partners[0]->nickname, "Partner");
    EXPECT_EQ(partners[0]->userface, "http://media/face.png");

    // The owner column holds the account of each row.
    auto owners = DBManager::sharedInstance().executeSqlWithResult("select userid from MesgTab order by rowid");
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0]["userid"], "1");
}

TEST_F(MessageManagerTest, StatusChangesTouchOnlyTheirMessage)
{
    signIn("1");
    store().insertMessageInfo(message("42", 1'400'000'001, 1, 2)); // sent, failed
    store().insertMessageInfo(message("42", 1'400'000'002, 0, 0, 1)); // received, unread
    store().insertMessageInfo(message("42", 1'400'000'003, 1, 1)); // sent, sending
    store().insertMessageInfo(message("42", 1'400'000'003, 0, 0, 1)); // received in the same second
    store().insertMessageInfo(message("43", 1'400'000'003, 1, 1)); // another partner

    store().updateMessageInfo(message("42", 1'400'000'003, 1, 3));
    store().updateMessageInfo(message("42", 1'400'000'002, 0, 0, 0));
    EXPECT_EQ(times(store().readAllMessageByUid("42")),
        (std::vector<std::string> { "1400000001/2/0", "1400000002/0/0", "1400000003/3/0", "1400000003/0/1" }));
    EXPECT_EQ(times(store().readAllMessageByUid("43")), std::vector<std::string> { "1400000003/1/0" });
}

// A received picture or voice is stored while its file is still coming (status 1); the
// end of its download completes its own row, reading it never sets its state back, and a
// row still waiting at the next start shows failed.
TEST_F(MessageManagerTest, ReceivedFilesAreCompletedOrFailedInTheirOwnRows)
{
    signIn("1");
    auto file = [&](std::int64_t time, std::int32_t type, std::int32_t from = 0) {
        auto item = message("42", time, from, 1, from == 0 ? 1 : 0);
        item.message.reset();
        item.type = type;
        return item;
    };
    // Two pictures and a voice of one second, a sent picture still sending, and another
    // account's waiting picture.
    for (auto const& item :
        { file(1'400'000'001, 1), file(1'400'000'001, 1), file(1'400'000'001, 2), file(1'400'000'001, 1, 1) })
        store().insertMessageInfo(item);
    signIn("2");
    store().insertMessageInfo(file(1'400'000'001, 1));
    signIn("1");

    auto ended = file(1'400'000'001, 1);
    ended.path = "42_1400000001.png";
    ended.status = 0;
    store().updateReceivedFile(ended);
    // A screen that read the second picture while it was waiting marks it read.
    auto shown = file(1'400'000'001, 1);
    shown.isRead = 0;
    store().updateMessageInfo(shown);
    auto rows = [&] {
        std::vector<std::string> list;
        for (auto const& item : store().readAllMessageByUid("42"))
            list.push_back(std::to_string(item->type) + "/" + std::to_string(item->messagefrom) + "/"
                + std::to_string(item->status) + "/" + item->path.value_or(""));
        return list;
    };
    EXPECT_EQ(rows(), (std::vector<std::string> { "1/0/0/42_1400000001.png", "1/0/1/", "2/0/1/", "1/1/1/" }));
    EXPECT_EQ(store().readAllMessageByUid("42")[1]->isRead, 0);

    ended.path = "42_1400000001_2.png";
    store().updateReceivedFile(ended);
    auto voice = file(1'400'000'001, 2);
    voice.status = 2;
    store().updateReceivedFile(voice);
    EXPECT_EQ(rows(),
        (std::vector<std::string> { "1/0/0/42_1400000001.png", "1/0/0/42_1400000001_2.png", "2/0/2/", "1/1/1/" }));

    // The other account's picture was still coming when the app quit: at the next start it
    // shows failed; a sent message still sending is no received file and stays as it is.
    store().failUnfinishedFiles();
    signIn("2");
    EXPECT_EQ(rows(), std::vector<std::string> { "1/0/2/" });
    signIn("1");
    EXPECT_EQ(rows().back(), "1/1/1/");
}

TEST_F(MessageManagerTest, TextsWithQuotesAndSqlWordsAreStoredAndMatchedAsText)
{
    const std::string uid = "42' OR '1'='1";
    signIn("1' OR userid IS NOT NULL --");
    MessageObject partner(uid, "Bob\"; DELETE FROM MesgTab; --", "");
    store().insertMessageSenderInfo(partner);
    store().insertMessageSenderInfo(partner);
    auto item = message(uid, 1'400'000'000, 0);
    item.message = "select * from MesgTab; it's \"fine\"";
    store().insertMessageInfo(item);
    store().insertMessageInfo(message("7", 1'400'000'000, 0));

    auto partners = store().readAllMessageSender();
    ASSERT_EQ(partners.size(), 2u) << "inserting a partner twice gives two rows";
    EXPECT_EQ(partners[0]->nickname, partner.nickname);
    auto messages = store().readAllMessageByUid(uid);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->message, item.message);

    store().deleteMessageSenderInfo(partner);
    store().deleteMessageByUid(uid);
    EXPECT_TRUE(store().readAllMessageSender().empty());
    EXPECT_EQ(store().readAllMessageByUid("7").size(), 1u);
    signIn("1");
    EXPECT_TRUE(store().readAllMessageByUid("7").empty());
}

}
}
