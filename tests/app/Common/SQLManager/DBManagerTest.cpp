// The database file: its four tables on a new file and after a cut-short first start,
// the generic operations with bound values, and their failures; a damaged file set aside
// with its readable rows carried over, and a file that cannot be written (a full disk, no
// shared-memory file) read from a copy in memory until it can.

#include "Common/SQLManager/DBManager.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "support/Fixture.h"
#include "support/OddFiles.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace zun {
namespace {

using nlohmann::json;

class DBManagerTest : public test::Fixture {
protected:
    // How many short messages follow the long first one of the file below.
    static constexpr int kSmall = 6;

    // A file whose first message is 20,000 bytes long on overflow pages at the end of the
    // file, followed by kSmall short ones, with its last two pages cut off: the long row's id
    // reads, its columns do not.
    static bool writeFileCutInItsLongFirstMessage(const std::filesystem::path& path)
    {
        {
            SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (auto const& [name, create] : DBManager::tableDefinitions())
                raw.exec(create);
            for (int i = 0; i < kSmall; ++i)
                raw.exec("INSERT INTO MesgTab (rowid, uid, message, userid) VALUES (" + std::to_string(i + 2) + ", '"
                    + std::to_string(i) + "', 'small " + std::to_string(i) + "', '1')");
            // The first row, stored last, so that its overflow pages end the file.
            raw.exec("INSERT INTO MesgTab (rowid, uid, message, userid) VALUES (1, 'big', '" + std::string(20'000, 'm')
                + "', '1')");
        }
        auto bytes = kit::readFile(path).value_or("");
        constexpr std::size_t kPage = 4096;
        if (bytes.size() % kPage != 0 || bytes.size() < 8 * kPage)
            return false;
        bytes.resize(bytes.size() - 2 * kPage);
        return kit::writeFileAtomically(path, bytes);
    }

    // The client's tables as a new file has them, each as its name and CREATE statement.
    static std::vector<std::pair<std::string, std::string>> madeTables()
    {
        std::vector<std::pair<std::string, std::string>> tables;
        for (auto const& [name, create] : DBManager::tableDefinitions())
            tables.emplace_back(name, create);
        return tables;
    }

    std::vector<std::pair<std::string, std::string>> schema(DBManager& db)
    {
        std::vector<std::pair<std::string, std::string>> tables;
        for (auto& row :
            db.executeSqlWithResult("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))
            tables.emplace_back(row["name"], row["sql"]);
        return tables;
    }
};

TEST_F(DBManagerTest, NewFileGetsExactlyItsTables)
{
    auto& db = DBManager::sharedInstance();
    EXPECT_EQ(db.path(), kit::Directories::documents() / "Zun.db");
    EXPECT_EQ(schema(db), madeTables());
    EXPECT_TRUE(std::filesystem::exists(db.path()));
    // The file is kept out of backups.
    char mark[4] = {};
    EXPECT_EQ(::getxattr(db.path().c_str(), "user.zun.excludedFromBackup", mark, sizeof mark), 1);
    EXPECT_EQ(std::string(DBManager::tableDefinitions()[0].create),
        "CREATE TABLE MesgTab (uid VARCHAR, message VARCHAR, path VARCHAR, type VARCHAR, time VARCHAR, messagefrom "
        "VARCHAR, status VARCHAR, duration VARCHAR, width VARCHAR, height VARCHAR, isRead VARCHAR, userid "
        "VARCHAR)");
    EXPECT_EQ(std::string(DBManager::tableDefinitions()[3].create),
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
    EXPECT_EQ(
        names, (std::vector<std::string> { "MesgTab", "MesgeSenderTab", "HistoryTab", "RecordTab", "PendingFileTab" }));
}

TEST_F(DBManagerTest, FileLeftWithoutTablesGetsTheMissingOnesAndKeepsItsRows)
{
    auto path = home() / "Zun.db";
    {
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(DBManager::tableDefinitions()[0].create);
        raw.exec("INSERT INTO MesgTab (uid, message) VALUES ('7', 'kept')");
    }
    DBManager db(path);
    EXPECT_EQ(schema(db), madeTables());
    EXPECT_TRUE(db.insertData(json { { "vid", "1" } }, "HistoryTab"));
    auto rows = db.executeSqlWithResult("select message from MesgTab");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["message"], "kept");

    // A later start finds everything in place and changes nothing.
    DBManager again(path);
    EXPECT_EQ(schema(again), madeTables());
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
        EXPECT_EQ(schema(db), madeTables()) << c.name;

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

// A file whose pages in the middle are damaged is set aside as it was, and every row that
// can still be read, before and after the damage, is carried into the fresh file.
TEST_F(DBManagerTest, RowsThatCanStillBeReadAreCarriedIntoTheFreshFile)
{
    auto path = home() / "Zun.db";
    constexpr int kRows = 2000;
    {
        // The table alone, without the index, so that the pages after the first few hold
        // the rows themselves; with a write-ahead log, as the app keeps it.
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("PRAGMA journal_mode=WAL");
        SQLite::Transaction transaction(raw);
        raw.exec(DBManager::tableDefinitions()[0].create);
        raw.exec(DBManager::tableDefinitions()[2].create);
        raw.exec("INSERT INTO HistoryTab (vid) VALUES ('kept')");
        SQLite::Statement insert(raw, "INSERT INTO MesgTab (uid, message, userid) VALUES (?, ?, '1')");
        for (int i = 0; i < kRows; ++i) {
            insert.reset();
            insert.bind(1, std::to_string(i));
            insert.bind(2, "message " + std::to_string(i) + std::string(200, 'm'));
            insert.exec();
        }
        transaction.commit();
    }
    ASSERT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    auto bytes = kit::readFile(path).value_or("");
    constexpr std::size_t kPage = 4096;
    ASSERT_GT(bytes.size(), 100 * kPage);
    bytes.replace(40 * kPage, 3 * kPage, std::string(3 * kPage, 'z'));
    ASSERT_TRUE(kit::writeFileAtomically(path, bytes));

    testing::internal::CaptureStderr();
    DBManager db(path);
    // The damage is found when a query meets it; the query is answered by the fresh file.
    auto counted = db.executeSqlWithResult("select count(*) as n from MesgTab");
    std::string log = testing::internal::GetCapturedStderr();
    auto rows = db.executeSqlWithResult("select uid, message from MesgTab order by rowid");
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0]["n"], rows.size());
    ASSERT_GT(rows.size(), kRows - 200u);
    EXPECT_LT(rows.size(), std::size_t(kRows));
    std::set<int> uids;
    for (const auto& row : rows) {
        int uid = std::stoi(row["uid"].get<std::string>());
        EXPECT_EQ(row["message"], "message " + std::to_string(uid) + std::string(200, 'm'));
        uids.insert(uid);
    }
    EXPECT_EQ(uids.size(), rows.size());
    EXPECT_TRUE(uids.contains(0));
    EXPECT_TRUE(uids.contains(kRows - 1));
    EXPECT_EQ(db.executeSqlWithResult("select vid from HistoryTab").size(), 1u);
    EXPECT_EQ(schema(db), madeTables());

    auto aside = home() / ("Zun.db.damaged-" + std::to_string(static_cast<long long>(clock().now())));
    EXPECT_EQ(kit::readFile(aside), bytes);
    EXPECT_NE(log.find("Zun.db was damaged; it is kept as " + aside.filename().string()), std::string::npos) << log;
    EXPECT_NE(
        log.find(std::to_string(rows.size() + 1) + " readable rows of " + aside.filename().string()), std::string::npos)
        << log;
}

// A file cut short keeps the size it had in its header. The rows on the pages that are
// left are carried over, however much is gone, and no cut makes the recovery fail.
TEST_F(DBManagerTest, AFileCutShortCarriesTheRowsOfThePagesItStillHas)
{
    constexpr int kPartners = 5;
    constexpr int kMessages = 10'000;
    auto original = home() / "original.db";
    {
        DBManager made(original);
        json partners = json::array();
        for (int p = 0; p < kPartners; ++p)
            partners.push_back(
                { { "uid", std::to_string(p) }, { "nickname", "partner " + std::to_string(p) }, { "userid", "1" } });
        ASSERT_TRUE(made.insertData(partners, "MesgeSenderTab"));
        json messages = json::array();
        for (int i = 0; i < kMessages; ++i)
            messages.push_back({ { "uid", std::to_string(i % kPartners) }, { "time", std::to_string(1400000000 + i) },
                { "message", "message " + std::to_string(i) }, { "userid", "1" } });
        ASSERT_TRUE(made.insertData(messages, "MesgTab"));
        // Closing the last connection moves the rows from the log into the file itself.
    }
    ASSERT_FALSE(std::filesystem::exists(original.string() + "-wal"));
    const auto bytes = kit::readFile(original).value_or("");
    constexpr std::size_t kPage = 4096;
    const std::size_t pages = bytes.size() / kPage;
    ASSERT_GT(pages, 100u);

    // What the fresh file holds after the file cut to its first `kept` bytes was opened.
    struct Recovered {
        std::set<std::string> partners;
        std::size_t messages = 0;
        std::size_t wrong = 0;
    };
    auto recover = [&](const std::string& name, const std::string& damaged) {
        auto folder = home() / name;
        std::filesystem::create_directories(folder);
        auto path = folder / "Zun.db";
        EXPECT_TRUE(kit::writeFileAtomically(path, damaged));
        Recovered found;
        DBManager db(path);
        (void)db.executeSqlWithResult("select count(*) from MesgTab");
        for (const auto& row : db.executeSqlWithResult("select uid, nickname from MesgeSenderTab"))
            if (row["nickname"] == "partner " + row["uid"].get<std::string>())
                found.partners.insert(row["uid"].get<std::string>());
        for (const auto& row : db.executeSqlWithResult("select uid, time, message from MesgTab")) {
            ++found.messages;
            // A scrambled row may hold anything, also where a number belongs.
            long long time = 0;
            auto text = row["time"].is_string() ? row["time"].get<std::string>() : std::string();
            std::from_chars(text.data(), text.data() + text.size(), time);
            auto i = time - 1400000000;
            if (row["message"] != "message " + std::to_string(i) || row["uid"] != std::to_string(i % kPartners))
                ++found.wrong;
        }
        // The fresh file takes changes.
        EXPECT_TRUE(db.insertData(json { { "vid", "1" } }, "HistoryTab")) << name;
        EXPECT_EQ(db.executeSqlWithResult("select vid from HistoryTab").size(), 1u) << name;
        return found;
    };

    auto half = recover("half", bytes.substr(0, pages / 2 * kPage));
    EXPECT_EQ(half.partners.size(), std::size_t(kPartners));
    EXPECT_GT(half.messages, std::size_t(kMessages) * 2 / 5);
    EXPECT_LT(half.messages, std::size_t(kMessages));
    EXPECT_EQ(half.wrong, 0u);

    // Any cut, down to a part of the first page, ends in a working fresh file with no row
    // that was not in the old one.
    for (std::size_t kept : { std::size_t(100), kPage - 1, kPage, 2 * kPage, 3 * kPage + 17, 10 * kPage,
             (pages - 1) * kPage, bytes.size() - 1 }) {
        auto found = recover("cut-" + std::to_string(kept), bytes.substr(0, kept));
        EXPECT_EQ(found.wrong, 0u) << kept;
        EXPECT_LE(found.messages, std::size_t(kMessages)) << kept;
    }

    // A whole file whose header claims far more pages than it has.
    std::string claiming = bytes;
    claiming.replace(24, 8, "\x00\x00\x00\x01\x7f\xff\xff\xff", 8);
    claiming.replace(92, 4, "\x00\x00\x00\x01", 4);
    auto whole = recover("claiming", claiming);
    EXPECT_EQ(whole.messages, std::size_t(kMessages));
    EXPECT_EQ(whole.partners.size(), std::size_t(kPartners));

    // Scrambled stretches anywhere, the header included, on a file cut short: whatever the
    // rows then read, the recovery ends and the fresh file works.
    std::mt19937 random(20141208);
    for (int round = 0; round < 8; ++round) {
        std::string scrambled = bytes.substr(0, pages / 2 * kPage);
        for (int stretch = 0; stretch < 4; ++stretch) {
            std::size_t at = round % 3 == 0 && stretch == 0 ? random() % 100 : random() % scrambled.size();
            std::size_t length = std::min<std::size_t>(1 + random() % 64, scrambled.size() - at);
            for (std::size_t i = 0; i < length; ++i)
                scrambled[at + i] = static_cast<char>(random());
        }
        auto found = recover("scrambled-" + std::to_string(round), scrambled);
        EXPECT_LE(found.messages, std::size_t(kMessages)) << round;
    }
}

// A file cut short in the overflow pages of its first message: that row's id reads, its
// columns do not. The row is passed over and the rows after it are carried, at once.
TEST_F(DBManagerTest, ARowWhoseColumnsCannotBeReadIsPassedOverAndTheRestCarried)
{
    auto path = home() / "Zun.db";
    ASSERT_TRUE(writeFileCutInItsLongFirstMessage(path));

    testing::internal::CaptureStderr();
    DBManager db(path);
    auto rows = db.executeSqlWithResult("select uid, message from MesgTab order by rowid");
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rows.size(), std::size_t(kSmall)) << log;
    for (int i = 0; i < kSmall; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)]["message"], "small " + std::to_string(i));
    EXPECT_NE(log.find("Zun.db was damaged"), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(kSmall) + " readable rows of "), std::string::npos) << log;
    EXPECT_TRUE(db.insertData(json { { "uid", "7" }, { "message", "new" } }, "MesgTab"));
}

