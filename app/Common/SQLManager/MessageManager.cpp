#include "MessageManager.h"

#include "Common/SocketManager/ReceivedFile.h"
#include "Common/Zun_Application.h"
#include "DBManager.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The signed-in account as a bound value; with nobody signed in it is NULL, which no
// condition matches.
nlohmann::json account()
{
    return DBManager::textArgument(Zun_Application::sharedApplication().userid());
}

// How much text a transaction of insertMessageInfos takes at most.
constexpr std::size_t kInsertBatchBytes = 16 * 1024 * 1024;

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

namespace {

std::unique_ptr<MessageManager>& sharedMessagesSlot()
{
    static std::unique_ptr<MessageManager> shared;
    return shared;
}

}

MessageManager& MessageManager::sharedInstance()
{
    auto& shared = sharedMessagesSlot();
    if (!shared)
        shared.reset(new MessageManager());
    return *shared;
}

void MessageManager::resetSharedInstanceForTesting()
{
    sharedMessagesSlot().reset();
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

namespace {

nlohmann::json messageRow(const MessageItem& item, const std::optional<std::string>& owner)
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
    row["userid"] = DBManager::textArgument(owner);
    return row;
}

}

void MessageManager::insertMessageInfo(const MessageItem& item)
{
    auto const& owner = Zun_Application::sharedApplication().userid();
    bool stored = DBManager::sharedInstance().insertData(messageRow(item, owner), "MesgTab");
    std::lock_guard lock(m_summariesMutex);
    noteStoredLocked(item, owner, stored);
}

void MessageManager::insertMessageInfos(const std::vector<std::shared_ptr<MessageItem>>& items)
{
    // The rows are copies of the messages' texts, which a sign-in may hand over by the
    // hundreds of megabytes: they go to the store a bounded amount at a time, each amount in
    // one transaction, so that the texts are never held twice over.
    auto const& owner = Zun_Application::sharedApplication().userid();
    for (std::size_t first = 0; first < items.size();) {
        std::vector<std::shared_ptr<MessageItem>> batch;
        std::size_t bytes = 0;
        std::size_t end = first;
        for (; end < items.size() && (end == first || bytes < kInsertBatchBytes); ++end) {
            if (!items[end])
                continue;
            batch.push_back(items[end]);
            bytes += items[end]->message ? items[end]->message->size() : 0;
        }
        std::lock_guard lock(m_summariesMutex);
        (void)insertMessagesOf(batch, owner);
        first = end;
    }
}

bool MessageManager::insertMessagesOf(
    const std::vector<std::shared_ptr<MessageItem>>& items, const std::optional<std::string>& owner)
{
    nlohmann::json rows = nlohmann::json::array();
    for (auto const& item : items)
        if (item)
            rows.push_back(messageRow(*item, owner));
    bool stored = DBManager::sharedInstance().insertData(rows, "MesgTab");
    for (auto const& item : items)
        if (item)
            noteStoredLocked(*item, owner, stored);
    return stored;
}

bool MessageManager::storeReceivedMessages(const std::vector<std::shared_ptr<MessageItem>>& items,
    const std::vector<std::shared_ptr<MessageItem>>& pending, const std::optional<std::string>& owner)
{
    bool stored;
    {
        std::lock_guard lock(m_summariesMutex);
        stored = insertMessagesOf(items, owner);
    }
    insertPendingFilesOf(pending, owner);
    return stored;
}

std::optional<MessageManager::SummaryKey> MessageManager::summaryKey(const std::optional<std::string>& uid)
{
    return summaryKey(uid, Zun_Application::sharedApplication().userid());
}

std::optional<MessageManager::SummaryKey> MessageManager::summaryKey(
    const std::optional<std::string>& uid, const std::optional<std::string>& owner)
{
    if (!owner || !uid)
        return std::nullopt;
    return SummaryKey(*owner, *uid);
}

void MessageManager::adjustSummary(
    const std::optional<SummaryKey>& key, bool known, const std::function<void(Summary&)>& change)
{
    std::lock_guard lock(m_summariesMutex);
    adjustSummaryLocked(key, known, change);
}

void MessageManager::adjustSummaryLocked(
    const std::optional<SummaryKey>& key, bool known, const std::function<void(Summary&)>& change)
{
    if (!key)
        return;
    auto it = m_summaries.find(*key);
    if (it == m_summaries.end())
        return;
    if (known)
        change(it->second);
    else
        m_summaries.erase(it);
}

