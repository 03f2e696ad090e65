/*
 * Holds the app-wide state behind one lazily built instance: seven on/off settings mirrored in the
 * user defaults, the system notices, and in-memory caches of the chat partners and their latest
 * messages in front of the message, history and record stores. Partners live in m_messageList in
 * display order and, in m_partnersById, under their numeric id. Each partner's cached messages
 * live in m_messageDict under its uid string. Writes go to the store first and the caches after,
 * because unread counts and last times are always read back from the store. clearCaches or
 * forgetSignedInUser empty the caches before writeMessageToMemory loads them again.
 */
#include "Zun_Application.h"

#include "Common/SQLManager/HistoryManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SQLManager/RecordManager.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/Record/HistoryObject.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImagePickerController.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace zun {

namespace {

// The keys of the seven settings in the user defaults; the flower alert's key is spelled
// with a capital F, as stored by earlier versions.
constexpr const char* kMessagePushKey = "messagePush";
constexpr const char* kFollowPushKey = "followPush";
constexpr const char* kDynamicPushKey = "dynamicPush";
constexpr const char* kCommentPushKey = "commentPush";
constexpr const char* kSendflowerPushKey = "sendFlowerPush";
constexpr const char* kUsePushUnWifiKey = "usePushUnWifi";
constexpr const char* kVideoHDKey = "video_HD";

// A function-local static, so the slot exists on first use; sharedApplication and
// resetSharedApplicationForTesting both go through it.
std::unique_ptr<Zun_Application>& sharedSlot()
{
    static std::unique_ptr<Zun_Application> shared;
    return shared;
}

// A missing uid and an empty uid give the same key, so their messages share one cache entry.
std::string uidKey(const std::optional<std::string>& uid)
{
    return uid.value_or(std::string());
}

}

// Built on the first call. A reference taken before resetSharedApplicationForTesting refers to the
// destroyed instance; the next call builds a fresh one, which loads the settings again.
Zun_Application& Zun_Application::sharedApplication()
{
    auto& shared = sharedSlot();
    if (!shared)
        shared.reset(new Zun_Application());
    return *shared;
}

void Zun_Application::resetSharedApplicationForTesting()
{
    sharedSlot().reset();
}

Zun_Application::Zun_Application()
    : m_remoteNotificationInfo(std::make_unique<nlohmann::json>())
    , m_imagePicker(kit::ImagePickerController::create())
{
    m_imagePicker->setAllowsEditing(true);
    // Making the stores makes the database manager, which creates the database file
    // with its tables on the first start.
    (void)MessageManager::sharedInstance();
    (void)HistoryManager::sharedInstance();
    loadSettings();
}

Zun_Application::~Zun_Application() = default;

// Pairs each key with its field, so the seven settings are read by one loop. A missing key is
// written back as true, so after the first start every key is stored; after setFollowPush(false),
// the next start reads false.
void Zun_Application::loadSettings()
{
    auto& defaults = kit::UserDefaults::standard();
    const std::pair<const char*, bool*> settings[] = {
        { kMessagePushKey, &m_messagePush },
        { kFollowPushKey, &m_followPush },
        { kDynamicPushKey, &m_dynamicPush },
        { kCommentPushKey, &m_commentPush },
        { kSendflowerPushKey, &m_sendflowerPush },
        { kUsePushUnWifiKey, &m_usePushUnWifi },
        { kVideoHDKey, &m_video_HD },
    };
    // Every setting is on until the user switches it off.
    for (auto [key, field] : settings) {
        if (!defaults.hasKey(key))
            defaults.setBool(key, true);
        *field = defaults.boolForKey(key);
    }
}

// The field and the stored value change together, so the getter and the next start agree without a
// read-back.
void Zun_Application::storeSetting(const char* key, bool& field, bool value)
{
    field = value;
    kit::UserDefaults::standard().setBool(key, value);
}

void Zun_Application::setMessagePush(bool value)
{
    storeSetting(kMessagePushKey, m_messagePush, value);
}
void Zun_Application::setFollowPush(bool value)
{
    storeSetting(kFollowPushKey, m_followPush, value);
}
void Zun_Application::setDynamicPush(bool value)
{
    storeSetting(kDynamicPushKey, m_dynamicPush, value);
}
void Zun_Application::setCommentPush(bool value)
{
    storeSetting(kCommentPushKey, m_commentPush, value);
}
void Zun_Application::setSendflowerPush(bool value)
{
    storeSetting(kSendflowerPushKey, m_sendflowerPush, value);
}
void Zun_Application::setUsePushUnWifi(bool value)
{
    storeSetting(kUsePushUnWifiKey, m_usePushUnWifi, value);
}
void Zun_Application::setVideo_HD(bool value)
{
    storeSetting(kVideoHDKey, m_video_HD, value);
}

