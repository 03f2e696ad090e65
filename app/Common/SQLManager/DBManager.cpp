#include "DBManager.h"

#include "Common/CustomTools.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <sqlite3.h>
#include <unordered_map>

namespace zun {

namespace {

constexpr const char* kFileName = "Zun.db";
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

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
}

struct DBManager::Connection {
    explicit Connection(const std::filesystem::path& path)
        // The manager's own lock serialises every use of the connection, so SQLite's
        // per-call locking would only add cost.
        : database(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX)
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
        {
            sqlite3_stmt* prepared = nullptr;
            int result = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr);
            statement.reset(prepared);
            check(result);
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
        std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement;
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

const std::vector<std::pair<std::string, std::string>>& DBManager::tableDefinitions()
{
    static const std::vector<std::pair<std::string, std::string>> tables {
        { "MesgTab",
            "CREATE TABLE MesgTab (uid VARCHAR, message VARCHAR, path VARCHAR, type VARCHAR, time VARCHAR, messagefrom "
            "VARCHAR, status VARCHAR, duration VARCHAR, width VARCHAR, height VARCHAR, isRead VARCHAR, userid "
            "VARCHAR)" },
        { "MesgeSenderTab",
            "CREATE TABLE MesgeSenderTab (uid VARCHAR, nickname VARCHAR, userface VARCHAR, userid VARCHAR)" },
        { "HistoryTab",
            "CREATE TABLE HistoryTab (vid VARCHAR, title VARCHAR, nickname VARCHAR, gamename VARCHAR, imgurl VARCHAR, "
            "videourl VARCHAR, videodura VARCHAR, view_count VARCHAR, good_count VARCHAR, lastTime VARCHAR)" },
        { "RecordTab",
            "CREATE TABLE RecordTab (title VARCHAR, path VARCHAR, thumbUrl VARCHAR, duration VARCHAR, length Long, "
            "time "
            "VARCHAR, status VARCHAR, orientation VARCHAR)" },
    };
    return tables;
}

void DBManager::putText(nlohmann::json& row, const char* column, const std::optional<std::string>& value)
{
    if (value)
        row[column] = *value;
}

nlohmann::json DBManager::textArgument(const std::optional<std::string>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

DBManager& DBManager::sharedInstance()
{
    static DBManager shared(kit::Directories::documents() / kFileName);
    return shared;
}

DBManager::DBManager(std::filesystem::path path)
    : m_path(std::move(path))
{
    // The file and its tables exist from the manager's making on (the state object makes
    // it at start-up), not only from the first query. A file that cannot be opened now is
    // tried again at the next operation.
    std::lock_guard lock(m_mutex);
    (void)connection();
}

DBManager::~DBManager() = default;

void DBManager::noteFailure(const std::exception& error)
{
    kit::log("database: error: ", error.what());
    if (isDamage(error))
        m_damaged = true;
}

void DBManager::setDamagedFileAside()
{
    m_connection.reset();
    m_damaged = false;
    // The damaged file is kept for whoever wants to look into it, never deleted; its log
    // and shared-memory files go with it, so that the fresh file does not replay them.
    auto stamp = std::to_string(static_cast<long long>(kit::Clock::current().now()));
    std::string aside = m_path.filename().string() + ".damaged-" + stamp;
    std::error_code error;
    std::filesystem::rename(m_path, m_path.parent_path() / aside, error);
    if (error) {
        kit::log("database: cannot set the damaged ", m_path.filename().string(), " aside: ", error.message());
        return;
    }
    for (const char* suffix : { "-wal", "-shm" }) {
        auto side = m_path.string() + suffix;
        std::error_code ignored;
        if (std::filesystem::exists(side, ignored))
            std::filesystem::rename(side, m_path.parent_path() / (aside + suffix), ignored);
    }
    kit::log("database: ", m_path.filename().string(), " was damaged; it is kept as ", aside,
        " and a new, empty database takes its place");
}

DBManager::Connection* DBManager::connection()
{
    if (m_damaged)
        setDamagedFileAside();
    if (m_connection)
        return m_connection.get();
    auto opened = open();
    if (!opened && m_damaged) {
        setDamagedFileAside();
        opened = open();
    }
    return opened;
}

DBManager::Connection* DBManager::open()
{
    try {
        // The file holds the user's conversations. SQLite gives its log files the main
        // file's permissions, so making that owner-only first covers them all.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            auto file = std::filesystem::path(m_path.string() + suffix);
            if (*suffix == '\0' || std::filesystem::exists(file))
                kit::makeOwnerOnlyFile(file);
        }
        auto connection = std::make_unique<Connection>(m_path);
        auto& db = connection->database;
        // A write-ahead log keeps every commit atomic without a flush to the disk per
        // message, which a busy conversation would otherwise pay on the main thread.
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA synchronous=NORMAL");

        // Create whatever table is missing, not only on a new file: a first start that
        // was cut short may have left the file without its tables, and every later write
        // would fail.
        std::set<std::string> present;
        SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.executeStep())
            present.insert(tables.getColumn(0).getString());
        bool missing = false;
        for (auto const& [name, create] : tableDefinitions())
            missing = missing || !present.contains(name);
        if (missing) {
            SQLite::Transaction transaction(db);
            for (auto const& [name, create] : tableDefinitions())
                if (!present.contains(name))
                    db.exec(create);
            transaction.commit();
        }
        // The chat screens read a partner's newest page of messages; without this index
        // every page scans all messages of every account.
        db.exec("CREATE INDEX IF NOT EXISTS MesgTab_owner_partner_time ON MesgTab (userid, uid, time)");
        m_connection = std::move(connection);
        CustomTools::addSkipBackupAttributeToItemAtURL(m_path);
    } catch (const std::exception& e) {
        kit::log("database: cannot open ", m_path.filename().string(), ": ", e.what());
        m_damaged = isDamage(e);
        return nullptr;
    }
    return m_connection.get();
}

bool DBManager::execute(const std::string& sql, const Arguments& arguments)
{
    // A change that finds the file damaged is made again on the fresh file that replaces
    // it, so that it is not lost.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* connection = this->connection();
        if (!connection)
            return false;
        try {
            connection->statement(sql, arguments)->exec();
            return true;
        } catch (const std::exception& e) {
            noteFailure(e);
            if (!m_damaged || m_inTransaction)
                return false;
        }
    }
    return false;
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
    // A list that finds the file damaged is stored again, whole, on the fresh file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* connection = this->connection();
        if (!connection)
            return false;
        try {
            // One transaction for the list: every row is still tried on its own, and a
            // failed row is reported, but the list costs one commit instead of one per row.
            SQLite::Transaction transaction(connection->database);
            m_inTransaction = true;
            bool all = true;
            for (auto const& row : data)
                all = insertRow(row) && all;
            m_inTransaction = false;
            if (m_damaged)
                continue;
            transaction.commit();
            return all;
        } catch (const std::exception& e) {
            m_inTransaction = false;
            noteFailure(e);
            if (!m_damaged)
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
    auto* connection = this->connection();
    if (!connection)
        return false;
    try {
        auto statement = connection->statement(sql, arguments);
        const auto& row = statement->rowMap();
        int count = static_cast<int>(statement->slots.size());
        while (statement->step()) {
            for (int i = 0; i < count; ++i)
                statement->readColumn(i);
            visit(row);
        }
        return true;
    } catch (const std::exception& e) {
        noteFailure(e);
        return false;
    }
}

}
