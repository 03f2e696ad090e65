#include "kit/foundation/Settings.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/Log.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace kit {

namespace {

struct Store {
    std::mutex mutex;
    std::optional<std::map<std::string, std::string>> file;
    std::map<std::string, std::string> overrides;
    Settings::Environment environment;
};

Store& store()
{
    static auto* s = new Store;
    return *s;
}

std::atomic<std::uint64_t> g_generation { 1 };

// The settings are a few tens of addresses, ids and keys.
constexpr std::uint64_t kSettingsMaxBytes = 1 << 20;

std::map<std::string, std::string> loadFile()
{
    std::map<std::string, std::string> values;
    const auto path = Directories::home() / "settings.json";
    auto file = readHomeFile(path, kSettingsMaxBytes);
    if (!file.isRead())
        return values;
    // A file that nests deeper than any setting needs is as damaged as one that does not
    // parse: its values are not read, and the client starts with none of them. A text that
    // is not UTF-8 reads with U+FFFD in place of what cannot be read, as everywhere else.
    auto json = parseRepairedJson(file.bytes);
    if (!json.is_object()) {
        log("settings: ", path.string(), " is damaged (not a JSON object of at most ", kJsonMaxDepth,
            " levels); starting without it");
        return values;
    }
    for (auto& [key, value] : json.items()) {
        if (value.is_string())
            values[key] = value.get<std::string>();
        else if (!value.is_null())
            values[key] = value.dump();
    }
    return values;
}

}

std::string Settings::string(const std::string& name)
{
    auto& s = store();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(name); it != s.overrides.end())
        return it->second;
    const std::string variable = "ZUN_" + name;
    if (s.environment) {
        if (auto value = s.environment(variable))
            return *value;
    } else if (const char* env = std::getenv(variable.c_str())) {
        return env;
    }
    if (!s.file)
        s.file = loadFile();
    if (auto it = s.file->find(name); it != s.file->end())
        return it->second;
    return {};
}

long long Settings::integer(const std::string& name, long long fallback)
{
    auto text = string(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : value;
}

void Settings::set(const std::string& name, const std::string& value)
{
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.overrides[name] = value;
    g_generation.fetch_add(1, std::memory_order_release);
}

void Settings::setEnvironment(Environment environment)
{
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.environment = std::move(environment);
    g_generation.fetch_add(1, std::memory_order_release);
}

void Settings::reload()
{
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.file.reset();
    s.overrides.clear();
    g_generation.fetch_add(1, std::memory_order_release);
}

std::uint64_t Settings::generation()
{
    return g_generation.load(std::memory_order_acquire);
}
}
