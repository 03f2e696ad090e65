// The defaults and settings files as found on disk after a crash, an older version or a
// hand edit: reading them never fails the app, and a later save still works.

#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& home()
{
    static const std::filesystem::path path = [] {
        auto made = std::filesystem::temp_directory_path() / ("zun-fuzz-defaults-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        kit::Directories::setHome(made);
        ::setenv("ZUN_HOME", made.c_str(), 1);
        return made;
    }();
    return path;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)home();
    if (!kit::writeFileAtomically(kit::Directories::preferences() / "defaults.json", text)
        || !kit::writeFileAtomically(home() / "settings.json", text))
        return 0;
    auto& defaults = kit::UserDefaults::standard();
    defaults.reload();
    // A damaged file is kept aside by every run that reads one; the runs must not pile
    // them up.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(kit::Directories::preferences(), ignored))
        if (entry.path().filename().string().starts_with("defaults.json.damaged-"))
            std::filesystem::remove(entry.path(), ignored);
    for (const char* key : { "uid", "e", "n", "list", "map", "" }) {
        (void)defaults.boolForKey(key);
        (void)defaults.integerForKey(key);
        (void)defaults.doubleForKey(key);
        (void)defaults.stringForKey(key);
        (void)defaults.stringListForKey(key);
        (void)defaults.stringMapForKey(key);
    }
    defaults.setString("uid", text);
    defaults.setInteger("n", static_cast<std::int64_t>(size));
    kit::Settings::reload();
    (void)kit::Settings::string("apiBaseURL");
    (void)kit::Settings::integer("requestDeadlineSeconds", 120);
    return 0;
}
