#pragma once
// The client's settings: server addresses, application ids and keys, the channel. They
// come from $ZUN_HOME/settings.json, then from environment variables ZUN_<name> (the
// setting's name as written, e.g. ZUN_apiBaseURL), which win. Nothing is built in; an
// unset setting reads as the empty text. resources/settings.example.json lists them all.

#include <cstdint>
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
    // A number that changes on every set and reload. The file and the environment are
    // read as the process starts and change no further, so a reader that reads often may
    // keep the values it read for as long as this number stays the same.
    [[nodiscard]] static std::uint64_t generation();
};

}