void MessageManager::noteStoredLocked(const MessageItem& item, const std::optional<std::string>& owner, bool stored)
{
    adjustSummaryLocked(summaryKey(item.uid, owner), stored, [&](Summary& summary) {
        // A new row is the partner's last one, its rowid being above every other.
        if (item.isRead == 1)
            ++summary.unread;
        summary.lastTime = item.time;
    });
}

MessageManager::Summary MessageManager::summaryByUid(const std::string& uid)
{
    auto key = summaryKey(uid);
    // Held across the read of the rows: a batch that another thread stores meanwhile is
    // then either among the rows read or noted after them in the summary kept here, never
    // both.
    std::lock_guard lock(m_summariesMutex);
    if (key)
        if (auto it = m_summaries.find(*key); it != m_summaries.end())
            return it->second;
    Summary summary;
    bool read = DBManager::sharedInstance().enumerateRowsWithSql(
        "select isRead, time from MesgTab where userid = ? and uid = ? order by rowid", { account(), uid },
        [&](const nlohmann::json& row) {
            auto item = BaseObject::withDictionary<MessageItem>(row);
            if (item->isRead == 1)
                ++summary.unread;
            summary.lastTime = item->time;
        });
    if (!read)
        return {};
    if (key)
        m_summaries[*key] = summary;
    return summary;
}

void MessageManager::updateMessageInfo(const MessageItem& item)
{
    // A received message's status tells the state of its file, which only
    // updateReceivedFile changes: a screen may hold a received message read from the
    // store before its file came, and marking it read must not set its file's state back.
    bool received = item.messagefrom == 0;
    std::string condition = received ? "uid = ? and userid = ? and time = ? and messagefrom = 0"
                                     : "uid = ? and userid = ? and time = ? and messagefrom = ?";
    DBManager::Arguments where { DBManager::textArgument(item.uid), account(), DBManager::textArgument(item.time) };
    if (!received)
        where.push_back(item.messagefrom);
    int isRead = item.isRead != 0 ? 1 : 0;
    // The rows about to change are few (one partner, one second), read by the index, so
    // that the kept summary takes their change of the unread count.
    auto key = summaryKey(item.uid);
    std::int32_t change = 0;
    bool counted = key
        && DBManager::sharedInstance().enumerateRowsWithSql(
            "select isRead from MesgTab where " + condition, where, [&](const nlohmann::json& row) {
                bool wasUnread = BaseObject::withDictionary<MessageItem>(row)->isRead == 1;
                change += (isRead == 1 ? 1 : 0) - (wasUnread ? 1 : 0);
            });
    DBManager::Arguments arguments;
    if (!received)
        arguments.push_back(item.status);
    arguments.push_back(isRead);
    arguments.insert(arguments.end(), where.begin(), where.end());
    bool updated = DBManager::sharedInstance().updateWithSql(
        std::string(
            received ? "update MesgTab set isRead = ? where " : "update MesgTab set status = ?, isRead = ? where ")
            + condition,
        arguments);
    adjustSummary(key, updated && counted, [&](Summary& summary) { summary.unread += change; });
}

void MessageManager::updateReceivedFile(const MessageItem& item)
{
    DBManager::sharedInstance().updateWithSql(
        "update MesgTab set path = ?, status = ?, width = ?, height = ?, duration = ? where rowid = (select rowid "
        "from MesgTab where userid = ? and uid = ? and time = ? and messagefrom = 0 and type = ? and status = 1 order "
        "by rowid limit 1)",
        { DBManager::textArgument(item.path), item.status, item.width, item.height, item.duration, account(),
            DBManager::textArgument(item.uid), DBManager::textArgument(item.time), item.type });
}

void MessageManager::failUnfinishedFiles()
{
    DBManager::sharedInstance().updateWithSql(
        "update MesgTab set status = 2 where messagefrom = 0 and status = 1 and not exists (select 1 from "
        "PendingFileTab p where p.userid = MesgTab.userid and p.uid = MesgTab.uid and p.time = MesgTab.time and "
        "p.type = MesgTab.type)");
}

void MessageManager::insertPendingFiles(const std::vector<std::shared_ptr<MessageItem>>& items)
{
    insertPendingFilesOf(items, Zun_Application::sharedApplication().userid());
}

