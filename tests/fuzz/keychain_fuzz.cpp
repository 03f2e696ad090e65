// The keychain file as found on disk after a crash or a hand edit: reading it never fails
// the app, a damaged file is set aside, and the store keeps and returns a new secret.

#include "FuzzFiles.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        ::setenv("ZUN_KEYCHAIN", "file", 1);
        kit::Directories::setHome(fuzz::folder("keychain"));
        return true;
    }();
    (void)ready;
    auto file = kit::Directories::library() / "keychain.json";
    fuzz::write(file, data, size);
    (void)kit::Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno");
    (void)kit::Keychain::get("", "");
    (void)kit::Keychain::remove("com.tarlimo.zuno", "password");
    if (!kit::Keychain::set("com.tarlimo.zuno", "password", "p")
        || kit::Keychain::get("com.tarlimo.zuno", "password") != "p")
        std::abort();
    // A damaged file is kept aside by every run that reads one; the runs must not pile
    // them up.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(kit::Directories::library(), ignored))
        if (entry.path().filename().string().starts_with("keychain.json.damaged-"))
            std::filesystem::remove(entry.path(), ignored);
    return 0;
}