void Zun_Application::setRemoteNotificationInfo(const nlohmann::json& value)
{
    *m_remoteNotificationInfo = value;
}

// The newest notice goes to index 0.
void Zun_Application::insertSystemNotice(SystemNoticeItem notice)
{
    m_systemMsgList.insert(m_systemMsgList.begin(), std::move(notice));
}

// An index past the end is ignored.
void Zun_Application::removeSystemNoticeAtIndex(std::size_t index)
{
    if (index < m_systemMsgList.size())
        m_systemMsgList.erase(m_systemMsgList.begin() + static_cast<std::ptrdiff_t>(index));
}

void Zun_Application::removeAllSystemNotices()
{
    m_systemMsgList.clear();
}

// Empties only the in-memory caches; the stores keep their rows.
void Zun_Application::clearCaches()
{
    m_messageList.clear();
    m_partnersById.clear();
    m_messageDict.clear();
    m_systemMsgList.clear();
}

// Caches go first, then the identity fields, then the two flags.
void Zun_Application::forgetSignedInUser()
{
    clearCaches();
    m_userid.reset();
    m_nickname.reset();
    m_userbody.reset();
    setReceiveRemoteNot(false);
    setIsLogin(false);
}

// Appends to the list and the index, so it expects them empty, at start or after clearCaches. Each
// partner's count and time are then recounted from the store, and its page 0 of messages replaces
// its cache entry.
void Zun_Application::writeMessageToMemory()
{
    auto& store = MessageManager::sharedInstance();
    auto partners = store.readAllMessageSender();
    m_messageList.insert(m_messageList.end(), partners.begin(), partners.end());
    for (auto const& partner : partners)
        m_partnersById[MessageManager::longLongValue(partner->uid)].push_back(partner);
    // A copy, since recounting may be observed by screens that change the list.
    auto list = m_messageList;
    for (auto const& partner : list) {
        updateMessageUnReadNum(*partner);
        m_messageDict[uidKey(partner->uid)] = store.readMessagesByUid(uidKey(partner->uid), 0);
    }
}

// Returns a copy of the id's partners and adds their number to m_partnersVisited; an unknown id
// returns none and adds nothing.
std::vector<std::shared_ptr<MessageObject>> Zun_Application::partnersWithId(std::int64_t id)
{
    auto it = m_partnersById.find(id);
    if (it == m_partnersById.end())
        return {};
    m_partnersVisited += it->second.size();
    return it->second;
}

// Asks for the photo, recounts from the store, then indexes the partner; putting it in
// m_messageList is left to the caller.
void Zun_Application::welcomePartner(const std::shared_ptr<MessageObject>& partner, UnreadFlag flag)
{
    kit::NotificationCenter::defaultCenter().post("getUserPhoto", partner.get(), { { "partner", partner } });
    updateMessageUnReadNum(*partner, flag);
    m_partnersById[MessageManager::longLongValue(partner->uid)].push_back(partner);
}

// A null partner, or one whose numeric id is already indexed, is ignored, so each id enters the
// list once.
void Zun_Application::insertMessageObject(const std::shared_ptr<MessageObject>& partner, UnreadFlag flag)
{
    if (!partner || m_partnersById.contains(MessageManager::longLongValue(partner->uid)))
        return;
    // Announced first, then stored, as the batch does.
    welcomePartner(partner, flag);
    MessageManager::sharedInstance().insertMessageSenderInfo(*partner);
    m_messageList.insert(m_messageList.begin(), partner);
}

void Zun_Application::insertMessageObjects(const std::vector<std::shared_ptr<MessageObject>>& partners, UnreadFlag flag)
{
    std::vector<std::shared_ptr<MessageObject>> added;
    for (auto const& partner : partners) {
        // A partner added earlier in the batch is in the index already.
        if (!partner || m_partnersById.contains(MessageManager::longLongValue(partner->uid)))
            continue;
        welcomePartner(partner, flag);
        added.push_back(partner);
    }
    // The store gets only the new partners, in batch order, and is called even when none is new.
    MessageManager::sharedInstance().insertMessageSenderInfos(added);
    // Each new one went first in turn, so the last stands first; the list moves once.
    m_messageList.insert(m_messageList.begin(), added.rbegin(), added.rend());
}

// Replaces the stored row by deleting and inserting it; the cached objects are not touched.
void Zun_Application::updateMessageObject(const MessageObject& partner)
{
    auto& store = MessageManager::sharedInstance();
    store.deleteMessageSenderInfo(partner);
    store.insertMessageSenderInfo(partner);
}