void MessageManager::insertPendingFilesOf(
    const std::vector<std::shared_ptr<MessageItem>>& items, const std::optional<std::string>& owner)
{
    nlohmann::json rows = nlohmann::json::array();
    for (auto const& item : items) {
        if (!item)
            continue;
        nlohmann::json row = nlohmann::json::object();
        DBManager::putText(row, "uid", item->uid);
        DBManager::putText(row, "time", item->time);
        row["type"] = item->type;
        DBManager::putText(row, "ext", item->ext);
        // The address as the message carried it, which each try resolves against the
        // chat-media setting of its day.
        if (item->url)
            row["url"] = ReceivedFile::carriedAddress(*item->url);
        row["userid"] = DBManager::textArgument(owner);
        rows.push_back(std::move(row));
    }
    DBManager::sharedInstance().insertData(rows, "PendingFileTab");
}

void MessageManager::removePendingFile(const MessageItem& item)
{
    DBManager::sharedInstance().deleteWithSql(
        "delete from PendingFileTab where rowid = (select rowid from PendingFileTab where userid = ? and uid = ? and "
        "time = ? and type = ? order by rowid limit 1)",
        { account(), DBManager::textArgument(item.uid), DBManager::textArgument(item.time), item.type });
}

std::vector<std::shared_ptr<MessageItem>> MessageManager::takePendingFilesOfEarlierRun()
{
    auto const& userid = Zun_Application::sharedApplication().userid();
    if (!userid || !m_pendingTaken.insert(*userid).second)
        return {};
    std::vector<std::shared_ptr<MessageItem>> items;
    bool read = DBManager::sharedInstance().enumerateRowsWithSql(
        "select uid, time, type, ext, url from PendingFileTab where userid = ? order by rowid", { account() },
        [&](const nlohmann::json& row) {
            auto item = BaseObject::withDictionary<MessageItem>(row);
            // The address as it was kept, not completed by the model against the setting
            // of today: a full address of an earlier version's row is no path to complete.
            auto url = row.find("url");
            item->url = url != row.end() && url->is_string() ? std::optional(url->get<std::string>()) : std::nullopt;
            item->messagefrom = 0;
            item->status = 1;
            items.push_back(std::move(item));
        });
    if (!read)
        items.clear();
    return items;
}

void MessageManager::deleteMessageByUid(const std::string& uid)
{
    DBManager::sharedInstance().deleteWithSql("delete from MesgTab where uid = ? and userid = ?", { uid, account() });
    if (auto key = summaryKey(uid)) {
        std::lock_guard lock(m_summariesMutex);
        m_summaries.erase(*key);
    }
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

namespace {

nlohmann::json senderRow(const MessageObject& partner, const nlohmann::json& owner)
{
    nlohmann::json row = nlohmann::json::object();
    DBManager::putText(row, "uid", partner.uid);
    DBManager::putText(row, "nickname", partner.nickname);
    DBManager::putText(row, "userface", partner.userface);
    row["userid"] = owner;
    return row;
}

}

void MessageManager::insertMessageSenderInfo(const MessageObject& partner)
{
    DBManager::sharedInstance().insertData(senderRow(partner, account()), "MesgeSenderTab");
}

void MessageManager::insertMessageSenderInfos(const std::vector<std::shared_ptr<MessageObject>>& partners)
{
    nlohmann::json rows = nlohmann::json::array();
    auto owner = account();
    for (auto const& partner : partners)
        if (partner)
            rows.push_back(senderRow(*partner, owner));
    DBManager::sharedInstance().insertData(rows, "MesgeSenderTab");
}

void MessageManager::insertMessageSenderInfosIfNew(
    const std::vector<std::shared_ptr<MessageObject>>& partners, const std::optional<std::string>& owner)
{
    auto ownerValue = DBManager::textArgument(owner);
    std::set<std::int64_t> known;
    if (!DBManager::sharedInstance().enumerateRowsWithSql(
            "select uid from MesgeSenderTab where userid = ?", { ownerValue }, [&](const nlohmann::json& row) {
                auto uid = row.find("uid");
                if (uid != row.end() && uid->is_string())
                    known.insert(longLongValue(uid->get<std::string>()));
            }))
        return;
    nlohmann::json rows = nlohmann::json::array();
    for (auto const& partner : partners)
        if (partner && known.insert(longLongValue(partner->uid)).second)
            rows.push_back(senderRow(*partner, ownerValue));
    DBManager::sharedInstance().insertData(rows, "MesgeSenderTab");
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
