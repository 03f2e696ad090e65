// Saved lists (the search histories) as found on disk after a crash or a hand edit: any
// file is read back as a list of UTF-8 texts or as none, and is logged without throwing.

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
    if (!list)
        return 0;
    for (const auto& text : *list)
        if (!kit::isValidUtf8(text))
            std::abort();
    // What was read is saved again and reads back the same.
    if (!zun::CustomTools::saveDataList(*list, "gameVideoSearchHistoyList")
        || zun::CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList") != list)
        std::abort();
    return 0;
}