// Messages, cache entry and sender row go first, then the list and index entries. An index entry
// left empty is erased, so insertMessageObject accepts the id again.
void Zun_Application::deleteMessageObject(const std::shared_ptr<MessageObject>& given)
{
    if (!given)
        return;
    // A copy: the caller may hand over an element of the list itself, which erasing moves.
    auto const partner = given;
    auto& store = MessageManager::sharedInstance();
    store.deleteMessageByUid(uidKey(partner->uid));
    m_messageDict.erase(uidKey(partner->uid));
    store.deleteMessageSenderInfo(*partner);
    // Pointers compare by identity, so only this object leaves the list; another object with the
    // same uid stays.
    std::erase(m_messageList, partner);
    auto indexed = m_partnersById.find(MessageManager::longLongValue(partner->uid));
    if (indexed != m_partnersById.end()) {
        std::erase(indexed->second, partner);
        if (indexed->second.empty())
            m_partnersById.erase(indexed);
    }
}

// Newest first by numeric time, and stable: times 5, 9, 5 become 9, then the first 5, then the
// second. While sorting, m_messageList keeps its size but holds moved-from pointers.
void Zun_Application::sortMessageListByTime()
{
    // Each time is read once, not at every comparison.
    std::vector<std::pair<std::int64_t, std::shared_ptr<MessageObject>>> byTime;
    byTime.reserve(m_messageList.size());
    for (auto& partner : m_messageList)
        byTime.emplace_back(MessageManager::longLongValue(partner->time), std::move(partner));
    std::ranges::stable_sort(byTime, std::ranges::greater {}, [](auto const& entry) { return entry.first; });
    for (std::size_t i = 0; i < byTime.size(); ++i)
        m_messageList[i] = std::move(byTime[i].second);
}

// Stored before counting, since the count comes from the store's summary and must include this
// message.
void Zun_Application::insertMessageItem(const std::shared_ptr<MessageItem>& message, UnreadFlag flag)
{
    if (!message)
        return;
    MessageManager::sharedInstance().insertMessageInfo(*message);
    updateMessageUnReadNumByUid(uidKey(message->uid), flag);
    cacheMessage(message);
}

// One store call for the batch; counting and caching follow, so every message is stored before any
// count.
void Zun_Application::insertMessageItems(const std::vector<std::shared_ptr<MessageItem>>& messages, UnreadFlag flag)
{
    MessageManager::sharedInstance().insertMessageInfos(messages);
    cacheStoredMessageItems(messages, flag);
}

void Zun_Application::cacheStoredMessageItems(
    const std::vector<std::shared_ptr<MessageItem>>& messages, UnreadFlag flag)
{
    // Each partner is counted once, after all of its messages are stored, in the order
    // its first message came.
    std::vector<std::string> partners;
    std::set<std::string> seen;
    for (auto const& message : messages) {
        if (!message)
            continue;
        if (seen.insert(uidKey(message->uid)).second)
            partners.push_back(uidKey(message->uid));
        cacheMessage(message);
    }
    // For messages from u1, u2, u1, all three are cached in that order, then u1 and u2 are each
    // recounted once.
    for (auto const& uid : partners)
        updateMessageUnReadNumByUid(uid, flag);
}

// Keeps at most kCachedMessagesPerPartner messages, dropping the oldest from the front. A page 0
// loaded longer than the cap is cut down at the next insert.
void Zun_Application::cacheMessage(const std::shared_ptr<MessageItem>& message)
{
    auto& cached = m_messageDict[uidKey(message->uid)];
    while (cached.size() >= kCachedMessagesPerPartner)
        cached.erase(cached.begin());
    cached.push_back(message);
}

// Updates the store, then the first cached message with messagefrom other than 1 and the same
// numeric time. Without a cache entry or a match, only the store changes.
void Zun_Application::updateMessageItemReadStatus(const MessageItem& message)
{
    MessageManager::sharedInstance().updateMessageInfo(message);
    auto it = m_messageDict.find(uidKey(message.uid));
    if (it == m_messageDict.end())
        return;
    auto time = MessageManager::longLongValue(message.time);
    for (auto const& cached : it->second) {
        if (cached->messagefrom != 1 && MessageManager::longLongValue(cached->time) == time) {
            cached->isRead = message.isRead;
            // Reading a message only lowers the count: it never lights the red dot.
            updateMessageUnReadNumByUid(uidKey(message.uid), UnreadFlag::Keep);
            return;
        }
    }
}

