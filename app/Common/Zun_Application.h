#pragma once
// The process-wide state object: who is signed in, the seven user settings, the flags and
// counters that screens observe, the push token and launch payload, the chat caches kept
// in step with the message store (the conversation partners and the ten newest messages
// of each), the signed-in user's system notices, the watch history and recordings, and
// the one image picker that every screen shares. It stands on the local stores alone:
// signing in and out is the login manager's, which tells the channel.
// Main thread only.

#include "kit/foundation/Observable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {
class ImagePickerController;
}

namespace zun {

class HistoryObject;
class MessageItem;
class MessageObject;
class RecordObject;
class UserBody;

// One system notice: a map with "vid", "uid", "did", "nickname", "userface", "title",
// "time" and "text"; absent keys stay absent.
using SystemNoticeItem = nlohmann::json;

class Zun_Application {
public:
    using MessageList = std::vector<std::shared_ptr<MessageObject>>;
    using MessageDict = std::map<std::string, std::vector<std::shared_ptr<MessageItem>>>;

    // The number of newest messages cached per partner.
    static constexpr std::size_t kCachedMessagesPerPartner = 10;

    // Whether a recount that finds unread messages raises receiveRemoteNot. A message
    // that the open chat with its sender shows at once is stored with Keep, so that it
    // lights no red dot; the chat marks it read when it draws it.
    enum class UnreadFlag { Raise, Keep };

    [[nodiscard]] static Zun_Application& sharedApplication();
    // Drops the shared object so that the next use makes a new one, as a new start of the
    // app would (tests only: references taken before become invalid).
    static void resetSharedApplicationForTesting();

    ~Zun_Application();
    Zun_Application(const Zun_Application&) = delete;
    Zun_Application& operator=(const Zun_Application&) = delete;

    // The seven settings; each setter stores the value in the user defaults at once.
    [[nodiscard]] bool messagePush() const { return m_messagePush; }
    void setMessagePush(bool value);
    [[nodiscard]] bool followPush() const { return m_followPush; }
    void setFollowPush(bool value);
    [[nodiscard]] bool dynamicPush() const { return m_dynamicPush; }
    void setDynamicPush(bool value);
    [[nodiscard]] bool commentPush() const { return m_commentPush; }
    void setCommentPush(bool value);
    [[nodiscard]] bool sendflowerPush() const { return m_sendflowerPush; }
    void setSendflowerPush(bool value);
    [[nodiscard]] bool usePushUnWifi() const { return m_usePushUnWifi; }
    void setUsePushUnWifi(bool value);
    [[nodiscard]] bool video_HD() const { return m_video_HD; }
    void setVideo_HD(bool value);

    [[nodiscard]] bool autoEnterMyRecords() const { return m_autoEnterMyRecords; }
    void setAutoEnterMyRecords(bool value) { m_autoEnterMyRecords = value; }

    // Observed fields: every set is announced to their observers with the old and the
    // new value, also when the value does not change.
    [[nodiscard]] bool isLogin() const { return m_isLogin.get(); }
    void setIsLogin(bool value) { m_isLogin.set(value); }
    [[nodiscard]] kit::Observable<bool>& isLoginObservable() { return m_isLogin; }
    [[nodiscard]] bool receiveRemoteNot() const { return m_receiveRemoteNot.get(); }
    void setReceiveRemoteNot(bool value) { m_receiveRemoteNot.set(value); }
    [[nodiscard]] kit::Observable<bool>& receiveRemoteNotObservable() { return m_receiveRemoteNot; }
    [[nodiscard]] std::uint32_t myGamesCount() const { return m_myGamesCount.get(); }
    void setMyGamesCount(std::uint32_t value) { m_myGamesCount.set(value); }
    [[nodiscard]] kit::Observable<std::uint32_t>& myGamesCountObservable() { return m_myGamesCount; }

    // The push payload the app was launched with (null when none).
    [[nodiscard]] const nlohmann::json& remoteNotificationInfo() const { return *m_remoteNotificationInfo; }
    void setRemoteNotificationInfo(const nlohmann::json& value);

    [[nodiscard]] const std::shared_ptr<UserBody>& userbody() const { return m_userbody; }
    void setUserbody(std::shared_ptr<UserBody> value) { m_userbody = std::move(value); }
    [[nodiscard]] const std::optional<std::string>& deviceToken() const { return m_deviceToken; }
    void setDeviceToken(std::optional<std::string> value) { m_deviceToken = std::move(value); }
    [[nodiscard]] const std::optional<std::string>& userid() const { return m_userid; }
    void setUserid(std::optional<std::string> value) { m_userid = std::move(value); }
    [[nodiscard]] const std::optional<std::string>& nickname() const { return m_nickname; }
    void setNickname(std::optional<std::string> value) { m_nickname = std::move(value); }
    // One picker for the whole app, made with editing allowed. Each screen that uses it
    // sets its source, media types, video quality and delegate before presenting it, as
    // the settings of the screen that used it before stay on it.
    [[nodiscard]] const std::shared_ptr<kit::ImagePickerController>& imagePicker() const { return m_imagePicker; }
    void setImagePicker(std::shared_ptr<kit::ImagePickerController> value) { m_imagePicker = std::move(value); }

    // The caches are read here and changed only through the operations below, so that
    // the message store, the stored notices and the observed fields follow every change.
    [[nodiscard]] const std::vector<SystemNoticeItem>& systemMsgList() const { return m_systemMsgList; }
    [[nodiscard]] const MessageList& messageList() const { return m_messageList; }
    [[nodiscard]] const MessageDict& messageDict() const { return m_messageDict; }
    // How many partners the look-ups of partners by id have visited since the program
    // started: tests use it to see that storing a message looks at its partner, not at
    // the whole list.
    [[nodiscard]] std::uint64_t partnersVisited() const { return m_partnersVisited; }

