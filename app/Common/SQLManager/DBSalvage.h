#pragma once
// What can still be read of a database file that cannot be used as it is: one that is
// damaged, holds what the client did not make, or cannot be written. It is opened without
// anything being written into it or beside it, and the rows of the client's tables that can
// be read are carried, column by column as the client names them, into a file of the
// client's own layout.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

struct sqlite3;
namespace SQLite {
class Database;
}

namespace zun {

class DBSalvage {
public:
    struct Carried {
        std::size_t rows = 0;
        // The stretches of rows that could not be read and were passed over.
        std::size_t skipped = 0;
    };

    // The file opened for reading only, with what its write-ahead log holds where that can
    // be read and is at most maxBytes long; none when it is not a regular file or nothing of
    // it reads.
    [[nodiscard]] static std::unique_ptr<SQLite::Database> openForReading(
        const std::filesystem::path& path, std::uint64_t maxBytes);
    // Copies every row of the client's tables that can be read from `from` into the same
    // table of `to`, which has the client's layout. Throws when `to` cannot take a row.
    static Carried carryReadableRows(sqlite3* from, sqlite3* to);
};

}