// A file whose first page of messages is damaged: the rows on the pages after it are
// carried, however far from the smallest row id the damage lies.
TEST_F(DBManagerTest, AFirstPageOfRowsThatCannotBeReadLosesOnlyItsOwnRows)
{
    auto path = home() / "Zun.db";
    constexpr int kRows = 2000;
    {
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction transaction(raw);
        raw.exec(DBManager::tableDefinitions()[0].create);
        SQLite::Statement insert(raw, "INSERT INTO MesgTab (uid, message) VALUES (?, ?)");
        for (int i = 0; i < kRows; ++i) {
            insert.reset();
            insert.bind(1, std::to_string(i));
            insert.bind(2, std::string(200, 'm'));
            insert.exec();
        }
        transaction.commit();
    }
    std::int64_t firstLeaf = 0;
    {
        SQLite::Database raw(path.string(), SQLite::OPEN_READONLY);
        firstLeaf = raw.execAndGet("SELECT pageno FROM dbstat WHERE name = 'MesgTab' AND path = '/000/'").getInt64();
    }
    ASSERT_GT(firstLeaf, 1);
    constexpr std::size_t kPage = 4096;
    auto bytes = kit::readFile(path).value_or("");
    bytes.replace(static_cast<std::size_t>(firstLeaf - 1) * kPage, kPage, std::string(kPage, 'z'));
    ASSERT_TRUE(kit::writeFileAtomically(path, bytes));

    DBManager db(path);
    (void)db.executeSqlWithResult("select count(*) from MesgTab");
    auto rows = db.executeSqlWithResult("select uid from MesgTab order by rowid");
    ASSERT_GT(rows.size(), kRows - 100u);
    EXPECT_LT(rows.size(), std::size_t(kRows));
    EXPECT_EQ(rows.back()["uid"], std::to_string(kRows - 1));
}

