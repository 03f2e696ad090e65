#pragma once
// The message store: every chat message and conversation partner kept on the phone,
// separately for each account that signs in. Every row it writes carries the signed-in
// user's id, and every condition it reads or changes rows by includes it, so that two
// accounts on one phone never see each other's conversations.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zun {

class MessageItem;
class MessageObject;

class MessageManager {
public:
    static constexpr int kPageSize = 10;

    [[nodiscard]] static MessageManager& sharedInstance();
    // Ends the shared manager and what it keeps of the stored conversations; the next use
    // reads the store again as a new start does (each test has a home of its own).
    static void resetSharedInstanceForTesting();

    void insertMessageInfo(const MessageItem& item);
    // Stores many messages in their order, in one transaction for every 16 MiB of text.
    void insertMessageInfos(const std::vector<std::shared_ptr<MessageItem>>& items);
    // Stores received messages of the account, in their order and in one transaction, and
    // notes the downloads that the files of `pending` (some of them) wait for, as
    // insertPendingFiles does. Safe from any thread: the account is given, not read from
    // the state object, and no model is kept. A summary that the main thread reads
    // meanwhile counts the messages once, either in its rows or in the change noted here.
    // False when the messages could not be stored.
    bool storeReceivedMessages(const std::vector<std::shared_ptr<MessageItem>>& items,
        const std::vector<std::shared_ptr<MessageItem>>& pending, const std::optional<std::string>& account);
    // Writes status and read flag into the stored message of that partner, time and
    // direction; for a received message only the read flag, since its status tells the
    // state of its file, which only updateReceivedFile changes.
    void updateMessageInfo(const MessageItem& item);
    // Writes path, status and the measured width, height and duration of a received
    // picture or voice whose file was still coming (status 1) when it was stored: the
    // oldest such message of that partner, time and kind takes them, so that two files of
    // one second each complete their own row.
    void updateReceivedFile(const MessageItem& item);
    // Marks failed (status 2) every received message whose file was still coming and is
    // not to be downloaded again: made at start, when no download of an earlier run can
    // still end. Such a message keeps its row and shows that its file could not be had.
    void failUnfinishedFiles();
    // The downloads of offline files still to be made for the signed-in account (uid,
    // time, type, ext and url of each message), kept until each one has ended so that a
    // quit in between leaves them to be made at the next sign-in. The url is kept as the
    // message carried it (ReceivedFile::carriedAddress), since the next sign-in may find
    // another chat-media host in the settings.
    void insertPendingFiles(const std::vector<std::shared_ptr<MessageItem>>& items);
    void removePendingFile(const MessageItem& item);
    // Those of the signed-in account that an earlier run left unmade, oldest first, as
    // received messages whose file is coming (status 1), each with its url as it was kept:
    // once a run for each account, so that a second sign-in does not make again the
    // downloads that this run makes.
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> takePendingFilesOfEarlierRun();
    void deleteMessageByUid(const std::string& uid);
    // Page n (from 0) of a partner's messages counted from the newest, at most ten,
    // returned oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> readMessagesByUid(
        const std::string& uid, std::int64_t page);
    // Every message of a partner in the order they were stored.
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> readAllMessageByUid(const std::string& uid);

    // What the list of conversations shows of a partner: how many of its messages are
    // unread (isRead 1), and the time of the one stored last (none when it has none).
    struct Summary {
        std::int32_t unread = 0;
        std::optional<std::string> lastTime;
    };
    // Read from the stored messages once per partner and account, then kept up to date by
    // this store's own changes, so that storing a message does not read the conversation.
    [[nodiscard]] Summary summaryByUid(const std::string& uid);

    void insertMessageSenderInfo(const MessageObject& partner);
    // Stores many partners in one transaction, in their order.
    void insertMessageSenderInfos(const std::vector<std::shared_ptr<MessageObject>>& partners);
    // Stores those of the partners that the account has no row for yet (ids compared by
    // their value), in their order: partners whose messages were stored for an account that
    // was not signed in at the time, which the caches could not tell about.
    void insertMessageSenderInfosIfNew(
        const std::vector<std::shared_ptr<MessageObject>>& partners, const std::optional<std::string>& account);
    void deleteMessageSenderInfo(const MessageObject& partner);
    [[nodiscard]] std::vector<std::shared_ptr<MessageObject>> readAllMessageSender();

    // The 64-bit integer value of an id or a time text: the decimal number at its start,
    // 0 when there is none, saturated at 64 bits. Ids and times are compared by it.
    [[nodiscard]] static std::int64_t longLongValue(const std::optional<std::string>& text);

private:
    MessageManager();

    using SummaryKey = std::pair<std::string, std::string>;
    // The key of a partner's summary for the signed-in account; none when nobody is
    // signed in or the message has no partner, whose rows no summary counts.
    [[nodiscard]] static std::optional<SummaryKey> summaryKey(const std::optional<std::string>& uid);
    [[nodiscard]] static std::optional<SummaryKey> summaryKey(
        const std::optional<std::string>& uid, const std::optional<std::string>& account);
    // Brings the kept summary of the account up to date with a message just stored; a store
    // that failed forgets it, to be read again. Called with m_summariesMutex held.
    void noteStoredLocked(const MessageItem& item, const std::optional<std::string>& account, bool stored);
    // The rows of messages and of pending downloads for the account.
    bool insertMessagesOf(
        const std::vector<std::shared_ptr<MessageItem>>& items, const std::optional<std::string>& account);
    void insertPendingFilesOf(
        const std::vector<std::shared_ptr<MessageItem>>& items, const std::optional<std::string>& account);
    // Applies change to the kept summary of key when the change to the rows is known, and
    // forgets the summary otherwise.
    void adjustSummary(const std::optional<SummaryKey>& key, bool known, const std::function<void(Summary&)>& change);
    void adjustSummaryLocked(
        const std::optional<SummaryKey>& key, bool known, const std::function<void(Summary&)>& change);

    // Guards the summaries, and is held across reading a summary's rows and across storing
    // and noting a batch from another thread, so that no stored message is counted twice.
    std::mutex m_summariesMutex;
    std::map<SummaryKey, Summary> m_summaries;
    std::set<std::string> m_pendingTaken;
};

}
