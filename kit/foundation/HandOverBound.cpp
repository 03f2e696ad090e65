/*
 * Tracks items and bytes handed between threads under one mutex. hold and shut return receipts
 * whose deleters call release or open. When that leaves room, waiters in waitForRoom wake and the
 * room handler runs. Limits below 1 are raised to 1.
 */
#include "kit/foundation/HandOverBound.h"

#include <algorithm>

namespace kit {

std::shared_ptr<HandOverBound> HandOverBound::create(std::size_t maxItems, std::size_t maxBytes)
{
    return std::shared_ptr<HandOverBound>(new HandOverBound(maxItems, maxBytes));
}

HandOverBound::HandOverBound(std::size_t maxItems, std::size_t maxBytes)
    : m_maxItems(std::max<std::size_t>(maxItems, 1))
    , m_maxBytes(std::max<std::size_t>(maxBytes, 1))
{
}

HandOverBound::Receipt HandOverBound::hold(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted without checking for room: the producer asked beforehand, so the bound may be
        // passed by this one item.
        ++m_items;
        m_bytes += bytes;
    }
    // The receipt keeps the bound alive, so that an item that outlives its producer (a
    // message still being stored after its connection ended) still gives its room back.
    auto self = shared_from_this();
    // The pointer is only a non-null token. The deleter captures `bytes`, so exactly that amount
    // is given back.
    return Receipt(static_cast<void*>(this), [self, bytes](void*) { self->release(bytes); });
}

HandOverBound::Receipt HandOverBound::shut()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_shut;
    }
    auto self = shared_from_this();
    return Receipt(static_cast<void*>(this), [self](void*) { self->open(); });
}

void HandOverBound::release(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // Checked before the decrement so that only a change from full to room notifies. With maxItems
    // 2 and 2 held, releasing one leaves 1 and wakes the producer.
    bool wasFull = !roomLocked();
    --m_items;
    m_bytes -= bytes;
    if (wasFull)
        roomLeftLocked();
}

void HandOverBound::open()
{
    std::lock_guard lock(m_mutex);
    --m_shut;
    roomLeftLocked();
}

// Tells the waiting producer, when what was just given back has left room.
void HandOverBound::roomLeftLocked()
{
    if (!roomLocked())
        return;
    m_room.notify_all();
    if (m_roomHandler)
        m_roomHandler();
}

bool HandOverBound::hasRoom() const
{
    std::lock_guard lock(m_mutex);
    return roomLocked();
}

bool HandOverBound::waitForRoom(const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return stop.load() || roomLocked(); });
    // Checked again after the wait, so a caller woken by its stop flag learns whether room came
    // anyway.
    return roomLocked();
}

void HandOverBound::wake()
{
    std::lock_guard lock(m_mutex);
    m_room.notify_all();
}

void HandOverBound::setRoomHandler(const void* owner, std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_roomHandler = std::move(handler);
    m_roomHandlerOwner = owner;
}

void HandOverBound::removeRoomHandler(const void* owner)
{
    std::lock_guard lock(m_mutex);
    if (m_roomHandlerOwner != owner)
        return;
    // Cleared under the lock that roomLeftLocked runs under, so no call of the handler is in
    // progress once this returns.
    m_roomHandler = nullptr;
    m_roomHandlerOwner = nullptr;
}

std::size_t HandOverBound::heldItems() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

std::size_t HandOverBound::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

}