// A file whose table lacks a column that the client writes (dropped by hand or by another
// program) gets the column back, so that every insert works again; what the file held stays.
TEST_F(DBManagerTest, ATableMissingAColumnGetsItBackAndKeepsItsRows)
{
    auto path = home() / "Zun.db";
    {
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        for (auto const& [name, create] : DBManager::tableDefinitions())
            raw.exec(create);
        raw.exec("INSERT INTO MesgTab (uid, message, userid) VALUES ('7', 'kept', '1')");
        raw.exec("ALTER TABLE MesgTab DROP COLUMN messagefrom");
        raw.exec("ALTER TABLE RecordTab DROP COLUMN orientation");
        raw.exec("ALTER TABLE RecordTab DROP COLUMN length");
    }
    DBManager db(path);
    EXPECT_TRUE(db.insertData(
        json { { "uid", "8" }, { "message", "stored" }, { "messagefrom", "2" }, { "userid", "1" } }, "MesgTab"));
    EXPECT_TRUE(db.insertData(json { { "title", "t" }, { "orientation", "1" }, { "length", 5 } }, "RecordTab"));
    auto rows = db.executeSqlWithResult("select uid, message, messagefrom from MesgTab order by rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["message"], "kept");
    EXPECT_EQ(rows[1]["message"], "stored");
    EXPECT_EQ(rows[1]["messagefrom"], "2");
    auto records = db.executeSqlWithResult("select orientation, length from RecordTab");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["orientation"], "1");
    EXPECT_EQ(records[0]["length"], 5);
    // The file was sound and is used as it is: nothing is set aside.
    for (const auto& entry : std::filesystem::directory_iterator(home()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("Zun.db.damaged-"));

    // A name of the app's taken by something that is not its table cannot be mended in place:
    // the file is set aside and its rows that can be read are carried.
    auto other = home() / "other";
    std::filesystem::create_directories(other);
    {
        SQLite::Database raw((other / "Zun.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(DBManager::tableDefinitions()[0].create);
        raw.exec("INSERT INTO MesgTab (uid, message) VALUES ('7', 'kept')");
        raw.exec("CREATE VIEW HistoryTab AS SELECT uid AS vid FROM MesgTab");
    }
    DBManager taken(other / "Zun.db");
    EXPECT_TRUE(taken.insertData(json { { "vid", "1" } }, "HistoryTab"));
    EXPECT_EQ(taken.executeSqlWithResult("select vid from HistoryTab").size(), 1u);
    auto kept = taken.executeSqlWithResult("select message from MesgTab");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["message"], "kept");
    EXPECT_EQ(schema(taken), madeTables());
    auto aside = other / ("Zun.db.damaged-" + std::to_string(static_cast<long long>(clock().now())));
    EXPECT_TRUE(std::filesystem::exists(aside));
    // The change went into the file itself, not into a copy in memory.
    SQLite::Database stored((other / "Zun.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(stored.execAndGet("SELECT count(*) FROM HistoryTab").getInt(), 1);
}

// Everything written to the error stream while it lives, through a pipe: a test that keeps
// files from growing cannot capture into a file.
class ErrorStream {
public:
    ErrorStream()
    {
        EXPECT_EQ(::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC), 0);
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_pipe[1], 2);
    }
    ~ErrorStream()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    // What was written since the last call.
    std::string take()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    int m_pipe[2] = { -1, -1 };
    int m_saved = -1;
};

// While it lives no file of the process can be written at all, as on a full disk; this
// holds for root too, unlike the permission bits of a folder.
class NoRoomForFiles {
public:
    NoRoomForFiles()
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit none = m_limit;
        none.rlim_cur = 0;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    ~NoRoomForFiles()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_limit {};
    void (*m_signal)(int) = SIG_DFL;
};

// The same file when no fresh file can be written: its readable rows are read into the copy
// in memory, past the row whose columns cannot be read.
TEST_F(DBManagerTest, ARowWhoseColumnsCannotBeReadIsPassedOverInTheCopyInMemoryToo)
{
    auto path = home() / "Zun.db";
    ASSERT_TRUE(writeFileCutInItsLongFirstMessage(path));
    ErrorStream errors;
    std::vector<json> rows;
    {
        NoRoomForFiles full;
        DBManager db(path);
        rows = db.executeSqlWithResult("select message from MesgTab order by rowid");
    }
    std::string log = errors.take();
    ASSERT_EQ(rows.size(), std::size_t(kSmall)) << log;
    EXPECT_EQ(rows.back()["message"], "small " + std::to_string(kSmall - 1));
    EXPECT_NE(log.find("copy in memory"), std::string::npos) << log;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A file that cannot be written (a full disk; a folder where the shared-memory file cannot
// be made, as in a read-only home) still shows its history; what changes meanwhile is kept
// and seen, the person is told once, the log says it once, and everything reaches the file
// once it can be written again.
TEST_F(DBManagerTest, AFileThatCannotBeWrittenKeepsItsHistoryAndTakesChangesLater)
{
    kit::Application::sharedApplication().reset();
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    // The texts of the toasts showing now.
    auto toasts = [&] {
        kit::RunLoop::main().drain();
        std::vector<std::string> texts;
        for (const auto& view : window->subviews())
            if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
                texts.push_back(label->text());
        return texts;
    };
    auto count = [](DBManager& db, const std::string& where) {
        auto rows = db.executeSqlWithResult("select count(*) as n from MesgTab where " + where);
        return rows.size() == 1 ? rows[0]["n"].get<int>() : -1;
    };
    struct Case {
        const char* name;
        bool noSharedMemory;
        // A run killed before its log reached the file left rows in the log, and the log's
        // shared-memory file, so that the file opens and reads, and only writing fails.
        bool killedRunsLog;
    } cases[] = { { "full disk", false, false }, { "no shared-memory file", true, false },
        { "full disk after a killed run", false, true } };
    for (const auto& c : cases) {
        auto folder = home() / c.name;
        std::filesystem::create_directories(folder);
        auto path = folder / "Zun.db";
        {
            DBManager made(path);
            json rows = json::array();
            for (int i = 0; i < 300; ++i)
                rows.push_back({ { "uid", "old" }, { "time", std::to_string(i) }, { "status", "0" } });
            ASSERT_TRUE(made.insertData(rows, "MesgTab")) << c.name;
        }
        auto shm = std::filesystem::path(path.string() + "-shm");
        ASSERT_FALSE(std::filesystem::exists(shm)) << c.name;
        if (c.noSharedMemory)
            std::filesystem::create_symlink("/proc/no-such-folder/shm", shm);
        if (c.killedRunsLog) {
            SQLite::Database killed(path.string(), SQLite::OPEN_READWRITE);
            for (int i = 0; i < 5; ++i)
                killed.exec("INSERT INTO MesgTab (uid, time) VALUES ('old', '10" + std::to_string(i) + "')");
            sqlite3_db_config(killed.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        int old = c.killedRunsLog ? 305 : 300;

        ErrorStream errors;
        std::optional<NoRoomForFiles> full(std::in_place);
        std::optional<DBManager> db(std::in_place, path);
        EXPECT_EQ(count(*db, "uid = 'old'"), old) << c.name;
        EXPECT_TRUE(db->insertData(json { { "uid", "new" }, { "time", "1" } }, "MesgTab")) << c.name;
        EXPECT_TRUE(db->insertData(
            json::array({ { { "uid", "new" }, { "time", "2" } }, { { "uid", "new" }, { "time", "3" } } }), "MesgTab"))
            << c.name;
        EXPECT_TRUE(db->updateWithSql("update MesgTab set status = ? where uid = ? and time = ?", { 9, "old", "5" }))
            << c.name;
        EXPECT_TRUE(db->deleteWithSql("delete from MesgTab where uid = ? and time = ?", { "old", "7" })) << c.name;
        EXPECT_FALSE(db->updateWithSql("update NoSuchTab set a = 1")) << c.name;
        EXPECT_EQ(count(*db, "uid = 'new'"), 3) << c.name;
        EXPECT_EQ(count(*db, "uid = 'old'"), old - 1) << c.name;
        EXPECT_EQ(count(*db, "status = '9'"), 1) << c.name;
        EXPECT_EQ(toasts(), std::vector<std::string> { "存储空间已满!" }) << c.name;
        // Trying again while nothing can be written says nothing more (the toast has gone
        // by then).
        advance(60);
        EXPECT_TRUE(db->insertData(json { { "uid", "new" }, { "time", "4" } }, "MesgTab")) << c.name;
        EXPECT_EQ(count(*db, "uid = 'new'"), 4) << c.name;
        EXPECT_TRUE(toasts().empty()) << c.name;
        std::string log = errors.take();
        EXPECT_EQ(occurrences(log, "database: cannot write Zun.db"), 1u) << log;
        EXPECT_EQ(occurrences(log, "NoSuchTab"), 1u) << log;
        EXPECT_EQ(occurrences(log, "database:"), 2u) << log;

        full.reset();
        std::filesystem::remove(shm);
        advance(60);
        EXPECT_EQ(count(*db, "uid = 'new'"), 4) << c.name;
        db.reset();
        EXPECT_NE(errors.take().find("can be written again"), std::string::npos) << c.name;

        SQLite::Database raw(path.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(raw.execAndGet("select count(*) from MesgTab where uid = 'new'").getInt(), 4) << c.name;
        EXPECT_EQ(raw.execAndGet("select count(*) from MesgTab where uid = 'old'").getInt(), old - 1) << c.name;
        EXPECT_EQ(raw.execAndGet("select time from MesgTab where status = '9'").getString(), "5") << c.name;
    }
}

// Changes kept in memory reach the file when the manager ends, if it can be written by then;
// ones that cannot are said to be lost.
TEST_F(DBManagerTest, ChangesKeptInMemoryAreStoredWhenTheManagerEnds)
{
    auto path = home() / "Zun.db";
    {
        DBManager made(path);
    }
    {
        std::optional<NoRoomForFiles> full(std::in_place);
        DBManager db(path);
        EXPECT_TRUE(db.insertData(json { { "vid", "1" } }, "HistoryTab"));
        full.reset();
    }
    SQLite::Database raw(path.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("select count(*) from HistoryTab").getInt(), 1);
}

// Changes kept in memory reach the file on the next retry once it can be written again,
// without any further use of the database, so that a run killed while it is idle loses
// none of them; the retries stop then. A manager that ends first leaves no timer behind
// that could reach it.
TEST_F(DBManagerTest, ChangesKeptInMemoryAreStoredOnTheNextRetryWithoutFurtherUse)
{
    auto path = home() / "Zun.db";
    {
        DBManager made(path);
    }
    auto stored = [&] {
        SQLite::Database raw(path.string(), SQLite::OPEN_READONLY);
        return raw.execAndGet("select count(*) from MesgTab").getInt();
    };
    std::optional<NoRoomForFiles> full(std::in_place);
    DBManager db(path);
    json rows = json::array();
    for (int i = 0; i < 1000; ++i)
        rows.push_back({ { "uid", "7" }, { "time", std::to_string(i) }, { "status", 1 } });
    ASSERT_TRUE(db.insertData(rows, "MesgTab"));
    // A change made on another thread is kept all the same.
    std::thread([&db] {
        EXPECT_TRUE(db.updateWithSql("update MesgTab set status = ? where time = ?", { 3, "5" }));
    }).join();
    kit::RunLoop::main().drain();

    // While the disk stays full, a retry stores nothing and keeps everything.
    advance(30);
    full.reset();
    EXPECT_EQ(stored(), 0);
    advance(29);
    EXPECT_EQ(stored(), 0);
    advance(1);
    EXPECT_EQ(stored(), 1000);
    SQLite::Database raw(path.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("select time from MesgTab where status = '3'").getString(), "5");
    // Nothing is left to retry.
    EXPECT_FALSE(kit::RunLoop::main().nextTimerDue().has_value());

    // A manager that ends while its changes wait.
    {
        auto other = home() / "Other.db";
        {
            DBManager made(other);
        }
        NoRoomForFiles stillFull;
        DBManager ending(other);
        EXPECT_TRUE(ending.insertData(json { { "vid", "1" } }, "HistoryTab"));
        kit::RunLoop::main().drain();
    }
    advance(90);
    EXPECT_FALSE(kit::RunLoop::main().nextTimerDue().has_value());
    EXPECT_EQ(db.executeSqlWithResult("select * from MesgTab").size(), 1000u);
}

// The files kept beside the database as damaged.
std::vector<std::filesystem::path> damagedCopies(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("Zun.db.damaged-"))
            copies.push_back(entry.path());
    return copies;
}

// Makes MesgTab anew as `create` says, with the rows it held in the columns that both have.
void remakeMessageTable(SQLite::Database& raw, const std::string& create, const std::string& columns)
{
    raw.exec("ALTER TABLE MesgTab RENAME TO MesgTabOld");
    raw.exec(create);
    raw.exec("INSERT INTO MesgTab (" + columns + ") SELECT " + columns + " FROM MesgTabOld");
    raw.exec("DROP TABLE MesgTabOld");
}

// A file that holds what the client did not make (a trigger, a constraint, an index, a view,
// a table or a column of another layout) cannot be trusted with the client's writes: it is
// set aside as damaged, with one log line naming what is dropped, and the rows of the
// client's columns are carried into a fresh file, which takes new rows and keeps them.
TEST_F(DBManagerTest, AFileHoldingWhatTheClientDidNotMakeIsSetAsideWithItsRows)
{
    // Three partners' first messages and a watched video, as the client stored them.
    const std::vector<std::string> partners { "p0", "p1", "p2" };
    struct Case {
        const char* name;
        std::vector<std::string> change;
        // What the log line names as dropped.
        const char* dropped;
        // Whether the old rows' texts are in a column the client knows.
        bool textsKept = true;
    };
    const std::string columns = "uid, message, path, time, status, userid";
    const std::string textColumns = "uid TEXT, message TEXT, path TEXT, type TEXT, time TEXT, messagefrom TEXT, "
                                    "status TEXT, duration TEXT, width TEXT, height TEXT, isRead TEXT, userid TEXT";
    const Case cases[] = {
        { "a column named in other letters", { "ALTER TABLE MesgTab RENAME COLUMN message TO MESSAGE" },
            "column \"MESSAGE VARCHAR\" of MesgTab" },
        { "a renamed column", { "ALTER TABLE MesgTab RENAME COLUMN message TO msg_old" },
            "column \"msg_old VARCHAR\" of MesgTab", false },
        { "a trigger that refuses inserts",
            { "CREATE TRIGGER refuse BEFORE INSERT ON MesgTab BEGIN SELECT RAISE(ABORT, 'no'); END" },
            "trigger \"refuse\"" },
        { "a trigger that swallows inserts",
            { "CREATE TRIGGER swallow BEFORE INSERT ON MesgTab BEGIN SELECT RAISE(IGNORE); END" },
            "trigger \"swallow\"" },
        // Counting to ten billion takes hours: were it run, the watchdog would end the test.
        { "a trigger that runs for hours",
            { "CREATE TRIGGER slow AFTER INSERT ON MesgTab BEGIN SELECT count(*) FROM (WITH RECURSIVE c(x) AS "
              "(SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000000000) SELECT x FROM c); END" },
            "trigger \"slow\"" },
        { "strict types", { "CREATE TABLE MesgTab (" + textColumns + ") STRICT" }, "\"STRICT\" of MesgTab" },
        { "a column that may not be empty",
            { "CREATE TABLE MesgTab (uid VARCHAR, message VARCHAR, path VARCHAR NOT NULL, type VARCHAR, time "
              "VARCHAR, messagefrom VARCHAR, status VARCHAR, duration VARCHAR, width VARCHAR, height VARCHAR, isRead "
              "VARCHAR, userid VARCHAR)" },
            "column \"path VARCHAR NOT NULL\" of MesgTab" },
        { "a check",
            { "CREATE TABLE MesgTab (uid VARCHAR, message VARCHAR CHECK (message LIKE 'old%'), path VARCHAR, "
              "type VARCHAR, time VARCHAR, messagefrom VARCHAR, status VARCHAR, duration VARCHAR, width VARCHAR, "
              "height VARCHAR, isRead VARCHAR, userid VARCHAR)" },
            "column \"message VARCHAR CHECK (message LIKE 'old%')\" of MesgTab" },
        { "a table without row ids",
            { "CREATE TABLE MesgTab (uid VARCHAR PRIMARY KEY, message VARCHAR, path VARCHAR, type VARCHAR, time "
              "VARCHAR, messagefrom VARCHAR, status VARCHAR, duration VARCHAR, width VARCHAR, height VARCHAR, isRead "
              "VARCHAR, userid VARCHAR) WITHOUT ROWID" },
            "\"WITHOUT ROWID\" of MesgTab" },
        { "one message per partner", { "CREATE UNIQUE INDEX one_per_partner ON MesgTab (uid)" },
            "index \"one_per_partner\"" },
        { "an index in place of the client's",
            { "DROP INDEX MesgTab_owner_partner_time",
                "CREATE UNIQUE INDEX MesgTab_owner_partner_time ON MesgTab (userid, uid, time)" },
            "index \"MesgTab_owner_partner_time\"" },
        { "a view", { "CREATE VIEW Partners AS SELECT DISTINCT uid FROM MesgTab" }, "view \"Partners\"" },
        { "a table of someone else's", { "CREATE TABLE Notes (x)" }, "table \"Notes\"" },
        { "a table named in other letters",
            { "ALTER TABLE HistoryTab RENAME TO Watched", "ALTER TABLE Watched RENAME TO historytab" },
            "table \"historytab\"" },
    };
    // Each case is checked to its end, whatever the ones before it found.
    auto check = [&](const Case& c) {
        auto folder = home() / c.name;
        std::filesystem::create_directories(folder);
        auto path = folder / "Zun.db";
        {
            DBManager made(path);
            for (std::size_t i = 0; i < partners.size(); ++i)
                ASSERT_TRUE(made.insertData(
                    json { { "uid", partners[i] }, { "message", "old " + std::to_string(i) }, { "path", "" },
                        { "time", std::to_string(i) }, { "status", 1 }, { "userid", "1" } },
                    "MesgTab"));
            ASSERT_TRUE(made.insertData(json { { "vid", "v1" }, { "title", "watched" } }, "HistoryTab"));
        }
        {
            SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
            for (const auto& statement : c.change)
                if (statement.starts_with("CREATE TABLE MesgTab "))
                    remakeMessageTable(raw, statement, columns);
                else
                    raw.exec(statement);
        }

        ErrorStream errors;
        std::vector<json> before, after;
        {
            DBManager db(path);
            before = db.executeSqlWithResult("select uid, message from MesgTab order by rowid");
            // The partner of the first message writes again.
            EXPECT_TRUE(db.insertData(
                json { { "uid", "p0" }, { "message", "new" }, { "time", "9" }, { "status", 1 }, { "userid", "1" } },
                "MesgTab"));
        }
        {
            DBManager again(path);
            after = again.executeSqlWithResult("select uid, message from MesgTab order by rowid");
            EXPECT_EQ(again.executeSqlWithResult("select title from HistoryTab"),
                (std::vector<json> { { { "title", "watched" } } }));
        }
        std::string log = errors.take();

        EXPECT_EQ(damagedCopies(folder).size(), 1u);
        EXPECT_EQ(occurrences(log, "what the client did not make"), 1u) << log;
        EXPECT_NE(log.find(c.dropped), std::string::npos) << log;
        ASSERT_EQ(before.size(), partners.size()) << log;
        for (std::size_t i = 0; i < partners.size(); ++i) {
            EXPECT_EQ(before[i]["uid"], partners[i]);
            EXPECT_EQ(before[i]["message"], c.textsKept ? json("old " + std::to_string(i)) : json(nullptr));
        }
        ASSERT_EQ(after.size(), partners.size() + 1) << log;
        EXPECT_EQ(after.back(), (json { { "uid", "p0" }, { "message", "new" } }));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// Every file that a version of the client made is its own: one of the first versions (four
// tables, one index), one from before the table of pending downloads, one whose first start
// was cut short, and one whose table got a lost column back from an earlier repair (added at
// the end). Each is used as it is, its rows kept, and what it lacks is added.
TEST_F(DBManagerTest, FilesMadeByEarlierVersionsAreUsedAsTheyAre)
{
    auto definition = [](int table) { return std::string(DBManager::tableDefinitions()[table].create); };
    const std::string messagesIndex = "CREATE INDEX MesgTab_owner_partner_time ON MesgTab (userid, uid, time)";
    struct Case {
        const char* name;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        { "four tables and one index",
            { definition(0), definition(1), definition(2), definition(3),
                "CREATE INDEX IF NOT EXISTS MesgTab_owner_partner_time ON MesgTab (userid, uid, time)" } },
        { "no table of pending downloads",
            { definition(0), definition(1), definition(2), definition(3), messagesIndex,
                "CREATE INDEX MesgeSenderTab_owner_partner ON MesgeSenderTab (userid, uid)" } },
        { "a first start cut short", { definition(0) } },
        { "a column given back at the end",
            { definition(0), definition(1), definition(2), definition(3), messagesIndex,
                "ALTER TABLE MesgTab DROP COLUMN isRead", "ALTER TABLE MesgTab ADD COLUMN isRead VARCHAR" } },
        // SQLite's own tables: the statistics that ANALYZE keeps, and the sequence that a table
        // with AUTOINCREMENT leaves behind when it is dropped.
        { "statistics of SQLite's",
            { definition(0), definition(1), definition(2), definition(3), messagesIndex,
                "INSERT INTO HistoryTab (vid) VALUES ('8')", "ANALYZE" } },
        { "a sequence of SQLite's",
            { definition(0), definition(1), definition(2), definition(3), messagesIndex,
                "CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT)", "INSERT INTO counted DEFAULT VALUES",
                "DROP TABLE counted" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = home() / c.name;
        std::filesystem::create_directories(folder);
        auto path = folder / "Zun.db";
        {
            SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (const auto& statement : c.statements)
                raw.exec(statement);
            raw.exec("INSERT INTO MesgTab (uid, message, userid) VALUES ('7', 'kept', '1')");
        }
        ErrorStream errors;
        {
            DBManager db(path);
            EXPECT_TRUE(db.insertData(json { { "uid", "7" }, { "message", "new" }, { "isRead", "1" } }, "MesgTab"));
            EXPECT_TRUE(db.insertData(json { { "uid", "7" }, { "url", "u" } }, "PendingFileTab"));
            EXPECT_EQ(db.executeSqlWithResult("select message from MesgTab order by rowid"),
                (std::vector<json> { { { "message", "kept" } }, { { "message", "new" } } }));
            auto indexes = db.executeSqlWithResult("select name from sqlite_master where type = 'index' order by name");
            EXPECT_EQ(indexes,
                (std::vector<json> {
                    { { "name", "MesgTab_owner_partner_time" } }, { { "name", "MesgeSenderTab_owner_partner" } } }));
        }
        EXPECT_TRUE(damagedCopies(folder).empty());
        EXPECT_EQ(errors.take(), "");
        // What was added makes a file of the client's own too.
        DBManager again(path);
        EXPECT_TRUE(damagedCopies(folder).empty());
        EXPECT_EQ(again.executeSqlWithResult("select * from MesgTab").size(), 2u);
    }
}

// Whatever stands in the place of the file or of one of its companions (a FIFO, a directory,
// a link to a device or to nothing, a socket, a file past the bound) is set aside with one
// log line, never waited on, read without end or taken for a full disk: a fresh one takes
// its place, the rows of the file are kept when the file itself is sound, and changes are
// stored in the file.
TEST_F(DBManagerTest, OddThingsInThePlaceOfTheFileOrItsCompanionsAreSetAside)
{
    constexpr std::uint64_t kPastTheBound = (std::uint64_t(4) << 30) + 1;
    auto check = [&](const std::string& suffix, const test::OddFile& odd, const std::filesystem::path& folder) {
        auto path = folder / "Zun.db";
        const std::string name = "Zun.db" + suffix;
        {
            DBManager made(path);
            ASSERT_TRUE(made.insertData(
                json::array({ { { "uid", "7" }, { "message", "old 0" } }, { { "uid", "7" }, { "message", "old 1" } } }),
                "MesgTab"));
        }
        ASSERT_TRUE(test::makeOddFile(folder / name, odd.kind, kPastTheBound));

        ErrorStream errors;
        std::vector<json> before;
        {
            DBManager db(path);
            before = db.executeSqlWithResult("select message from MesgTab order by rowid");
            EXPECT_TRUE(db.insertData(json { { "uid", "7" }, { "message", "new" } }, "MesgTab"));
        }
        DBManager again(path);
        auto after = again.executeSqlWithResult("select message from MesgTab order by rowid");
        std::string log = errors.take();

        std::error_code noFile;
        if (odd.kind == test::OddKind::Oversized) {
            auto size = std::filesystem::file_size(folder / name, noFile);
            EXPECT_TRUE(noFile || size < kPastTheBound) << log;
        } else
            EXPECT_FALSE(test::isOddFile(folder / name, odd.kind)) << log;
        EXPECT_EQ(occurrences(log, "storage: "), 1u) << log;
        EXPECT_EQ(log.find("cannot write"), std::string::npos) << log;
        std::vector<json> old { { { "message", "old 0" } }, { { "message", "old 1" } } };
        if (suffix.empty()) {
            // What stood in the file's place held no rows.
            EXPECT_TRUE(before.empty());
            EXPECT_EQ(after, (std::vector<json> { { { "message", "new" } } }));
        } else {
            EXPECT_EQ(before, old) << log;
            old.push_back({ { "message", "new" } });
            EXPECT_EQ(after, old) << log;
        }
    };
    for (const std::string suffix : { "", "-wal", "-journal", "-shm" })
        for (const auto& odd : test::kOddFiles) {
            SCOPED_TRACE("Zun.db" + suffix + " as " + odd.name);
            // Short, since a socket's path is.
            auto folder = home() / ("f" + suffix + std::to_string(static_cast<int>(odd.kind)));
            std::filesystem::create_directories(folder);
            check(suffix, odd, folder);
        }
}

// SQLite would write through a link into a file outside the home: the link, which lies in
// the home, is set aside, the rows of the file it leads to are carried into a fresh file, and
// that file is never written.
TEST_F(DBManagerTest, ALinkToADatabaseOutsideTheHomeIsSetAsideWithItsRowsCarried)
{
    test::FolderOutsideTheHome folderOutside(home());
    const auto& outside = folderOutside.path;
    auto theirs = outside / "Zun.db";
    std::filesystem::create_directories(home() / "made");
    {
        DBManager made(home() / "made" / "Zun.db");
        ASSERT_TRUE(made.insertData(
            json::array({ { { "uid", "7" }, { "message", "old 0" } }, { { "uid", "7" }, { "message", "old 1" } } }),
            "MesgTab"));
    }
    std::filesystem::rename(home() / "made" / "Zun.db", theirs);
    auto before = kit::readFile(theirs);
    ASSERT_TRUE(before);
    auto path = home() / "f" / "Zun.db";
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(theirs, path);

    ErrorStream errors;
    {
        DBManager db(path);
        EXPECT_TRUE(db.insertData(json { { "uid", "7" }, { "message", "new" } }, "MesgTab"));
    }
    DBManager again(path);
    auto after = again.executeSqlWithResult("select message from MesgTab order by rowid");
    std::string log = errors.take();
    EXPECT_EQ(
        after, (std::vector<json> { { { "message", "old 0" } }, { { "message", "old 1" } }, { { "message", "new" } } }))
        << log;
    EXPECT_TRUE(kit::readFile(theirs) == before) << "the file outside the home is never written";
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    auto copies = test::setAsideCopies(path.parent_path(), "Zun.db");
    ASSERT_EQ(copies.size(), 1u) << log;
    EXPECT_TRUE(std::filesystem::is_symlink(copies[0]));
    EXPECT_NE(log.find("Zun.db is a link to a file outside the home"), std::string::npos) << log;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
        EXPECT_EQ(entry.path().filename(), "Zun.db") << "nothing is made beside it";
}
}
}
