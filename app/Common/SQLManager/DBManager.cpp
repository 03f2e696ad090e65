#include "DBManager.h"

#include "Common/CustomTools.h"
#include "DBSalvage.h"
#include "DBSchema.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unordered_map>
#include <utility>

namespace zun {

namespace {

constexpr const char* kFileName = "Zun.db";
// The most that the file or one of its companions may hold: years of conversations take a
// small part of it, and past it a file is not the client's.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(4) << 30;
// Statements are kept prepared between calls; the insert texts vary with the columns a
// caller gives, so the cache is emptied when it grows past this many.
constexpr std::size_t kStatementCacheLimit = 64;

bool isIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_')
            return false;
    return true;
}

// Whether an error says the file itself is damaged (not a database, or malformed), as
// opposed to a bad statement or a full disk.
bool isDamage(const std::exception& error)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    if (!sqlite)
        return false;
    int code = sqlite->getErrorCode() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Whether an error says that the file cannot be written or opened as it must be (a full
// disk, a read-only folder, a shared-memory file that cannot be made or grown), as opposed
// to a bad statement.
bool isStorageFailure(const std::exception& error)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    if (!sqlite)
        return false;
    switch (sqlite->getErrorCode() & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

bool isRegularFileWithin(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) <= maxBytes
        && !error;
}

// How long a file that cannot be written is left alone before it is tried again.
constexpr double kRetrySeconds = 30;

}

struct DBManager::Connection {
    // The file at path, or a database in memory for ":memory:".
    explicit Connection(const std::string& path)
        // The manager's own lock serialises every use of the connection, so SQLite's
        // per-call locking would only add cost.
        : database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX)
    {
    }

    // A statement prepared once and kept, used through the sqlite3 interface itself: a
    // page of rows reads every column of every row, and the wrapper's column objects
    // (each holding a shared handle of the statement) cost more than the reads. Its
    // result rows are read into one map, made on first use with one entry per result
    // column (slots[i] is the value of column i), so that reading a page allocates
    // nothing beyond the texts that outgrow the ones before them.
    struct Prepared {
        Prepared(sqlite3* database, const std::string& sql)
            : db(database)
            , statement(prepareStatement(database, sql))
        {
        }

        void check(int result) const
        {
            if (result != SQLITE_OK)
                throw SQLite::Exception(db, result);
        }

        void bind(int index, const nlohmann::json& value)
        {
            sqlite3_stmt* s = statement.get();
            switch (value.type()) {
            case nlohmann::json::value_t::null:
                check(sqlite3_bind_null(s, index));
                break;
            case nlohmann::json::value_t::boolean:
                check(sqlite3_bind_int64(s, index, value.get<bool>() ? 1 : 0));
                break;
            case nlohmann::json::value_t::number_integer:
                check(sqlite3_bind_int64(s, index, value.get<std::int64_t>()));
                break;
            case nlohmann::json::value_t::number_unsigned:
                check(sqlite3_bind_int64(s, index, static_cast<std::int64_t>(value.get<std::uint64_t>())));
                break;
            case nlohmann::json::value_t::number_float:
                check(sqlite3_bind_double(s, index, value.get<double>()));
                break;
            case nlohmann::json::value_t::string: {
                // Not copied: the arguments outlive the statement's use (see Use).
                const auto& text = value.get_ref<const std::string&>();
                check(sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
                break;
            }
            default:
                throw SQLite::Exception("a list or a map cannot be stored in a column");
            }
        }

        // True while there is a row to read, false once the statement is done.
        bool step()
        {
            int result = sqlite3_step(statement.get());
            if (result == SQLITE_ROW)
                return true;
            if (result == SQLITE_DONE)
                return false;
            throw SQLite::Exception(db, result);
        }

        // Runs a statement that yields no rows (an insert, update or delete).
        void exec()
        {
            if (step())
                throw SQLite::Exception("a statement that yields rows was run as a change");
        }

        nlohmann::json& rowMap()
        {
            if (!described) {
                std::vector<std::pair<std::string, int>> columns;
                int count = sqlite3_column_count(statement.get());
                for (int i = 0; i < count; ++i)
                    columns.emplace_back(sqlite3_column_name(statement.get(), i), i);
                // In key order, so that each key goes in at the end of the map.
                std::ranges::sort(columns);
                auto& entries = row.get_ref<nlohmann::json::object_t&>();
                slots.resize(columns.size());
                for (auto const& [name, index] : columns)
                    slots[static_cast<std::size_t>(index)]
                        = &entries.emplace_hint(entries.end(), name, nullptr)->second;
                described = true;
            }
            return row;
        }

        // Puts column i of the current row into its slot, reusing the text the slot holds.
        // The column's value is read through one sqlite3_value: each column call would
        // look the value up again. The value is unprotected, which is safe here since the
        // manager's lock keeps every other use of the connection out.
        void readColumn(int i)
        {
            sqlite3_value* value = sqlite3_column_value(statement.get(), i);
            nlohmann::json& slot = *slots[static_cast<std::size_t>(i)];
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                slot = static_cast<std::int64_t>(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                slot = sqlite3_value_double(value);
                break;
            case SQLITE_NULL:
                slot = nullptr;
                break;
            default: {
                // Text and blobs alike arrive as bytes; the length comes after the bytes
                // are asked for, and an empty blob may come as no bytes at all.
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
                auto size = bytes ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0;
                if (!bytes)
                    bytes = "";
                if (slot.is_string())
                    slot.get_ref<std::string&>().assign(bytes, size);
                else
                    slot = std::string(bytes, size);
            }
            }
        }

        sqlite3* db;
        StatementHandle statement;
        nlohmann::json row = nlohmann::json::object();
        std::vector<nlohmann::json*> slots;
        bool described = false;
    };

