#pragma once
// The offline chat messages of a sign-in's answer on their way into the message store.
// The answer may hand over hundreds of megabytes of text, which the main thread must not
// spend seconds storing: the messages go to the store in batches of bounded size, in the
// answer's order, on a thread of their own, one batch at a time. Each stored batch comes
// back to the main thread, where the chat caches take its messages and the partners it
// reached, so that the conversation list and a chat opened meanwhile show what is stored,
// in order. The server keeps no copy of these messages, so a quit waits for them within its
// bound and then stops the storing between two batches, saying in the log what could not
// be kept.
//
// Each message follows the rules of a received message: it is unread and belongs to the
// partner it came with; a picture or voice is stored with its file still to come (status 1,
// its download noted in the store), or failed (2) when its file cannot be fetched; a
// message of a kind this client does not know is dropped, as on the channel.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class SharedFactory;
}

namespace zun {

class MessageItem;
class MessageObject;

class OfflineMessageStore : public std::enable_shared_from_this<OfflineMessageStore> {
public:
    // A received picture or voice whose file is still to be fetched: its stored message,
    // and the length its sender gave a voice (0 for none).
    struct File {
        std::shared_ptr<MessageItem> message;
        std::int32_t claimedSeconds = 0;
    };
    // How the storing ended.
    struct Outcome {
        // Every message went through the store (stored, or dropped by the rules), as
        // opposed to a storing that a quit stopped.
        bool whole = false;
        std::size_t stored = 0;
        // The stored messages whose files are to be fetched, in order.
        std::vector<File> files;
    };

    // A batch takes at most this much text, unless one message alone is longer, and at most
    // this many messages and partners: the database is held for one batch at a time, and the
    // main thread takes one batch's messages in one turn.
    static constexpr std::size_t kBatchBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kBatchItems = 256;

    // Begins storing the messages of the partners (each partner's msg, in the list's order)
    // for the account, which the caches take for as long as it stays signed in. done runs
    // once, on the main thread, after the last batch has come back, or within stop().
    // Main thread only, as is everything below.
    [[nodiscard]] static std::shared_ptr<OfflineMessageStore> start(
        std::vector<std::shared_ptr<MessageObject>> partners, std::optional<std::string> account,
        std::function<void(Outcome)> done);

    // Stops the storing: the batch on its way is waited for and taken as any other, nothing
    // more is stored, the log says what is not kept, and done runs before this returns.
    // Nothing happens once done has run.
    void stop();

    [[nodiscard]] bool isRunning() const { return static_cast<bool>(m_done); }

    OfflineMessageStore(const OfflineMessageStore&) = delete;
    OfflineMessageStore& operator=(const OfflineMessageStore&) = delete;

private:
    friend class kit::SharedFactory;

    // One batch as the store's thread made it: the messages stored, in order, those whose
    // files are to come, and the partners it reached (by their place in the list).
    struct Batch {
        std::vector<std::shared_ptr<MessageItem>> messages;
        std::vector<std::shared_ptr<MessageItem>> pending;
        std::vector<File> files;
        std::vector<std::size_t> partners;
        std::size_t unknownKinds = 0;
        bool last = false;
    };

    OfflineMessageStore() = default;
    // On the store's thread: the next batch from the cursor on, stored.
    void storeNextBatch();
    // Sends the next batch to the store's thread.
    void postNextBatch();
    // On the main thread: takes the batch that has come back, if any, into the caches.
    void takeStoredBatch();
    void apply(Batch& batch);
    void finish(bool whole);
    // Says in the log what of the answer a stopped storing did not keep.
    void logWhatIsLost() const;

    std::vector<std::shared_ptr<MessageObject>> m_partners;
    std::optional<std::string> m_account;
    std::function<void(Outcome)> m_done;
    // Where the next batch begins: a partner, and a message of its list. The store's thread
    // moves it while a batch is on its way, the main thread reads it only between batches.
    std::size_t m_partner = 0;
    std::size_t m_message = 0;
    // Set from the moment a batch is sent to the store's thread until it has been taken.
    bool m_onItsWay = false;
    std::atomic<bool> m_stopped = false;
    // The batch that came back and waits for the main thread.
    std::mutex m_mutex;
    std::optional<Batch> m_stored;
    Outcome m_outcome;
    std::size_t m_unknownKinds = 0;
    std::size_t m_total = 0;
};

}
