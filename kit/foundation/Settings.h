#pragma once
// The client's settings: server addresses, application ids and keys, the channel. They
// come from $ZUN_HOME/settings.json, then from environment variables ZUN_<name> (the
// setting's name as written, e.g. ZUN_apiBaseURL), which win. Nothing is built in; an
// unset setting reads as the empty text. resources/settings.example.json lists them all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kit {

class Settings {
public:
    [[nodiscard]] static std::string string(const std::string& name);
    [[nodiscard]] static long long integer(const std::string& name, long long fallback = 0);
    // Overrides a setting for the running process (tests).
    static void set(const std::string& name, const std::string& value);
    // Where the variables ZUN_<name> are looked up: the process's environment, or, for a
    // program that tries many values (a fuzz target), one of its own. The C library keeps
    // every value setenv was ever given, so such a program could not use the real one
    // without growing by each value it tried. An empty one stands for the process's.
    using Environment = std::function<std::optional<std::string>(const std::string& variable)>;
    static void setEnvironment(Environment environment);
    // Forgets what was read, so that the next read looks at the file and environment again.
    static void reload();
    // A number that changes on every set and reload. The file and the environment are
    // read as the process starts and change no further, so a reader that reads often may
    // keep the values it read for as long as this number stays the same.
    [[nodiscard]] static std::uint64_t generation();
};

}
