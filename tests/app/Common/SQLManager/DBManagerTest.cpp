// The database file: its four tables on a new file and after a cut-short first start,
// the generic operations with bound values, and their failures.

#include "Common/SQLManager/DBManager.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>
#include <sys/xattr.h>
#include <thread>

namespace zun {
namespace {

using nlohmann::json;

class DBManagerTest : public test::Fixture {
protected:
    std::vector<std::pair<std::string, std::string>> schema(DBManager& db)
    {
        std::vector<std::pair<std::string, std::string>> tables;
        for (auto& row :
            db.executeSqlWithResult("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))
            tables.emplace_back(row["name"], row["sql"]);
        return tables;
    }
};

TEST_F(DBManagerTest, NewFileGetsExactlyTheFourTables)
{
    auto& db = DBManager::sharedInstance();
    EXPECT_EQ(db.path(), kit::Directories::documents() / "Zun.db");
    EXPECT_EQ(schema(db), DBManager::tableDefinitions());
    EXPECT_TRUE(std::filesystem::exists(db.path()));
    // The file is kept out of backups.
    char mark[4] = {};
    EXPECT_EQ(::getxattr(db.path().c_str(), "user.zun.excludedFromBackup", mark, sizeof mark), 1);
    EXPECT_EQ(DBManager::tableDefinitions()[0].second,
        "CREATE TABLE MesgTab (uid VARCHAR, message VARCHAR, path VARCHAR, type VARCHAR, time VARCHAR, messagefrom "
        "VARCHAR, status VARCHAR, duration VARCHAR, width VARCHAR, height VARCHAR, isRead VARCHAR, userid "
        "VARCHAR)");
    EXPECT_EQ(DBManager::tableDefinitions()[3].second,
        "CREATE TABLE RecordTab (title VARCHAR, path VARCHAR, thumbUrl VARCHAR, duration VARCHAR, length Long, "
        "time "
        "VARCHAR, status VARCHAR, orientation VARCHAR)");
}

TEST_F(DBManagerTest, MakingTheManagerCreatesTheFileWithItsTables)
{
    auto path = home() / "Made.db";
    DBManager db(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    SQLite::Database raw(path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(raw, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    std::vector<std::string> names;
    while (query.executeStep())
        names.push_back(query.getColumn(0).getString());
    EXPECT_EQ(names, (std::vector<std::string> { "MesgTab", "MesgeSenderTab", "HistoryTab", "RecordTab" }));
}

TEST_F(DBManagerTest, FileLeftWithoutTablesGetsTheMissingOnesAndKeepsItsRows)
{
    auto path = home() / "Zun.db";
    {
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(DBManager::tableDefinitions()[0].second);
        raw.exec("INSERT INTO MesgTab (uid, message) VALUES ('7', 'kept')");
    }
    DBManager db(path);
    EXPECT_EQ(schema(db), DBManager::tableDefinitions());
    EXPECT_TRUE(db.insertData(json { { "vid", "1" } }, "HistoryTab"));
    auto rows = db.executeSqlWithResult("select message from MesgTab");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["message"], "kept");

    // A later start finds everything in place and changes nothing.
    DBManager again(path);
    EXPECT_EQ(schema(again), DBManager::tableDefinitions());
    EXPECT_EQ(again.executeSqlWithResult("select * from HistoryTab").size(), 1u);
}

TEST_F(DBManagerTest, InsertsBindEveryValueAndReportEachFailure)
{
    auto& db = DBManager::sharedInstance();
    const std::string tricky = "it's \"x\"); DROP TABLE RecordTab; --";
    EXPECT_TRUE(db.insertData(json { { "title", tricky }, { "duration", double(12.3f) }, { "length", 5'000'000'000LL },
                                  { "time", "1400000000" }, { "status", 2 }, { "path", nullptr } },
        "RecordTab"));
    auto rows = db.executeSqlWithResult("select * from RecordTab where time = ?", { "1400000000" });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], tricky);
    // The VARCHAR columns keep numbers as text, the "Long" column as a 64-bit number.
    EXPECT_EQ(rows[0]["duration"], "12.3000001907349");
    EXPECT_EQ(rows[0]["status"], "2");
    EXPECT_EQ(rows[0]["length"], 5'000'000'000LL);
    EXPECT_TRUE(rows[0]["path"].is_null());
    EXPECT_TRUE(rows[0]["orientation"].is_null());

    struct Case {
        const char* name;
        json data;
        std::string table;
        bool result;
        std::size_t rowsAdded;
    } cases[] = {
        { "unknown column", json { { "nope", 1 } }, "HistoryTab", false, 0 },
        { "unknown table", json { { "vid", "1" } }, "NoTab", false, 0 },
        { "table name with SQL", json { { "vid", "1" } }, "HistoryTab (vid) values ('x'); --", false, 0 },
        { "column name with SQL", json { { "vid) values ('x'); --", "1" } }, "HistoryTab", false, 0 },
        { "empty map", json::object(), "HistoryTab", false, 0 },
        { "empty list", json::array(), "HistoryTab", true, 0 },
        { "list, all good", json::array({ { { "vid", "1" } }, { { "vid", "2" } } }), "HistoryTab", true, 2 },
        { "list with one bad row", json::array({ { { "vid", "3" } }, { { "nope", "x" } }, { { "vid", "4" } } }),
            "HistoryTab", false, 2 },
        { "list value that is a list", json::array({ { { "vid", json::array() } }, { { "vid", "5" } } }), "HistoryTab",
            false, 1 },
    };
    for (auto& c : cases) {
        auto before = db.executeSqlWithResult("select * from HistoryTab").size();
        EXPECT_EQ(db.insertData(c.data, c.table), c.result) << c.name;
        EXPECT_EQ(db.executeSqlWithResult("select * from HistoryTab").size(), before + c.rowsAdded) << c.name;
    }
    EXPECT_EQ(db.executeSqlWithResult("select * from RecordTab").size(), 1u);
}

TEST_F(DBManagerTest, UpdateDeleteAndQueryWithArguments)
{
    auto& db = DBManager::sharedInstance();
    EXPECT_TRUE(db.executeSqlWithResult("select * from MesgTab").empty());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db.insertData(json { { "uid", "9" }, { "time", std::to_string(i) }, { "status", 1 } }, "MesgTab"));

    EXPECT_TRUE(db.updateWithSql("update MesgTab set status = ? where time = ?", { 3, "1" }));
    EXPECT_TRUE(db.deleteWithSql("delete from MesgTab where time = ?", { "0" }));
    auto rows = db.executeSqlWithResult("select time, status from MesgTab order by rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (json { { "time", "1" }, { "status", "3" } }));
    EXPECT_EQ(rows[1], (json { { "time", "2" }, { "status", "1" } }));

    // Each row reads back its own values, whatever the rows before it held.
    const std::string longTitle = "a title longer than any short-string buffer";
    ASSERT_TRUE(db.insertData(json::array({ { { "title", longTitle }, { "length", 5 } }, { { "title", nullptr } },
                                  { { "title", "b" }, { "length", "n/a" } } }),
        "RecordTab"));
    EXPECT_EQ(db.executeSqlWithResult("select title, length from RecordTab order by rowid"),
        (std::vector<json> { { { "title", longTitle }, { "length", 5 } },
            { { "title", nullptr }, { "length", nullptr } }, { { "title", "b" }, { "length", "n/a" } } }));

    EXPECT_FALSE(db.updateWithSql("update NoTab set x = ?", { 1 }));
    EXPECT_FALSE(db.deleteWithSql("delete from MesgTab where", {}));
    EXPECT_TRUE(db.executeSqlWithResult("select * from NoTab").empty());
    EXPECT_TRUE(db.executeSqlWithResult("select * from MesgTab where time = ?", { json::array() }).empty());
    // A failed statement leaves the manager usable.
    EXPECT_EQ(db.executeSqlWithResult("select * from MesgTab where time = ?", { "2" }).size(), 1u);
}

TEST_F(DBManagerTest, OperationsFromSeveralThreadsAreSerialised)
{
    auto& db = DBManager::sharedInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&db, t] {
            for (int i = 0; i < 50; ++i) {
                db.insertData(json { { "uid", std::to_string(t) }, { "time", std::to_string(i) } }, "MesgTab");
                (void)db.executeSqlWithResult("select * from MesgTab where uid = ?", { std::to_string(t) });
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(db.executeSqlWithResult("select * from MesgTab").size(), 200u);
}

// A damaged file (garbage, a broken header, cut short) is renamed aside with a time stamp,
// byte for byte as it was, and a fresh database with the four tables takes its place, so
// the app stores and reads again instead of failing for the life of the install.
TEST_F(DBManagerTest, DamagedFilesAreKeptAsideAndAFreshDatabaseTakesTheirPlace)
{
    auto validFile = [&](const std::filesystem::path& path) {
        DBManager made(path);
        json rows = json::array();
        for (int i = 0; i < 2000; ++i)
            rows.push_back({ { "uid", std::to_string(i) }, { "message", std::string(200, 'm') } });
        EXPECT_TRUE(made.insertData(rows, "MesgTab"));
        // Closing the last connection moves the rows from the log into the file itself.
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> damage;
    };
    const std::vector<Case> cases {
        { "garbage", [](const std::filesystem::path&) { return std::string(8192, 'z'); } },
        { "bad header",
            [&](const std::filesystem::path& path) {
                validFile(path);
                auto bytes = kit::readFile(path).value_or("");
                bytes.replace(0, 16, "not a database!!");
                return bytes;
            } },
        { "cut short",
            [&](const std::filesystem::path& path) {
                validFile(path);
                auto bytes = kit::readFile(path).value_or("");
                return bytes.substr(0, bytes.size() * 3 / 5);
            } },
    };
    for (const auto& c : cases) {
        auto folder = home() / c.name;
        std::filesystem::create_directories(folder);
        auto path = folder / "Zun.db";
        std::string damaged = c.damage(path);
        std::filesystem::remove(folder / "Zun.db-wal");
        std::filesystem::remove(folder / "Zun.db-shm");
        ASSERT_TRUE(kit::writeFileAtomically(path, damaged)) << c.name;

        DBManager db(path);
        // A file cut short may look whole until its missing pages are read.
        (void)db.executeSqlWithResult("select count(*) from MesgTab");
        EXPECT_TRUE(db.insertData(json { { "vid", "1" } }, "HistoryTab")) << c.name;
        auto rows = db.executeSqlWithResult("select vid from HistoryTab");
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0]["vid"], "1") << c.name;
        EXPECT_EQ(schema(db), DBManager::tableDefinitions()) << c.name;

        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("Zun.db.damaged-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u) << c.name;
        EXPECT_EQ(aside[0].filename(), "Zun.db.damaged-" + std::to_string(static_cast<long long>(clock().now())));
        EXPECT_EQ(kit::readFile(aside[0]), damaged) << c.name;
    }
}

// A full or broken statement is an error of its own and never sets the file aside.
TEST_F(DBManagerTest, AFailingStatementKeepsTheFile)
{
    auto path = home() / "Zun.db";
    DBManager db(path);
    ASSERT_TRUE(db.insertData(json { { "vid", "1" } }, "HistoryTab"));
    EXPECT_FALSE(db.updateWithSql("update NoSuchTab set a = 1"));
    EXPECT_FALSE(db.insertData(json { { "nosuchcolumn", "1" } }, "HistoryTab"));
    EXPECT_EQ(db.executeSqlWithResult("select vid from HistoryTab").size(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(home()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("Zun.db.damaged-"));
}
}
}
