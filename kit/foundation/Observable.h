#pragma once
// An observed property: observers are called synchronously inside the setter with the old
// and the new value, on every set, also when the value did not change.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

template<typename T> class Observable {
public:
    using Observer = std::function<void(const T& oldValue, const T& newValue)>;

    Observable() = default;
    explicit Observable(T value)
        : m_value(std::move(value))
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    void set(T value)
    {
        T old = std::move(m_value);
        m_value = std::move(value);
        // Observers may remove themselves or others while being called.
        std::vector<std::uint64_t> ids;
        for (auto const& e : m_observers)
            ids.push_back(e.id);
        for (auto id : ids) {
            auto it = std::find_if(m_observers.begin(), m_observers.end(), [&](const Entry& e) { return e.id == id; });
            if (it == m_observers.end())
                continue;
            if (it->hasOwner && it->owner.expired()) {
                m_observers.erase(it);
                continue;
            }
            auto fn = it->fn;
            fn(old, m_value);
        }
    }
    Observable& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    std::uint64_t observe(Observer fn)
    {
        m_observers.push_back(Entry { m_nextId, std::move(fn), {}, false });
        return m_nextId++;
    }
    // Observation that ends by itself once the owner is gone.
    std::uint64_t observe(std::weak_ptr<const void> owner, Observer fn)
    {
        m_observers.push_back(Entry { m_nextId, std::move(fn), std::move(owner), true });
        return m_nextId++;
    }
    void removeObserver(std::uint64_t id)
    {
        std::erase_if(m_observers, [&](const Entry& e) { return e.id == id; });
    }
    [[nodiscard]] std::size_t observerCount() const { return m_observers.size(); }

private:
    struct Entry {
        std::uint64_t id;
        Observer fn;
        std::weak_ptr<const void> owner;
        bool hasOwner;
    };
    T m_value {};
    std::vector<Entry> m_observers;
    std::uint64_t m_nextId = 1;
};

}