    // Puts a notice first in the list of system notices; saveRemoteNotification keeps it.
    void insertSystemNotice(SystemNoticeItem notice);
    // Removes the notice at that place of the list (nothing outside it), or every notice;
    // saveRemoteNotification keeps the change.
    void removeSystemNoticeAtIndex(std::size_t index);
    void removeAllSystemNotices();
    // Empties the partners, the cached messages and the notices; the message store and
    // the stored notices stay for the next sign-in.
    void clearCaches();
    // The store's half of signing out: empties the caches, forgets the user, then turns
    // receiveRemoteNot and isLogin off in that order, so that observers of isLogin find
    // everything already gone. The login manager's exitLogin runs the whole sign-out.
    void forgetSignedInUser();

    // Chat caches over the message store.
    void writeMessageToMemory();
    // Adds a partner unless one with the same id is cached; a new one is announced with
    // "getUserPhoto" (object: the partner; user info "partner": its shared pointer), and
    // stored only after that.
    void insertMessageObject(const std::shared_ptr<MessageObject>& partner, UnreadFlag flag = UnreadFlag::Raise);
    // Adds the partners as insertMessageObject adds each in their order (the list then
    // begins with the last new one), storing them in one transaction.
    void insertMessageObjects(
        const std::vector<std::shared_ptr<MessageObject>>& partners, UnreadFlag flag = UnreadFlag::Raise);
    void updateMessageObject(const MessageObject& partner);
    void deleteMessageObject(const std::shared_ptr<MessageObject>& partner);
    // Reorders the partners in place, newest conversation first: one goes before another
    // only when its time is strictly greater, so equal times keep their order. Every screen
    // that reads the list then sees the order the conversation list shows.
    void sortMessageListByTime();
    void insertMessageItem(const std::shared_ptr<MessageItem>& message, UnreadFlag flag = UnreadFlag::Raise);
    // Stores many messages as insertMessageItem stores each, in few transactions, and
    // counts each partner once after all are stored.
    void insertMessageItems(
        const std::vector<std::shared_ptr<MessageItem>>& messages, UnreadFlag flag = UnreadFlag::Raise);
    // What insertMessageItems does besides storing, for messages that another thread has
    // just stored in this order: each goes among the newest of its partner, and each
    // partner is counted once after them.
    void cacheStoredMessageItems(
        const std::vector<std::shared_ptr<MessageItem>>& messages, UnreadFlag flag = UnreadFlag::Raise);
    void updateMessageItemReadStatus(const MessageItem& message);
    void updateMessageItemSendStatus(const MessageItem& message);
    // The end of the download of a received picture's or voice's file: its path and
    // status (0 kept, 2 failed) go into the store and into the cached copy of the message
    // that still waits for it.
    void updateMessageItemFile(const MessageItem& message);
    void updateMessageUnReadNum(MessageObject& partner, UnreadFlag flag = UnreadFlag::Raise);
    void updateMessageUnReadNumByUid(const std::string& uid, UnreadFlag flag = UnreadFlag::Raise);
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> readAllMessageByUid(const std::string& uid);
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> readMessageListByUid(
        const std::string& uid, std::int64_t page);

    // System notices of the signed-in user, kept in the user defaults under the user id.
    void readRemoteNotification();
    void saveRemoteNotification();

    // Watch history (one entry per video, the latest viewing last) and local recordings.
    void saveHistoryData(const HistoryObject& item);
    [[nodiscard]] std::vector<std::shared_ptr<HistoryObject>> readHistory();
    void saveRecordData(const RecordObject& record);
    void deleteRecordData(const RecordObject& record);
    void updateRecordData(const RecordObject& record);
    [[nodiscard]] std::vector<std::shared_ptr<RecordObject>> readRecords();

private:
    Zun_Application();
    void loadSettings();
    void storeSetting(const char* key, bool& field, bool value);
    // Keeps a stored message among the newest of its partner held in memory.
    void cacheMessage(const std::shared_ptr<MessageItem>& message);
    // The partners of the list whose id has this value, in the order they were added.
    [[nodiscard]] std::vector<std::shared_ptr<MessageObject>> partnersWithId(std::int64_t id);
    // Announces a partner new to the list and counts its messages: what adding one does
    // besides storing it and putting it in the list; the partner is then in the index.
    void welcomePartner(const std::shared_ptr<MessageObject>& partner, UnreadFlag flag);

    bool m_messagePush = true;
    bool m_followPush = true;
    bool m_dynamicPush = true;
    bool m_commentPush = true;
    bool m_sendflowerPush = true;
    bool m_usePushUnWifi = true;
    bool m_video_HD = true;
    bool m_autoEnterMyRecords = false;
    kit::Observable<bool> m_isLogin { false };
    kit::Observable<bool> m_receiveRemoteNot { false };
    std::unique_ptr<nlohmann::json> m_remoteNotificationInfo;
    std::shared_ptr<UserBody> m_userbody;
    std::optional<std::string> m_deviceToken;
    std::optional<std::string> m_userid;
    std::optional<std::string> m_nickname;
    std::shared_ptr<kit::ImagePickerController> m_imagePicker;
    kit::Observable<std::uint32_t> m_myGamesCount { 0 };
    std::vector<SystemNoticeItem> m_systemMsgList;
    MessageList m_messageList;
    MessageDict m_messageDict;
    // The partners of m_messageList by the value of their id, so that a message finds its
    // partner without walking the list; changed wherever the list gains or loses one.
    std::unordered_map<std::int64_t, MessageList> m_partnersById;
    std::uint64_t m_partnersVisited = 0;
};

}
