// Setting values from the environment or the command line (the settings file has the
// defaults target): a number, a position or a server address of any text is read as a
// value or refused, never past its limits.

#include "kit/foundation/Settings.h"
#include "kit/services/LocationManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        ::setenv("ZUN_TEST", "1", 1);
        return true;
    }();
    (void)ready;
    std::string value(reinterpret_cast<const char*>(data), size);
    // The environment holds texts up to their first NUL.
    ::setenv("ZUN_requestDeadlineSeconds", value.c_str(), 1);
    (void)kit::Settings::integer("requestDeadlineSeconds", 120);
    ::unsetenv("ZUN_requestDeadlineSeconds");
    kit::Settings::set("downloadMaxBytes", value);
    (void)kit::Settings::integer("downloadMaxBytes", 1);
    kit::Settings::set("location", value);
    if (auto position = kit::StandardPositionSource::fromSetting();
        position && !(std::fabs(position->latitude) <= 90 && std::fabs(position->longitude) <= 180))
        std::abort();
    return 0;
}
