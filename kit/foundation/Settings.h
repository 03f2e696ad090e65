#pragma once
// The client's settings: server addresses, application ids and keys, the channel. They
// come from $ZUN_HOME/settings.json, then from environment variables ZUN_<name> (the
// setting's name as written, e.g. ZUN_apiBaseURL), which win. Nothing is built in; an
// unset setting reads as the empty text. resources/settings.example.json lists them all.

#include <string>

namespace kit {

class Settings {
public:
    [[nodiscard]] static std::string string(const std::string& name);
    [[nodiscard]] static long long integer(const std::string& name, long long fallback = 0);
    // Overrides a setting for the running process (tests).
    static void set(const std::string& name, const std::string& value);
    // Forgets what was read, so that the next read looks at the file and environment again.
    static void reload();
};

}
