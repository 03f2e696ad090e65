#include "MessageManager.h"

#include "Common/Zun_Application.h"
#include "DBManager.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The signed-in account as a bound value; with nobody signed in it is NULL, which no
// condition matches.
nlohmann::json account()
{
    return DBManager::textArgument(Zun_Application::sharedApplication().userid());
}

// The models made from the rows of a query; empty when the query failed. A query
// with a limit says how many rows it can yield, so the list is made that big at once.
template<typename T>
std::vector<std::shared_ptr<T>> models(
    const std::string& sql, const DBManager::Arguments& arguments, std::size_t limit = 0)
{
    std::vector<std::shared_ptr<T>> list;
    list.reserve(limit);
    if (!DBManager::sharedInstance().enumerateRowsWithSql(
            sql, arguments, [&](const nlohmann::json& row) { list.push_back(BaseObject::withDictionary<T>(row)); }))
        list.clear();
    return list;
}

}

MessageManager& MessageManager::sharedInstance()
{
    static MessageManager shared;
    return shared;
}

MessageManager::MessageManager()
{
    (void)DBManager::sharedInstance();
    failUnfinishedFiles();
}

std::int64_t MessageManager::longLongValue(const std::optional<std::string>& text)
{
    return text ? kit::leadingInteger(*text) : 0;
}

void MessageManager::insertMessageInfo(const MessageItem& item)
{
    nlohmann::json row = nlohmann::json::object();
    DBManager::putText(row, "uid", item.uid);
    DBManager::putText(row, "message", item.message);
    DBManager::putText(row, "path", item.path);
    row["type"] = item.type;
    DBManager::putText(row, "time", item.time);
    row["messagefrom"] = item.messagefrom;
    row["status"] = item.status;
    row["duration"] = item.duration;
    row["width"] = item.width;
    row["height"] = item.height;
    row["isRead"] = item.isRead;
    row["userid"] = account();
    DBManager::sharedInstance().insertData(row, "MesgTab");
}

void MessageManager::updateMessageInfo(const MessageItem& item)
{
    if (item.messagefrom == 0) {
        // A screen may hold a received message read from the store before its file came;
        // marking it read must not set its file's state back.
        DBManager::sharedInstance().updateWithSql(
            "update MesgTab set isRead = ? where uid = ? and userid = ? and time = ? and messagefrom = 0",
            { item.isRead != 0 ? 1 : 0, DBManager::textArgument(item.uid), account(),
                DBManager::textArgument(item.time) });
        return;
    }
    DBManager::sharedInstance().updateWithSql(
        "update MesgTab set status = ?, isRead = ? where uid = ? and userid = ? and time = ? and messagefrom = ?",
        { item.status, item.isRead != 0 ? 1 : 0, DBManager::textArgument(item.uid), account(),
            DBManager::textArgument(item.time), item.messagefrom });
}

void MessageManager::updateReceivedFile(const MessageItem& item)
{
    DBManager::sharedInstance().updateWithSql(
        "update MesgTab set path = ?, status = ? where rowid = (select rowid from MesgTab where userid = ? and uid = ? "
        "and time = ? and messagefrom = 0 and type = ? and status = 1 order by rowid limit 1)",
        { DBManager::textArgument(item.path), item.status, account(), DBManager::textArgument(item.uid),
            DBManager::textArgument(item.time), item.type });
}

void MessageManager::failUnfinishedFiles()
{
    DBManager::sharedInstance().updateWithSql("update MesgTab set status = 2 where messagefrom = 0 and status = 1");
}

void MessageManager::deleteMessageByUid(const std::string& uid)
{
    DBManager::sharedInstance().deleteWithSql("delete from MesgTab where uid = ? and userid = ?", { uid, account() });
}

std::vector<std::shared_ptr<MessageItem>> MessageManager::readMessagesByUid(const std::string& uid, std::int64_t page)
{
    if (page < 0)
        return {};
    // The times are ten-digit texts, so the text order is the time order; the index on
    // (userid, uid, time) serves both the condition and the order.
    auto items
        = models<MessageItem>("select * from MesgTab where userid = ? and uid = ? order by time desc limit ? offset ?",
            { account(), uid, kPageSize, page * kPageSize }, kPageSize);
    // Oldest first by the times' values; each time is read once, not at every comparison.
    std::vector<std::pair<std::int64_t, std::shared_ptr<MessageItem>>> byTime;
    byTime.reserve(items.size());
    for (auto& item : items)
        byTime.emplace_back(longLongValue(item->time), std::move(item));
    std::ranges::stable_sort(byTime, {}, [](auto const& entry) { return entry.first; });
    for (std::size_t i = 0; i < byTime.size(); ++i)
        items[i] = std::move(byTime[i].second);
    return items;
}

std::vector<std::shared_ptr<MessageItem>> MessageManager::readAllMessageByUid(const std::string& uid)
{
    return models<MessageItem>("select * from MesgTab where userid = ? and uid = ? order by rowid", { account(), uid });
}

void MessageManager::insertMessageSenderInfo(const MessageObject& partner)
{
    nlohmann::json row = nlohmann::json::object();
    DBManager::putText(row, "uid", partner.uid);
    DBManager::putText(row, "nickname", partner.nickname);
    DBManager::putText(row, "userface", partner.userface);
    row["userid"] = account();
    DBManager::sharedInstance().insertData(row, "MesgeSenderTab");
}

void MessageManager::deleteMessageSenderInfo(const MessageObject& partner)
{
    DBManager::sharedInstance().deleteWithSql(
        "delete from MesgeSenderTab where uid = ? and userid = ?", { DBManager::textArgument(partner.uid), account() });
}

std::vector<std::shared_ptr<MessageObject>> MessageManager::readAllMessageSender()
{
    return models<MessageObject>("select * from MesgeSenderTab where userid = ? order by rowid", { account() });
}

}
