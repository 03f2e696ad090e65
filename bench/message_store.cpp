// The message store against the same SQL run through the sqlite3 library directly:
// storing 100,000 messages for 50 partners one by one, as they arrive, and reading one
// partner's newest page of ten. Both sides use one file each with the same tables, index
// and journal settings, so the difference is the cost of the store's own layers (maps
// of values, the statement cache, models made from rows).

#include "Common/SQLManager/DBManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace zun;

constexpr int kMessages = 100'000;
constexpr int kPartners = 50;
constexpr std::int64_t kFirstTime = 1'400'000'000;
const std::string kReadPartner = "1025";

std::string partnerOf(int i)
{
    return std::to_string(1000 + i % kPartners);
}

MessageItem messageAt(int i)
{
    MessageItem item;
    item.uid = partnerOf(i);
    item.message = "message number " + std::to_string(i);
    item.path = "";
    item.type = 0;
    item.time = std::to_string(kFirstTime + i);
    item.messagefrom = i % 2;
    item.status = i % 2 ? 3 : 0;
    item.isRead = i % 2 ? 0 : 1;
    return item;
}

// The home of one run of a benchmark (one repetition): made fresh before it and removed with
// all it holds after it, the store's file closed first, so that repetitions neither pile up
// files nor find the rows of the one before. Storing a message commits it alone, as the app
// does, which writes about ten kilobytes of journal per message on each side: gigabytes in a
// run of several repetitions. The files therefore live in memory (/dev/shm) where the machine
// has it; both sides write the same way there, and what is compared is the store's own layers.
class RunHome {
public:
    RunHome()
    {
        std::string pattern
            = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/zun-bench-XXXXXX");
        const char* dir = ::mkdtemp(pattern.data());
        if (!dir)
            throw std::runtime_error("no temporary directory");
        m_path = dir;
        ::setenv("ZUN_HOME", dir, 1);
        kit::Directories::setHome(dir);
        kit::Settings::reload();
        kit::UserDefaults::standard().reload();
        Zun_Application::sharedApplication().setUserid("1");
    }
    RunHome(const RunHome&) = delete;
    RunHome& operator=(const RunHome&) = delete;
    ~RunHome()
    {
        MessageManager::resetSharedInstanceForTesting();
        DBManager::closeSharedInstance();
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_path;
};

// The same statements through the sqlite3 library, prepared once per run.
class RawStore {
public:
    RawStore()
    {
        auto path = kit::Directories::documents() / "raw.db";
        check(sqlite3_open(path.c_str(), &m_db));
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec(DBManager::tableDefinitions()[0].create);
        exec("CREATE INDEX IF NOT EXISTS MesgTab_owner_partner_time ON MesgTab (userid, uid, time)");
        // The store builds its insert from a map, whose keys come in name order.
        check(sqlite3_prepare_v2(m_db,
            "INSERT OR REPLACE into MesgTab (duration,height,isRead,message,messagefrom,path,status,time,type,uid,"
            "userid,width) values (?,?,?,?,?,?,?,?,?,?,?,?)",
            -1, &m_insert, nullptr));
        check(sqlite3_prepare_v2(m_db,
            "select * from MesgTab where userid = ? and uid = ? order by time desc limit ? offset ?", -1, &m_page,
            nullptr));
    }
    ~RawStore()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_page);
        sqlite3_close(m_db);
    }

    void insert(const MessageItem& m)
    {
        sqlite3_bind_int(m_insert, 1, m.duration);
        sqlite3_bind_int(m_insert, 2, m.height);
        sqlite3_bind_int(m_insert, 3, m.isRead);
        sqlite3_bind_text(m_insert, 4, m.message->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_insert, 5, m.messagefrom);
        sqlite3_bind_text(m_insert, 6, m.path->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_insert, 7, m.status);
        sqlite3_bind_text(m_insert, 8, m.time->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_insert, 9, m.type);
        sqlite3_bind_text(m_insert, 10, m.uid->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 11, "1", -1, SQLITE_STATIC);
        sqlite3_bind_int(m_insert, 12, m.width);
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(m_insert);
    }

    // The newest page as messages, oldest first, filled straight from the columns.
    std::vector<std::shared_ptr<MessageItem>> page(const std::string& uid, int page)
    {
        sqlite3_bind_text(m_page, 1, "1", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_page, 2, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_page, 3, 10);
        sqlite3_bind_int(m_page, 4, page * 10);
        std::vector<std::shared_ptr<MessageItem>> items;
        auto text = [&](int column) {
            auto value = reinterpret_cast<const char*>(sqlite3_column_text(m_page, column));
            return std::string(value ? value : "");
        };
        auto integer = [&](int column) { return sqlite3_column_int(m_page, column); };
        while (sqlite3_step(m_page) == SQLITE_ROW) {
            auto item = std::make_shared<MessageItem>();
            item->uid = text(0);
            item->message = text(1);
            item->path = text(2);
            item->type = integer(3);
            item->time = text(4);
            item->messagefrom = integer(5);
            item->status = integer(6);
            item->duration = integer(7);
            item->width = integer(8);
            item->height = integer(9);
            item->isRead = integer(10);
            items.push_back(std::move(item));
        }
        sqlite3_reset(m_page);
        auto time = [](const std::shared_ptr<MessageItem>& item) {
            std::int64_t value = 0;
            std::from_chars(item->time->data(), item->time->data() + item->time->size(), value);
            return value;
        };
        std::ranges::stable_sort(items, [&](auto& a, auto& b) { return time(a) < time(b); });
        return items;
    }

    void clear() { exec("delete from MesgTab"); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw std::runtime_error(m_db ? sqlite3_errmsg(m_db) : "sqlite3");
    }
    void exec(const char* sql) { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_page = nullptr;
};

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

