#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <nlohmann/json.hpp>

namespace kit {

struct UserDefaults::State {
    bool loaded = false;
    nlohmann::json values = nlohmann::json::object();
    // Set from a failed write until one succeeds: a home that stays read-only is logged once.
    bool writeFailing = false;
};

UserDefaults::UserDefaults()
    : m_state(std::make_unique<State>())
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static auto* defaults = new UserDefaults;
    return *defaults;
}

static std::filesystem::path defaultsPath()
{
    return Directories::preferences() / "defaults.json";
}

// The defaults hold flags, ids, a few texts and short lists of notices.
constexpr std::uint64_t kDefaultsMaxBytes = 4 << 20;

void UserDefaults::load() const
{
    if (m_state->loaded)
        return;
    m_state->loaded = true;
    m_state->values = nlohmann::json::object();
    auto file = readHomeFile(defaultsPath(), kDefaultsMaxBytes);
    if (!file.isRead())
        return;
    auto json = parseRepairedJson(file.bytes);
    if (json.is_object())
        m_state->values = std::move(json);
    else
        // A damaged file (also one nesting deeper than any value we keep) is kept aside,
        // not overwritten by the next change, so that the settings in it can still be read
        // out; the defaults start empty.
        setDamagedFileAside(defaultsPath());
}

void UserDefaults::reload()
{
    m_state->loaded = false;
    load();
}

void UserDefaults::save()
{
    // Every change writes the whole file, so the next write that works stores what failed
    // before; until then the values live on in memory.
    // A file past the bound would be set aside at the next start, so such a change is not
    // written either.
    std::string text = m_state->values.dump();
    bool written = text.size() <= kDefaultsMaxBytes && writeHomeFile(defaultsPath(), text);
    if (!written && !m_state->writeFailing)
        log("user defaults: could not write ", defaultsPath().string(),
            text.size() > kDefaultsMaxBytes ? " (larger than its bound)" : "",
            "; changes are kept in memory until a write succeeds");
    m_state->writeFailing = !written;
}

void UserDefaults::setObject(const std::string& key, const nlohmann::json& value)
{
    load();
    // The file holds JSON, which has only UTF-8 texts: bytes that are not UTF-8 in a key or
    // a text are repaired (each bad byte becomes U+FFFD) before the value is kept, so that
    // what is in memory is what the file gets, and one bad text never stops every later
    // save.
    if (!isValidUtf8(key)) {
        setObject(repairedUtf8(key), value);
        return;
    }
    m_state->values[key] = nlohmann::json::parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    save();
}

void UserDefaults::setBool(const std::string& key, bool value)
{
    setObject(key, value);
}
void UserDefaults::setInteger(const std::string& key, std::int64_t value)
{
    setObject(key, value);
}
void UserDefaults::setDouble(const std::string& key, double value)
{
    setObject(key, value);
}
void UserDefaults::setString(const std::string& key, const std::string& value)
{
    setObject(key, value);
}
void UserDefaults::setStringList(const std::string& key, const std::vector<std::string>& value)
{
    setObject(key, value);
}
void UserDefaults::setStringMap(const std::string& key, const std::map<std::string, std::string>& value)
{
    setObject(key, value);
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    load();
    if (m_state->values.erase(key))
        save();
}

bool UserDefaults::hasKey(const std::string& key) const
{
    load();
    return m_state->values.contains(key);
}

nlohmann::json UserDefaults::objectForKey(const std::string& key) const
{
    load();
    auto it = m_state->values.find(key);
    return it == m_state->values.end() ? nlohmann::json() : *it;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string()) {
        auto s = v.get<std::string>();
        return s == "1" || s == "YES" || s == "yes" || s == "true";
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    // The lenient number rule: a number (also one beyond 64 bits), a boolean or a text that
    // starts with a number; anything else is 0.
    return jsonInteger(v);
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    if (v.is_number())
        return v.get<double>();
    if (v.is_string())
        return std::strtod(v.get<std::string>().c_str(), nullptr);
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (v.is_number())
        return v.dump();
    return std::nullopt;
}

std::optional<double> UserDefaults::dateForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    if (v.is_number())
        return v.get<double>();
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringListForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    if (!v.is_array())
        return std::nullopt;
    std::vector<std::string> list;
    for (auto& item : v) {
        if (!item.is_string())
            return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

std::optional<std::map<std::string, std::string>> UserDefaults::stringMapForKey(const std::string& key) const
{
    auto v = objectForKey(key);
    if (!v.is_object())
        return std::nullopt;
    std::map<std::string, std::string> map;
    for (auto& [k, item] : v.items()) {
        if (item.is_string())
            map[k] = item.get<std::string>();
        else
            map[k] = item.dump();
    }
    return map;
}

}
