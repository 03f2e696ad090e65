#pragma once
// Named process-wide notifications, in place of the phone's notification centre.
// Main thread only. An observer may remove itself or others while a notification is
// being delivered; a removed observer is not called afterwards.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* object = nullptr;
    UserInfo userInfo;

    // The user-info value under key as T, or none when absent or of another type.
    template<typename T> [[nodiscard]] const T* value(const std::string& key) const
    {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

using ObserverId = std::uint64_t;

class NotificationCenter {
public:
    [[nodiscard]] static NotificationCenter& defaultCenter();

    // Observes notifications of that name (every name when empty) from that object
    // (any object when null). The owner groups observations for removeObserver(owner).
    ObserverId addObserver(const void* owner, std::string name, std::function<void(const Notification&)> block,
        const void* object = nullptr);
    // The same, dropped as soon as the owner is gone.
    template<typename T>
    ObserverId addObserver(const std::shared_ptr<T>& owner, std::string name,
        std::function<void(T&, const Notification&)> block, const void* object = nullptr)
    {
        std::weak_ptr<T> weak = owner;
        return addObserver(
            owner.get(), std::move(name),
            [weak, block = std::move(block)](const Notification& note) {
                if (auto strong = weak.lock())
                    block(*strong, note);
            },
            object);
    }

    void removeObserver(ObserverId id);
    // Every observation of the owner, or only those of one name.
    void removeObserver(const void* owner, const std::string& name = {});

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, UserInfo userInfo = {});

    [[nodiscard]] std::size_t observerCount(const std::string& name) const;
    void reset();

private:
    struct Entry {
        ObserverId id;
        const void* owner;
        std::string name;
        const void* object;
        std::shared_ptr<std::function<void(const Notification&)>> block;
    };
    std::vector<Entry> m_entries;
    ObserverId m_nextId = 1;
};

}
