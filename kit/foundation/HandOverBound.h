#pragma once
// The bound of a hand-over between threads: how many items, and how many bytes, one side
// may have handed on that the other side has not finished with yet. The producer counts
// each item as it hands it on and asks whether there is room before it reads or makes the
// next one; the item's receipt, which travels with it, gives the room back when the last
// copy of it goes, on whichever thread that is. A full bound makes the producer wait (a
// thread that may block waits in waitForRoom; one that may not, a network loop, stops
// reading and is called back through the room handler once there is room again), so that
// nothing is dropped and memory stays within the bound and one item past it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace kit {

class HandOverBound : public std::enable_shared_from_this<HandOverBound> {
public:
    using Receipt = std::shared_ptr<void>;

    [[nodiscard]] static std::shared_ptr<HandOverBound> create(std::size_t maxItems, std::size_t maxBytes);

    // Counts an item of `bytes` handed on; dropping the last copy of the receipt gives its
    // room back. Safe from any thread.
    [[nodiscard]] Receipt hold(std::size_t bytes);
    // Keeps the bound full, whatever it holds, until the last copy of the receipt goes: the
    // consumer's way to stop the producer while the consumer's own next step has no room.
    // Safe from any thread.
    [[nodiscard]] Receipt shut();
    // Whether the items held are below both bounds.
    [[nodiscard]] bool hasRoom() const;
    // Blocks until there is room, or until `stop` is set and wake() called; whether there
    // is room.
    bool waitForRoom(const std::atomic<bool>& stop);
    // Ends the waits of waitForRoom so that they look at their stop flags.
    void wake();
    // Called whenever a receipt goes while the bound is full and leaves room, on the thread
    // that dropped it and with the bound's lock held: it may only hand the news on (post to
    // the producer's loop, wake its transfer), never take or drop a receipt itself. One
    // producer at a time has a handler, under its own address as the owner.
    void setRoomHandler(const void* owner, std::function<void()> handler);
    // Removes the owner's handler, unless another owner's has replaced it; once this returns
    // the handler is not running and never runs again.
    void removeRoomHandler(const void* owner);

    [[nodiscard]] std::size_t heldItems() const;
    [[nodiscard]] std::size_t heldBytes() const;

private:
    HandOverBound(std::size_t maxItems, std::size_t maxBytes);
    void release(std::size_t bytes);
    void open();
    [[nodiscard]] bool roomLocked() const { return m_shut == 0 && m_items < m_maxItems && m_bytes < m_maxBytes; }
    void roomLeftLocked();

    const std::size_t m_maxItems;
    const std::size_t m_maxBytes;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::size_t m_items = 0;
    std::size_t m_bytes = 0;
    std::size_t m_shut = 0;
    std::function<void()> m_roomHandler;
    const void* m_roomHandlerOwner = nullptr;
};

}
