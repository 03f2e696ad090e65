// Setting values from the environment or the command line (the settings file has the
// defaults target): a number, a position or a server address of any text is read as a
// value or refused, never past its limits.

#include "kit/foundation/Settings.h"
#include "kit/services/LocationManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The value of the one variable this target sets, as the environment would hold it; none
// while it is not set.
std::optional<std::string>& environmentValue()
{
    static std::optional<std::string> value;
    return value;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        ::setenv("ZUN_TEST", "1", 1);
        // Each run's value would stay in the C library's environment for good: the settings
        // read this one instead, which holds only the current run's value.
        kit::Settings::setEnvironment([](const std::string& variable) -> std::optional<std::string> {
            if (variable != "ZUN_requestDeadlineSeconds")
                return std::nullopt;
            return environmentValue();
        });
        return true;
    }();
    (void)ready;
    std::string value(reinterpret_cast<const char*>(data), size);
    // The environment holds texts up to their first NUL.
    environmentValue() = value.substr(0, value.find('\0'));
    (void)kit::Settings::integer("requestDeadlineSeconds", 120);
    environmentValue().reset();
    kit::Settings::set("downloadMaxBytes", value);
    (void)kit::Settings::integer("downloadMaxBytes", 1);
    kit::Settings::set("location", value);
    if (auto position = kit::StandardPositionSource::fromSetting();
        position && !(std::fabs(position->latitude) <= 90 && std::fabs(position->longitude) <= 180))
        std::abort();
    return 0;
}
