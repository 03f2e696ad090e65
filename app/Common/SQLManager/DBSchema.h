#pragma once
// The layout of the app's database: its tables and indexes exactly as the client makes
// them, the check that a file holds that layout and nothing else, and the making of what of
// it a file lacks. Every version of the client made its file from these statements (later
// versions added a table and an index, and a file that lacked a column got it added), so a
// file that holds a part of the layout and nothing besides (SQLite's own statistics and
// sequence tables aside) is the client's own. Anything else in it (a trigger that refuses or swallows inserts, a
// constraint, a unique index, a view or a table of another layout in a table's place, a column of another name) was
// made by someone else and cannot be trusted with the client's writes.

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
namespace SQLite {
class Database;
}

namespace zun {

// A statement prepared through the sqlite3 interface itself, finalised when it goes.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
// Prepares sql on database; throws SQLite::Exception when it cannot be prepared.
[[nodiscard]] StatementHandle prepareStatement(sqlite3* database, const std::string& sql);

class DBSchema {
public:
    // A table or an index of the client's, with the exact statement that makes it, as
    // SQLite keeps it in the file.
    struct Part {
        const char* name;
        const char* create;
    };
    // What of the layout a file of the client's own lacks.
    struct Missing {
        std::vector<const Part*> tables;
        // A column of a table that the file has, as its table and its definition.
        std::vector<std::pair<const Part*, std::string>> columns;
        std::vector<const Part*> indexes;
        [[nodiscard]] bool empty() const { return tables.empty() && columns.empty() && indexes.empty(); }
    };

    // The tables in the order they are created. Constant data, so that a manager ending as
    // late as the process itself still finds them.
    [[nodiscard]] static std::span<const Part> tables();
    [[nodiscard]] static std::span<const Part> indexes();

    // Reads the file's schema: what of the layout it lacks. Throws SQLite::Exception with
    // SQLITE_CORRUPT, saying what the file holds that the client did not make, when it holds
    // anything else, and the error of the read when the schema cannot be read. Writes
    // nothing, so that a file set aside for it stays as it was found.
    [[nodiscard]] static Missing check(sqlite3* database);
    // Makes what the file lacks, in one transaction. An error here is one of the making
    // (a full disk), never a sign that the file is damaged.
    static void complete(SQLite::Database& database, const Missing& missing);
    // Both, for a file that is written at once anyway (a fresh one, the copy in memory).
    static void prepare(SQLite::Database& database);

    // The names of a table's columns, found as SQLite finds the table (whatever the case
    // of its name); empty when the table is missing or cannot be read.
    [[nodiscard]] static std::vector<std::string> columnsOf(sqlite3* database, const std::string& table);
    // The columns of a table's CREATE statement, each as its name and its definition
    // ("message VARCHAR"), in order.
    [[nodiscard]] static std::vector<std::pair<std::string, std::string>> columnDefinitions(const std::string& create);
};

}
