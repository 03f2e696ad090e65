#pragma once
// The app's one SQLite database, Documents/"Zun.db", with its five tables: the chat
// messages and partners, the watch history, the local recordings and the chat files still
// to be downloaded. It offers four
// generic operations (insert rows given as maps, update, delete, query rows as maps),
// every value bound to a "?" placeholder, all serialised under one lock so that any
// thread may call them. A damaged file, and one that holds what the client did not make, is
// set aside and its readable rows carried into a fresh one; a file that cannot be written (a
// full disk, a read-only home) is read from a copy in memory that also takes the changes
// until they can be stored.

#include "DBSchema.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zun {

class DBManager {
public:
    // The values bound to a statement's placeholders, in order: null, booleans (as 0 or
    // 1), integers, reals and texts.
    using Arguments = std::vector<nlohmann::json>;

    // The tables in the order they are created, each with its exact CREATE statement.
    using TableDefinition = DBSchema::Part;
    [[nodiscard]] static std::span<const TableDefinition> tableDefinitions() { return DBSchema::tables(); }

    [[nodiscard]] static DBManager& sharedInstance();
    // Ends the shared manager, storing the changes it keeps in memory if the file can be
    // written by then. The program calls it as it quits, once nothing uses the database any
    // more: the shared manager is never ended by the process's own exit, whose order of
    // taking down static objects would be no order at all. A use after it opens the file
    // again.
    static void closeSharedInstance();
    // The same, so that the next use opens the file in the home of the moment: each test
    // has a home of its own.
    static void resetSharedInstanceForTesting();

    // Puts a model's text into a row map; an absent text leaves its column out, so that
    // the column is NULL and reads back as none.
    static void putText(nlohmann::json& row, const char* column, const std::optional<std::string>& value);
    // A model's text as a bound value: the text, or NULL when absent.
    [[nodiscard]] static nlohmann::json textArgument(const std::optional<std::string>& value);

    // A manager of its own over the file at path (tests and benchmarks); the app uses
    // sharedInstance(), whose file is Documents/"Zun.db". Making one opens the file and
    // creates whatever table is missing. Ending one stores the changes kept in memory if
    // the file can be written by then.
    explicit DBManager(std::filesystem::path path);
    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // Adds one row for a map from column name to value, or one row per map of a list
    // (all in one transaction, every map tried). True when every row was stored; an
    // empty list stores nothing and succeeds. Table and column names must be plain
    // identifiers, since they cannot be bound.
    bool insertData(const nlohmann::json& data, const std::string& table);
    // Runs one update or delete statement with its arguments; true when it succeeded.
    bool updateWithSql(const std::string& sql, const Arguments& arguments);
    bool updateWithSql(const std::string& sql);
    bool deleteWithSql(const std::string& sql, const Arguments& arguments);
    bool deleteWithSql(const std::string& sql);
    // Runs one query; each result row becomes a map from column name to value (NULL as
    // null), in the order the query yields them. Empty when nothing matches or the query
    // fails.
    [[nodiscard]] std::vector<nlohmann::json> executeSqlWithResult(const std::string& sql, const Arguments& arguments);
    [[nodiscard]] std::vector<nlohmann::json> executeSqlWithResult(const std::string& sql);
    // The same query with each row handed to visit as it is read, in one map that is
    // refilled for every row (copy what you keep), so that reading many rows allocates
    // little. False when the query failed; rows before the failure were visited. visit
    // runs under the manager's lock and must not use the manager.
    bool enumerateRowsWithSql(const std::string& sql, const Arguments& arguments,
        const std::function<void(const nlohmann::json& row)>& visit);

    // How many rows the queries of every manager have read since the program started:
    // tests use it to see that work grows with what is stored, not with what was stored
    // before.
    [[nodiscard]] static std::uint64_t rowsRead();

private:
    static std::atomic<std::uint64_t>& rowsReadCounter();

    struct Connection;
    // A change made while the file could not be written, kept to be made on the file once
    // writing works again.
    struct KeptChange {
        std::string sql;
        Arguments arguments;
    };
    // What stops the connection from being used further, found by the last operation.
    enum class Trouble { None, Damaged, Unwritable };

    // The connection to use, called with the lock held. Normally the file's, opened on
    // first use with whatever of the tables is missing. A file found damaged (not a
    // database, or malformed) is set aside with a time stamp and a fresh one takes its
    // place, with the rows of the damaged file that can still be read. When the file
    // cannot be written (a full disk, a read-only home), a copy in memory of what it holds
    // serves instead: reads see the history and every change made since, and those
    // changes are made on the file once it can be written again: tried every kRetrySeconds
    // on a timer, at a use after that, and when the manager ends. None when not even that
    // works.
    Connection* connection(bool retryNow = false);
    // The file opened for reading and writing with its tables, or none; m_trouble and
    // m_lastError say why.
    std::unique_ptr<Connection> openFile();
    // Carries the rows of a damaged file set aside into the file, then makes the kept
    // changes on it, all in one transaction. False (with m_trouble) when that failed.
    bool catchUp(Connection& file);
    // Renames the damaged file aside, with its log, for its rows to be carried over.
    void setDamagedFileAside();
    // Keeps the connection to a damaged file from writing into the file when it closes.
    static void leaveFileAsFound(Connection& damaged);
    // Moves to a copy in memory of what can still be read from the file.
    void keepInMemory();
    // Remembers a failed operation: logs it, unless it says that the file is damaged or
    // cannot be written, which are dealt with (and said) once by connection().
    void noteFailure(const std::exception& error);
    // Whether something held in memory waits for the file: kept changes, or the rows of a
    // damaged file set aside.
    [[nodiscard]] bool hasPendingChanges() const;
    // Makes sure that the retry timer runs while something waits in memory, so that it
    // reaches the file without any further use of the database. Called with the lock held.
    void armRetry();
    // The retry timer's turn: tries the file again; true while something still waits.
    bool retryPendingChanges();
    // Runs work on the connection, and once more on the one that takes its place when it
    // found the file damaged or unwritable, unless repeatable says it cannot be repeated.
    bool withConnection(const std::function<bool(Connection&)>& work, const std::function<bool()>& repeatable = {});
    bool execute(const std::string& sql, const Arguments& arguments);

    std::filesystem::path m_path;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    Trouble m_trouble = Trouble::None;
    std::string m_lastError;
    bool m_inTransaction = false;
    // Whether m_connection is the copy in memory, and the changes made on it since.
    bool m_inMemory = false;
    std::vector<KeptChange> m_kept;
    // When the file is tried again, on the clock's steady scale.
    double m_nextTry = 0;
    // Set from the moment the person has been told that nothing can be stored until a
    // change reaches the file, so that a disk that stays full is reported only once.
    bool m_toldUnwritable = false;
    // A damaged file set aside whose readable rows have not reached the file yet.
    std::optional<std::filesystem::path> m_damagedCopy;
    // The retry timer lives on the main run loop and may fire after the manager has ended;
    // it reaches the manager through this, which the manager's end empties.
    struct RetryLink;
    std::shared_ptr<RetryLink> m_retryLink;
    // Set while a retry timer runs or is about to be scheduled.
    bool m_retryArmed = false;
};

}
