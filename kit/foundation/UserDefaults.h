#pragma once
// The user-defaults store: small values by key (bools, integers, reals, texts, dates as
// seconds since 1970, lists and maps), kept in Library/Preferences/defaults.json. Every
// change is written at once and atomically, so a crash leaves the old or the new file.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class UserDefaults {
public:
    [[nodiscard]] static UserDefaults& standard();

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setDate(const std::string& key, double secondsSince1970) { setDouble(key, secondsSince1970); }
    void setStringList(const std::string& key, const std::vector<std::string>& value);
    void setStringMap(const std::string& key, const std::map<std::string, std::string>& value);
    // Any JSON value: lists of maps and the like.
    void setObject(const std::string& key, const nlohmann::json& value);
    void removeObjectForKey(const std::string& key);

    [[nodiscard]] bool hasKey(const std::string& key) const;
    // A missing key or a value of another kind reads as false, 0 or none, as on the phone.
    [[nodiscard]] bool boolForKey(const std::string& key) const;
    [[nodiscard]] std::int64_t integerForKey(const std::string& key) const;
    [[nodiscard]] double doubleForKey(const std::string& key) const;
    [[nodiscard]] std::optional<std::string> stringForKey(const std::string& key) const;
    [[nodiscard]] std::optional<double> dateForKey(const std::string& key) const;
    [[nodiscard]] std::optional<std::vector<std::string>> stringListForKey(const std::string& key) const;
    [[nodiscard]] std::optional<std::map<std::string, std::string>> stringMapForKey(const std::string& key) const;
    // The JSON value under key; null when absent.
    [[nodiscard]] nlohmann::json objectForKey(const std::string& key) const;

    // Reads the file again (tests, after the home changed).
    void reload();

    ~UserDefaults();

private:
    UserDefaults();
    void load() const;
    void save();

    struct State;
    std::unique_ptr<State> m_state;
};

}