    // The prepared statement for sql with the arguments bound. The statement is released
    // (reset, bindings cleared) when the returned use ends, so that no finished or failed
    // statement keeps a read open or points at argument texts that are gone.
    struct Use {
        Prepared* prepared;
        explicit Use(Prepared& p)
            : prepared(&p)
        {
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use()
        {
            sqlite3_reset(prepared->statement.get());
            sqlite3_clear_bindings(prepared->statement.get());
        }
        Prepared* operator->() const { return prepared; }
    };

    Use statement(const std::string& sql, const Arguments& arguments)
    {
        auto it = statements.find(sql);
        if (it == statements.end()) {
            if (statements.size() >= kStatementCacheLimit)
                statements.clear();
            it = statements.emplace(sql, std::make_unique<Prepared>(database.getHandle(), sql)).first;
        }
        auto& prepared = *it->second;
        try {
            for (std::size_t i = 0; i < arguments.size(); ++i)
                prepared.bind(static_cast<int>(i + 1), arguments[i]);
        } catch (...) {
            sqlite3_clear_bindings(prepared.statement.get());
            throw;
        }
        return Use(prepared);
    }

    SQLite::Database database;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> statements;
};

void DBManager::putText(nlohmann::json& row, const char* column, const std::optional<std::string>& value)
{
    if (value)
        row[column] = *value;
}

nlohmann::json DBManager::textArgument(const std::optional<std::string>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

namespace {

std::mutex& sharedManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The shared manager, made on first use and ended by closeSharedInstance(); a plain pointer,
// so that the process's exit never ends it behind the program's back.
DBManager*& sharedManagerSlot()
{
    static DBManager* shared = nullptr;
    return shared;
}

}

DBManager& DBManager::sharedInstance()
{
    std::lock_guard lock(sharedManagerMutex());
    auto& shared = sharedManagerSlot();
    if (!shared)
        shared = new DBManager(kit::Directories::documents() / kFileName);
    return *shared;
}

void DBManager::closeSharedInstance()
{
    std::unique_ptr<DBManager> ended;
    {
        std::lock_guard lock(sharedManagerMutex());
        ended.reset(std::exchange(sharedManagerSlot(), nullptr));
    }
}

void DBManager::resetSharedInstanceForTesting()
{
    closeSharedInstance();
}

struct DBManager::RetryLink {
    std::mutex mutex;
    DBManager* manager = nullptr;
    // Main thread only.
    kit::TimerId timer = 0;
};

DBManager::DBManager(std::filesystem::path path)
    : m_path(std::move(path))
    , m_retryLink(std::make_shared<RetryLink>())
{
    m_retryLink->manager = this;
    // The file and its tables exist from the manager's making on (the state object makes
    // it at start-up), not only from the first query.
    std::lock_guard lock(m_mutex);
    (void)connection();
}

DBManager::~DBManager()
{
    {
        // A retry timer that fires from now on finds no manager.
        std::lock_guard unlink(m_retryLink->mutex);
        m_retryLink->manager = nullptr;
    }
    // Changes kept in memory get a last chance to reach the file.
    std::lock_guard lock(m_mutex);
    if (!m_inMemory || m_kept.empty())
        return;
    (void)connection(true);
    if (m_inMemory && !m_kept.empty())
        kit::log("database: ", m_kept.size(), " changes could not be stored in ", m_path.filename().string(),
            " and are lost");
}

void DBManager::noteFailure(const std::exception& error)
{
    m_lastError = error.what();
    if (isDamage(error)) {
        kit::log("database: error: ", error.what());
        m_trouble = Trouble::Damaged;
    } else if (isStorageFailure(error) && !m_inMemory) {
        m_trouble = Trouble::Unwritable;
    } else {
        kit::log("database: error: ", error.what());
    }
}

DBManager::Connection* DBManager::connection(bool retryNow)
{
    // A list of changes is made on one connection, whatever happens meanwhile.
    if (m_inTransaction)
        return m_connection.get();
    if (m_trouble == Trouble::None && m_connection
        && (!m_inMemory || (!retryNow && kit::Clock::current().uptime() < m_nextTry)))
        return m_connection.get();

    // The file's connection is closed before anything is done with the file.
    if (!m_inMemory && m_connection && m_trouble == Trouble::Damaged)
        leaveFileAsFound(*m_connection);
    if (!m_inMemory)
        m_connection.reset();
    if (m_trouble != Trouble::Unwritable) {
        // A damaged file is set aside and a fresh one tried once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_trouble == Trouble::Damaged) {
                m_trouble = Trouble::None;
                setDamagedFileAside();
            }
            auto file = openFile();
            if (file && catchUp(*file)) {
                if (m_inMemory)
                    kit::log("database: ", m_path.filename().string(), " can be written again; the ", m_kept.size(),
                        " changes kept in memory are stored");
                if (!m_kept.empty())
                    m_toldUnwritable = false;
                m_kept.clear();
                m_inMemory = false;
                m_connection = std::move(file);
                return m_connection.get();
            }
            if (m_trouble != Trouble::Damaged)
                break;
        }
    }
    m_trouble = Trouble::None;
    if (!m_inMemory)
        keepInMemory();
    if (!retryNow)
        m_nextTry = kit::Clock::current().uptime() + kRetrySeconds;
    if (m_inMemory && hasPendingChanges())
        armRetry();
    return m_connection.get();
}

bool DBManager::hasPendingChanges() const
{
    return !m_kept.empty() || m_damagedCopy.has_value();
}

void DBManager::armRetry()
{
    if (m_retryArmed)
        return;
    m_retryArmed = true;
    // Timers belong to the main thread, and this may run on any; the timer is started by a
    // task on the main loop. A run that is killed while idle loses nothing it could store.
    kit::MainQueue::async([link = m_retryLink] {
        auto& loop = kit::RunLoop::main();
        if (link->timer && loop.isScheduled(link->timer))
            return;
        link->timer = loop.schedule(
            kRetrySeconds,
            [link] {
                std::lock_guard guard(link->mutex);
                if (link->manager && link->manager->retryPendingChanges())
                    return;
                kit::RunLoop::main().cancelTimer(link->timer);
                link->timer = 0;
            },
            kRetrySeconds);
    });
}

bool DBManager::retryPendingChanges()
{
    std::lock_guard lock(m_mutex);
    if (m_inMemory && hasPendingChanges())
        (void)connection(true);
    bool waiting = m_inMemory && hasPendingChanges();
    if (!waiting)
        m_retryArmed = false;
    return waiting;
}

void DBManager::setDamagedFileAside()
{
    // The log goes with the file when it holds anything; the shared-memory file only
    // indexes the log and is made again by whoever reads it. Neither may stay behind for
    // the fresh file.
    std::error_code error;
    std::filesystem::path log = m_path.string() + "-wal";
    if (std::filesystem::exists(log, error) && std::filesystem::file_size(log, error) == 0)
        std::filesystem::remove(log, error);
    std::filesystem::remove(m_path.string() + "-shm", error);
    if (auto aside = kit::setDamagedFileAside(m_path, { "-wal" }))
        m_damagedCopy = aside;
}

void DBManager::leaveFileAsFound(Connection& damaged)
{
    // Closing the last connection would copy what its log holds into the damaged file; the
    // log is set aside with the file instead, so that the file is kept as it was found.
    sqlite3_db_config(damaged.database.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

std::unique_ptr<DBManager::Connection> DBManager::openFile()
{
    // SQLite would wait for ever on a FIFO, read a device without end, and cannot use a
    // directory: the file and its companions come in through the home's door, which lets
    // only regular files within their bound pass and sets anything else aside, so that
    // SQLite makes a fresh one in its place.
    auto admitted = kit::admitHomeFile(m_path, kMaxFileBytes, { "-wal", "-journal", "-shm" });
    if (admitted.state == kit::HomeFileState::Refused) {
        // Neither usable nor set aside (a read-only home): nothing of it is opened.
        m_lastError = "it is not a file the database can use";
        m_trouble = Trouble::Unwritable;
        return nullptr;
    }
    // A file set aside for a log past the bound is itself sound: its rows are carried.
    if (admitted.aside && !m_damagedCopy && isRegularFileWithin(*admitted.aside, kMaxFileBytes))
        m_damagedCopy = admitted.aside;
    std::unique_ptr<Connection> connection;
    try {
        // The file holds the user's conversations. SQLite gives its log files the main
        // file's permissions, so making that owner-only first covers them all.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            auto file = std::filesystem::path(m_path.string() + suffix);
            if (*suffix == '\0' || std::filesystem::exists(file))
                kit::makeOwnerOnlyFile(file);
        }
        connection = std::make_unique<Connection>(m_path.string());
        auto& db = connection->database;
        // The file's schema is checked before anything is written into it, so that a file
        // that holds what the client did not make is set aside as it was found.
        auto missing = DBSchema::check(db.getHandle());
        // A write-ahead log keeps every commit atomic without a flush to the disk per
        // message, which a busy conversation would otherwise pay on the main thread.
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA synchronous=NORMAL");
        DBSchema::complete(db, missing);
        CustomTools::addSkipBackupAttributeToItemAtURL(m_path);
        return connection;
    } catch (const std::exception& e) {
        m_lastError = e.what();
        if (isDamage(e)) {
            kit::log("database: cannot open ", m_path.filename().string(), ": ", e.what());
            m_trouble = Trouble::Damaged;
            if (connection)
                leaveFileAsFound(*connection);
        } else {
            m_trouble = Trouble::Unwritable;
        }
        return nullptr;
    }
}

bool DBManager::catchUp(Connection& file)
{
    if (!m_damagedCopy && m_kept.empty())
        return true;
    try {
        SQLite::Transaction transaction(file.database);
        std::optional<DBSalvage::Carried> carried;
        if (m_damagedCopy)
            if (auto reader = DBSalvage::openForReading(*m_damagedCopy, kMaxFileBytes))
                carried = DBSalvage::carryReadableRows(reader->getHandle(), file.database.getHandle());
        for (const auto& change : m_kept) {
            // A change that the file refuses by itself (its statement, not the disk) is
            // logged and left out rather than holding back all the others.
            try {
                file.statement(change.sql, change.arguments)->exec();
            } catch (const std::exception& e) {
                if (isDamage(e) || isStorageFailure(e))
                    throw;
                kit::log("database: error: a change kept in memory cannot be stored: ", e.what());
            }
        }
        transaction.commit();
        if (m_damagedCopy)
            kit::log("database: ", carried ? carried->rows : 0, " readable rows of ",
                m_damagedCopy->filename().string(), " are carried into the new ", m_path.filename().string(),
                carried && carried->skipped
                    ? " (" + std::to_string(carried->skipped) + " damaged stretches passed over)"
                    : std::string());
        m_damagedCopy.reset();
        return true;
    } catch (const std::exception& e) {
        m_lastError = e.what();
        m_trouble = isDamage(e) ? Trouble::Damaged : Trouble::Unwritable;
        return false;
    }
}

void DBManager::keepInMemory()
{
    try {
        auto memory = std::make_unique<Connection>(":memory:");
        DBSchema::prepare(memory->database);
        if (auto reader = DBSalvage::openForReading(m_damagedCopy.value_or(m_path), kMaxFileBytes))
            (void)DBSalvage::carryReadableRows(reader->getHandle(), memory->database.getHandle());
        m_connection = std::move(memory);
        m_inMemory = true;
    } catch (const std::exception& e) {
        kit::log("database: error: no copy in memory: ", e.what());
        m_connection.reset();
        return;
    }
    if (m_toldUnwritable)
        return;
    m_toldUnwritable = true;
    kit::log("database: cannot write ", m_path.filename().string(), " (", m_lastError,
        "); its history is read from a copy in memory, where changes are kept until it can be written again");
    // The person learns once that nothing can be stored; the toast shows on the main thread.
    kit::MainQueue::async([] { CustomTools::showTipViewWithText(CustomTools::kFullDiskTip); });
}

bool DBManager::withConnection(const std::function<bool(Connection&)>& work, const std::function<bool()>& repeatable)
{
    // Work that finds the file damaged or unwritable is done again on the fresh file that
    // replaces it or on the copy in memory, so that a change is not lost and a query is
    // answered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* connection = this->connection();
        if (!connection)
            return false;
        try {
            return work(*connection);
        } catch (const std::exception& e) {
            noteFailure(e);
            if (m_trouble == Trouble::None || m_inTransaction || (repeatable && !repeatable()))
                return false;
        }
    }
    return false;
}

bool DBManager::execute(const std::string& sql, const Arguments& arguments)
{
    return withConnection([&](Connection& connection) {
        connection.statement(sql, arguments)->exec();
        if (m_inMemory) {
            m_kept.push_back({ sql, arguments });
            armRetry();
        } else
            m_toldUnwritable = false;
        return true;
    });
}

bool DBManager::insertData(const nlohmann::json& data, const std::string& table)
{
    auto insertRow = [&](const nlohmann::json& row) {
        if (!row.is_object() || row.empty() || !isIdentifier(table)) {
            kit::log("database: error: not a row for table ", table);
            return false;
        }
        std::string columns, placeholders;
        Arguments values;
        values.reserve(row.size());
        for (auto const& [key, value] : row.items()) {
            if (!isIdentifier(key)) {
                kit::log("database: error: not a column name: ", key);
                return false;
            }
            columns += (values.empty() ? "" : ",") + key;
            placeholders += values.empty() ? "?" : ",?";
            values.push_back(value);
        }
        return execute("INSERT OR REPLACE into " + table + " (" + columns + ") values (" + placeholders + ")", values);
    };

    std::lock_guard lock(m_mutex);
    if (!data.is_array())
        return insertRow(data);
    if (data.empty())
        return true;
    // A list that finds the file damaged or unwritable is stored again, whole, on the fresh
    // file or the copy in memory.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* connection = this->connection();
        if (!connection)
            return false;
        auto kept = m_kept.size();
        try {
            // One transaction for the list: every row is still tried on its own, and a
            // failed row is reported, but the list costs one commit instead of one per row.
            SQLite::Transaction transaction(connection->database);
            m_inTransaction = true;
            bool all = true;
            for (auto const& row : data)
                all = insertRow(row) && all;
            m_inTransaction = false;
            if (m_trouble != Trouble::None)
                continue;
            transaction.commit();
            return all;
        } catch (const std::exception& e) {
            m_inTransaction = false;
            m_kept.resize(kept);
            noteFailure(e);
            if (m_trouble == Trouble::None)
                return false;
        }
    }
    return false;
}

