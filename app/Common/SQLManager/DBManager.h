#pragma once
// The app's one SQLite database, Documents/"Zun.db", with its four tables: the chat
// messages and partners, the watch history and the local recordings. It offers four
// generic operations (insert rows given as maps, update, delete, query rows as maps),
// every value bound to a "?" placeholder, all serialised under one lock so that any
// thread may call them.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class DBManager {
public:
    // The values bound to a statement's placeholders, in order: null, booleans (as 0 or
    // 1), integers, reals and texts.
    using Arguments = std::vector<nlohmann::json>;

    // The tables in the order they are created, each with its exact CREATE statement.
    static const std::vector<std::pair<std::string, std::string>>& tableDefinitions();

    [[nodiscard]] static DBManager& sharedInstance();

    // Puts a model's text into a row map; an absent text leaves its column out, so that
    // the column is NULL and reads back as none.
    static void putText(nlohmann::json& row, const char* column, const std::optional<std::string>& value);
    // A model's text as a bound value: the text, or NULL when absent.
    [[nodiscard]] static nlohmann::json textArgument(const std::optional<std::string>& value);

    // A manager of its own over the file at path (tests and benchmarks); the app uses
    // sharedInstance(), whose file is Documents/"Zun.db". Making one opens the file and
    // creates whatever table is missing.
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

private:
    struct Connection;

    // Opens the file when it is not open yet and creates whatever of the four tables is
    // missing. A file found damaged (not a database, or malformed) is renamed aside with
    // a time stamp and a fresh one takes its place. Called with the lock held.
    Connection* connection();
    Connection* open();
    void setDamagedFileAside();
    // Logs a failed operation and remembers when it says the file is damaged.
    void noteFailure(const std::exception& error);
    bool execute(const std::string& sql, const Arguments& arguments);

    std::filesystem::path m_path;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    bool m_damaged = false;
    bool m_inTransaction = false;
};

}
