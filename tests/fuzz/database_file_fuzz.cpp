// The database file as found on disk after a crash, a cut copy or a hand edit: opening it,
// setting it aside with its readable rows carried into a fresh one, and making its tables
// ends in a database that answers queries and takes changes, never in a crash or a hang.

#include "Common/CustomTools.h"
#include "Common/SQLManager/DBManager.h"
#include "FuzzFiles.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

// The manager marks its file as kept out of backups and tells the person once when nothing
// can be stored; neither is the business of reading a file, and both would pull the picture
// cache and the screens into this target.
bool zun::CustomTools::addSkipBackupAttributeToItemAtURL(const std::filesystem::path&)
{
    return true;
}

void zun::CustomTools::showTipViewWithText(const std::string&)
{
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        kit::Directories::setHome(fuzz::folder("database_file"));
        std::filesystem::create_directories(kit::Directories::documents());
        return true;
    }();
    (void)ready;
    auto folder = kit::Directories::documents();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove(entry.path(), ignored);
    auto path = folder / "Zun.db";
    fuzz::write(path, data, size);
    {
        zun::DBManager db(path);
        // What the chat, the history and the recordings ask of the file at start.
        (void)db.executeSqlWithResult(
            "select * from MesgTab where userid = ? and uid = ? order by time desc limit 10", { "1", "2" });
        (void)db.executeSqlWithResult("select * from MesgeSenderTab where userid = ?", { "1" });
        (void)db.executeSqlWithResult("select * from HistoryTab order by rowid");
        (void)db.executeSqlWithResult("select * from RecordTab order by rowid");
        (void)db.insertData(
            nlohmann::json { { "uid", "2" }, { "message", "m" }, { "time", "1418000000" }, { "userid", "1" } },
            "MesgTab");
        (void)db.insertData(nlohmann::json { { "vid", "1" }, { "title", "t" } }, "HistoryTab");
        (void)db.updateWithSql("update MesgTab set isRead = ? where uid = ?", { "1", "2" });
        (void)db.executeSqlWithResult("select count(*) from MesgTab");
    }
    // What a file that could not be written posted for the main thread (the toast, the retry
    // timer) is dropped, so that the runs do not pile it up.
    kit::RunLoop::main().reset();
    return 0;
}