// Searches from the newest end for a message with messagefrom other than 0 and the same time; the
// status changes without a recount.
void Zun_Application::updateMessageItemSendStatus(const MessageItem& message)
{
    MessageManager::sharedInstance().updateMessageInfo(message);
    auto it = m_messageDict.find(uidKey(message.uid));
    if (it == m_messageDict.end())
        return;
    auto time = MessageManager::longLongValue(message.time);
    for (auto cached = it->second.rbegin(); cached != it->second.rend(); ++cached) {
        if ((*cached)->messagefrom != 0 && MessageManager::longLongValue((*cached)->time) == time) {
            (*cached)->status = message.status;
            return;
        }
    }
}

// The store is updated first; then the first cached message for which takeFileState returns true
// ends the search.
void Zun_Application::updateMessageItemFile(const MessageItem& message)
{
    MessageManager::sharedInstance().updateReceivedFile(message);
    auto it = m_messageDict.find(uidKey(message.uid));
    if (it == m_messageDict.end())
        return;
    for (auto const& cached : it->second)
        if (ChatWireMessage::takeFileState(*cached, message))
            return;
}

// The count and the last time come from the store's summary, which then sets the time that
// sortMessageListByTime orders by. Only Raise with at least one unread calls
// setReceiveRemoteNot(true).
void Zun_Application::updateMessageUnReadNum(MessageObject& partner, UnreadFlag flag)
{
    auto summary = MessageManager::sharedInstance().summaryByUid(uidKey(partner.uid));
    partner.unReadMsgCount = summary.unread;
    if (summary.unread > 0 && flag == UnreadFlag::Raise)
        setReceiveRemoteNot(true);
    partner.time = std::move(summary.lastTime);
}

// Partners are found by numeric id, so an id that is not indexed recounts nobody.
void Zun_Application::updateMessageUnReadNumByUid(const std::string& uid, UnreadFlag flag)
{
    // A copy, since recounting may be observed by screens that change the list.
    for (auto const& partner : partnersWithId(MessageManager::longLongValue(uid)))
        updateMessageUnReadNum(*partner, flag);
}

// Read straight from the store; the caches are neither used nor filled.
std::vector<std::shared_ptr<MessageItem>> Zun_Application::readAllMessageByUid(const std::string& uid)
{
    return MessageManager::sharedInstance().readAllMessageByUid(uid);
}

std::vector<std::shared_ptr<MessageItem>> Zun_Application::readMessageListByUid(
    const std::string& uid, std::int64_t page)
{
    return MessageManager::sharedInstance().readMessagesByUid(uid, page);
}

// The notices stored under the user's id are appended after those already listed; entries that are
// not objects are skipped.
void Zun_Application::readRemoteNotification()
{
    if (!m_userid)
        return;
    auto stored = kit::UserDefaults::standard().objectForKey(*m_userid);
    if (!stored.is_array())
        return;
    for (auto& notice : stored)
        if (notice.is_object())
            m_systemMsgList.push_back(std::move(notice));
}

// Needs a signed-in user with a non-empty id. The whole list replaces what is stored under the id,
// and then "ReceivedRemoteNoti" is posted.
void Zun_Application::saveRemoteNotification()
{
    if (!isLogin() || !m_userid || m_userid->empty())
        return;
    setReceiveRemoteNot(true);
    kit::UserDefaults::standard().setObject(*m_userid, nlohmann::json(m_systemMsgList));
    kit::NotificationCenter::defaultCenter().post("ReceivedRemoteNoti");
}

// Deleting by vid first keeps one history row per vid; an item without a vid is inserted without a
// delete.
void Zun_Application::saveHistoryData(const HistoryObject& item)
{
    auto& history = HistoryManager::sharedInstance();
    if (item.vid)
        history.deleteHistoryObjectByVid(*item.vid);
    history.insertHistoryObject(item);
}

std::vector<std::shared_ptr<HistoryObject>> Zun_Application::readHistory()
{
    return HistoryManager::sharedInstance().readAllHistory();
}

// The record operations pass straight to the record store, with nothing cached here.
void Zun_Application::saveRecordData(const RecordObject& record)
{
    RecordManager::sharedInstance().insertRecordObject(record);
}

void Zun_Application::deleteRecordData(const RecordObject& record)
{
    RecordManager::sharedInstance().deleteRecordObject(record);
}

void Zun_Application::updateRecordData(const RecordObject& record)
{
    RecordManager::sharedInstance().updateRecordObject(record);
}

std::vector<std::shared_ptr<RecordObject>> Zun_Application::readRecords()
{
    return RecordManager::sharedInstance().readAllRecords();
}

}