// Stores 100,000 messages for 50 partners through the store and through sqlite3, in
// alternating blocks so that both sides see the same load of a shared machine.
void BM_StoreMessages(benchmark::State& state)
{
    RunHome home;
    auto& store = MessageManager::sharedInstance();
    RawStore raw;
    std::vector<MessageItem> messages;
    for (int i = 0; i < kMessages; ++i)
        messages.push_back(messageAt(i));
    constexpr int kBlock = 500;
    double storeSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBManager::sharedInstance().deleteWithSql("delete from MesgTab");
        raw.clear();
        state.ResumeTiming();
        for (int block = 0; block < kMessages; block += kBlock) {
            auto start = Clock::now();
            for (int i = block; i < block + kBlock; ++i)
                store.insertMessageInfo(messages[static_cast<std::size_t>(i)]);
            auto middle = Clock::now();
            for (int i = block; i < block + kBlock; ++i)
                raw.insert(messages[static_cast<std::size_t>(i)]);
            auto end = Clock::now();
            storeSeconds += std::chrono::duration<double>(middle - start).count();
            rawSeconds += std::chrono::duration<double>(end - middle).count();
        }
    }
    auto runs = static_cast<double>(state.iterations());
    state.counters["store_ms"] = storeSeconds / runs * 1e3;
    state.counters["sqlite3_ms"] = rawSeconds / runs * 1e3;
    state.counters["ratio"] = storeSeconds / rawSeconds;
}

// Reads one partner's newest page of ten from 100,000 stored messages, alternating
// between the store and sqlite3; the medians of the single reads are compared.
void BM_ReadNewestPage(benchmark::State& state)
{
    RunHome home;
    auto& store = MessageManager::sharedInstance();
    RawStore raw;
    {
        DBManager::sharedInstance().deleteWithSql("delete from MesgTab");
        raw.clear();
        for (int i = 0; i < kMessages; ++i) {
            auto m = messageAt(i);
            store.insertMessageInfo(m);
            raw.insert(m);
        }
    }
    std::vector<double> storeTimes, rawTimes;
    for (auto _ : state) {
        auto start = Clock::now();
        auto ours = store.readMessagesByUid(kReadPartner, 0);
        auto middle = Clock::now();
        auto theirs = raw.page(kReadPartner, 0);
        auto end = Clock::now();
        if (ours.size() != 10 || theirs.size() != 10 || ours.front()->time != theirs.front()->time)
            state.SkipWithError("the two pages differ");
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(theirs);
        storeTimes.push_back(std::chrono::duration<double>(middle - start).count());
        rawTimes.push_back(std::chrono::duration<double>(end - middle).count());
    }
    state.counters["store_us"] = median(storeTimes) * 1e6;
    state.counters["sqlite3_us"] = median(rawTimes) * 1e6;
    state.counters["ratio"] = median(storeTimes) / median(rawTimes);
}

}

BENCHMARK(BM_StoreMessages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadNewestPage)->Unit(benchmark::kMicrosecond)->Iterations(20000);
