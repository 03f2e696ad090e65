#pragma once
// The message store: every chat message and conversation partner kept on the phone,
// separately for each account that signs in. Every row it writes carries the signed-in
// user's id, and every condition it reads or changes rows by includes it, so that two
// accounts on one phone never see each other's conversations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class MessageItem;
class MessageObject;

class MessageManager {
public:
    static constexpr int kPageSize = 10;

    [[nodiscard]] static MessageManager& sharedInstance();

    void insertMessageInfo(const MessageItem& item);
    // Writes status and read flag into the stored message of that partner, time and
    // direction; for a received message only the read flag, since its status tells the
    // state of its file, which only updateReceivedFile changes.
    void updateMessageInfo(const MessageItem& item);
    // Writes path and status of a received picture or voice whose file was still coming
    // (status 1) when it was stored: the oldest such message of that partner, time and
    // kind takes them, so that two files of one second each complete their own row.
    void updateReceivedFile(const MessageItem& item);
    // Marks failed (status 2) every received message whose file was still coming: made
    // at start, when no download of an earlier run can still end. Such a message keeps
    // its row and shows that its file could not be had.
    void failUnfinishedFiles();
    void deleteMessageByUid(const std::string& uid);
    // Page n (from 0) of a partner's messages counted from the newest, at most ten,
    // returned oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> readMessagesByUid(
        const std::string& uid, std::int64_t page);
    // Every message of a partner in the order they were stored.
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>> readAllMessageByUid(const std::string& uid);

    void insertMessageSenderInfo(const MessageObject& partner);
    void deleteMessageSenderInfo(const MessageObject& partner);
    [[nodiscard]] std::vector<std::shared_ptr<MessageObject>> readAllMessageSender();

    // The 64-bit integer value of an id or a time text: the decimal number at its start,
    // 0 when there is none, saturated at 64 bits. Ids and times are compared by it.
    [[nodiscard]] static std::int64_t longLongValue(const std::optional<std::string>& text);

private:
    MessageManager();
};

}