bool DBManager::updateWithSql(const std::string& sql, const Arguments& arguments)
{
    std::lock_guard lock(m_mutex);
    return execute(sql, arguments);
}

bool DBManager::updateWithSql(const std::string& sql)
{
    return updateWithSql(sql, {});
}

bool DBManager::deleteWithSql(const std::string& sql)
{
    return deleteWithSql(sql, {});
}

std::atomic<std::uint64_t>& DBManager::rowsReadCounter()
{
    static std::atomic<std::uint64_t> counter { 0 };
    return counter;
}

std::uint64_t DBManager::rowsRead()
{
    return rowsReadCounter().load(std::memory_order_relaxed);
}

std::vector<nlohmann::json> DBManager::executeSqlWithResult(const std::string& sql)
{
    return executeSqlWithResult(sql, {});
}

bool DBManager::deleteWithSql(const std::string& sql, const Arguments& arguments)
{
    std::lock_guard lock(m_mutex);
    return execute(sql, arguments);
}

std::vector<nlohmann::json> DBManager::executeSqlWithResult(const std::string& sql, const Arguments& arguments)
{
    std::vector<nlohmann::json> rows;
    if (!enumerateRowsWithSql(sql, arguments, [&](const nlohmann::json& row) { rows.push_back(row); }))
        rows.clear();
    return rows;
}

bool DBManager::enumerateRowsWithSql(
    const std::string& sql, const Arguments& arguments, const std::function<void(const nlohmann::json& row)>& visit)
{
    std::lock_guard lock(m_mutex);
    // A query is asked again only when it failed before its first row was visited.
    bool visited = false;
    return withConnection(
        [&](Connection& connection) {
            auto statement = connection.statement(sql, arguments);
            const auto& row = statement->rowMap();
            int count = static_cast<int>(statement->slots.size());
            while (statement->step()) {
                for (int i = 0; i < count; ++i)
                    statement->readColumn(i);
                visited = true;
                rowsReadCounter().fetch_add(1, std::memory_order_relaxed);
                visit(row);
            }
            return true;
        },
        [&] { return !visited; });
}

}
