// Saved lists (the search histories) as found on disk after a crash or a hand edit: any
// file is read back as a list of UTF-8 texts or as none (kept aside when damaged), and is
// logged without throwing.

#include "Common/CustomTools.h"
#include "FuzzFiles.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        kit::Directories::setHome(fuzz::folder("saved_list"));
        std::filesystem::create_directories(kit::Directories::documents() / "dataList");
        return true;
    }();
    (void)ready;
    fuzz::write(kit::Directories::documents() / "dataList" / "gameVideoSearchHistoyList", data, size);
    auto list = zun::CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList");
    if (!list) {
        // A damaged list is kept aside by every run that reads one; the runs must not pile
        // them up.
        std::error_code ignored;
        for (const auto& entry :
            std::filesystem::directory_iterator(kit::Directories::documents() / "dataList", ignored))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
        return 0;
    }
    for (const auto& text : *list)
        if (!kit::isValidUtf8(text))
            std::abort();
    // What was read is saved again and reads back the same.
    if (!zun::CustomTools::saveDataList(*list, "gameVideoSearchHistoyList")
        || zun::CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList") != list)
        std::abort();
    return 0;
}
