#include "DBSalvage.h"

#include "DBSchema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace zun {

namespace {

// The file's name as an SQLite URI with the given parameters; the characters that a URI
// gives a meaning are escaped.
std::string fileUri(const std::filesystem::path& path, const char* parameters)
{
    std::string uri = "file:";
    for (char c : path.string()) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            uri += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    return uri + "?" + parameters;
}

// Whether a query from the row id `start` on can read its first row (or find none).
bool readsFrom(sqlite3_stmt* probe, std::int64_t start)
{
    sqlite3_reset(probe);
    sqlite3_bind_int64(probe, 1, start);
    int result = sqlite3_step(probe);
    return result == SQLITE_ROW || result == SQLITE_DONE;
}

// The id of the first row from `start` on, when the table's tree can be walked to it; the
// probe reads the id alone, which a row whose columns lie on lost pages still has.
std::optional<std::int64_t> firstRowIdFrom(sqlite3_stmt* probe, std::int64_t start)
{
    sqlite3_reset(probe);
    sqlite3_bind_int64(probe, 1, start);
    if (sqlite3_step(probe) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(probe, 0);
}

// The first row id after `next` from which the table reads again, past a stretch that
// cannot be read: found by widening steps, then narrowed so that as few readable rows as
// possible are passed over. None when no later row id reads.
std::optional<std::int64_t> firstReadableAfter(sqlite3_stmt* probe, std::int64_t next)
{
    // SQLite gives rows positive ids, and steps widening from the smallest 64-bit integer
    // would end (after 2^63) before they reach them: a stretch that starts below 0 is passed
    // from 0 on.
    if (next < 0) {
        if (readsFrom(probe, 0))
            return 0;
        next = 0;
    }
    auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - static_cast<std::uint64_t>(next);
    std::int64_t bad = next;
    std::optional<std::int64_t> good;
    for (std::uint64_t step = 1; step != 0 && step <= room; step <<= 1) {
        auto start = static_cast<std::int64_t>(static_cast<std::uint64_t>(next) + step);
        if (readsFrom(probe, start)) {
            good = start;
            break;
        }
        bad = start;
    }
    while (good && *good - bad > 1) {
        std::int64_t middle = bad + (*good - bad) / 2;
        if (readsFrom(probe, middle))
            good = middle;
        else
            bad = middle;
    }
    return good;
}

// A name quoted for a statement.
std::string quotedName(const std::string& name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

// Whether the file's object of that name (whatever the case of its letters, as SQLite finds
// it) is a table of stored rows. A view or a virtual table of the name is not read: what it
// runs is whoever made it's choice, and it may never end.
bool isStoredTable(sqlite3* database, const char* name)
{
    try {
        auto find = prepareStatement(
            database, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
        sqlite3_bind_text(find.get(), 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(find.get()) != SQLITE_ROW)
            return false;
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(find.get(), 0));
        return sql && std::string_view(sql).starts_with("CREATE TABLE");
    } catch (const std::exception&) {
        return false;
    }
}

// The name by which a query reaches the row id of a table with these columns: a column may
// take any of SQLite's names for it. None when the columns take them all.
const char* rowIdName(const std::vector<std::string>& columns)
{
    for (const char* name : { "rowid", "_rowid_", "oid" })
        if (std::ranges::none_of(
                columns, [&](const std::string& column) { return sqlite3_stricmp(column.c_str(), name) == 0; }))
            return name;
    return nullptr;
}

// Copies the rows of a table without row ids (or whose columns take every name of its row
// id) as they read, in the order they read, until the first that cannot be read.
void carryInReadOrder(sqlite3* from, sqlite3* to, const std::string& read, const std::string& write, int count,
    DBSalvage::Carried& carried)
{
    StatementHandle reader, writer;
    try {
        reader = prepareStatement(from, read);
    } catch (const std::exception&) {
        return;
    }
    writer = prepareStatement(to, write);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(reader.get())) == SQLITE_ROW) {
        sqlite3_reset(writer.get());
        for (int i = 0; i < count; ++i)
            sqlite3_bind_value(writer.get(), i + 1, sqlite3_column_value(reader.get(), i));
        if (int stored = sqlite3_step(writer.get()); stored != SQLITE_DONE)
            throw SQLite::Exception(to, stored);
        ++carried.rows;
    }
    if (result != SQLITE_DONE)
        ++carried.skipped;
}

}

// Nothing is written into the file or beside it. Where its write-ahead log holds changes, the
// file is opened first as usual, which sees them but needs the log's shared-memory file to be
// there or to be made now; then, where that cannot be (a full disk cannot grow it), in
// exclusive locking mode, which keeps the log's index in memory instead and is never asked to
// write. Otherwise, or when neither reads, as an unchanging file, which needs nothing written
// at all and sees what the log's last checkpoint put into the file.
std::unique_ptr<SQLite::Database> DBSalvage::openForReading(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    std::error_code error;
    // Only a regular file is opened: SQLite would wait for ever on a FIFO. A log that is not
    // a regular file has no size, and neither it nor one past the bound is read.
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    auto log = std::filesystem::file_size(path.string() + "-wal", error);
    bool logged = !error && log > 0 && log <= maxBytes;
    struct Way {
        const char* parameters;
        int flags;
        bool exclusive;
        bool seesLog;
    };
    const Way ways[] = {
        { "mode=ro", SQLite::OPEN_READONLY, false, true },
        { "mode=rw", SQLite::OPEN_READWRITE, true, true },
        { "immutable=1", SQLite::OPEN_READONLY, false, false },
    };
    for (const auto& way : ways) {
        if (way.seesLog && !logged)
            continue;
        try {
            auto reader = std::make_unique<SQLite::Database>(
                fileUri(path, way.parameters), way.flags | SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX);
            // Closing would copy the log into the file, which is no reader's business.
            sqlite3_db_config(reader->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            if (way.exclusive)
                reader->exec("PRAGMA locking_mode=EXCLUSIVE");
            // A file cut short still names its old size in its header, and SQLite refuses
            // every page of a file shorter than its header says, unless the schema may be
            // written: then it reads the pages that are there. Nothing is written through
            // a reader, so the switch only lets it see what the file still holds.
            reader->exec("PRAGMA writable_schema=ON");
            (void)reader->execAndGet("SELECT count(*) FROM sqlite_master");
            return reader;
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

// A damaged page makes a stretch of rows unreadable: the copy passes over it to the first
// row that reads again, so that the rows after it are not lost with it. Rows keep their row
// ids, so that they keep their order. A column of the client's is read from the column of
// the same name to SQLite (whatever the case of its letters); a column that only one side
// has is left out.
DBSalvage::Carried DBSalvage::carryReadableRows(sqlite3* from, sqlite3* to)
{
    Carried carried;
    for (const auto& part : DBSchema::tables()) {
        const std::string table = part.name;
        if (!isStoredTable(from, part.name))
            continue;
        auto source = DBSchema::columnsOf(from, table);
        std::string readList, writeList, placeholders;
        int count = 0;
        for (const auto& column : DBSchema::columnsOf(to, table)) {
            auto found = std::ranges::find_if(
                source, [&](const std::string& name) { return sqlite3_stricmp(name.c_str(), column.c_str()) == 0; });
            if (found == source.end())
                continue;
            readList += "," + quotedName(*found);
            writeList += "," + quotedName(column);
            placeholders += ",?";
            ++count;
        }
        if (count == 0)
            continue;
        const char* idName = rowIdName(source);
        StatementHandle read, probe;
        try {
            if (!idName)
                throw SQLite::Exception("no name reaches the row id");
            const std::string id = idName;
            read = prepareStatement(
                from, "SELECT " + id + readList + " FROM " + table + " WHERE " + id + " >= ? ORDER BY " + id);
            probe = prepareStatement(
                from, "SELECT " + id + " FROM " + table + " WHERE " + id + " >= ? ORDER BY " + id + " LIMIT 1");
        } catch (const std::exception&) {
            carryInReadOrder(from, to, "SELECT " + readList.substr(1) + " FROM " + table,
                "INSERT INTO " + table + " (" + writeList.substr(1) + ") VALUES (" + placeholders.substr(1) + ")",
                count, carried);
            continue;
        }
        auto write = prepareStatement(
            to, "INSERT OR REPLACE INTO " + table + " (rowid" + writeList + ") VALUES (?" + placeholders + ")");
        std::optional<std::int64_t> next = std::numeric_limits<std::int64_t>::min();
        while (next) {
            sqlite3_reset(read.get());
            sqlite3_bind_int64(read.get(), 1, *next);
            int result = SQLITE_ROW;
            bool readAny = false;
            while ((result = sqlite3_step(read.get())) == SQLITE_ROW) {
                std::int64_t rowid = sqlite3_column_int64(read.get(), 0);
                // A damaged tree can hand back a row before the one asked from, or the same
                // rows again: the copy only ever moves forward, so it ends on any file. Such
                // a row is a failure at this place.
                if (rowid < *next) {
                    result = SQLITE_CORRUPT;
                    break;
                }
                readAny = true;
                sqlite3_reset(write.get());
                for (int i = 0; i <= count; ++i)
                    sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
                if (int stored = sqlite3_step(write.get()); stored != SQLITE_DONE)
                    throw SQLite::Exception(to, stored);
                ++carried.rows;
                if (rowid == std::numeric_limits<std::int64_t>::max()) {
                    result = SQLITE_DONE;
                    break;
                }
                *next = rowid + 1;
            }
            if (result == SQLITE_DONE)
                break;
            // A failure while moving on from a row that was read may lie on the way between
            // rows alone: the read starts again from the next row, looked up afresh.
            if (readAny)
                continue;
            ++carried.skipped;
            // The first row from here cannot be read. When its id still reads, only its
            // columns are lost (a long message whose overflow pages are gone): that one row
            // is passed over. Trying again from anywhere before it would only meet it again.
            if (auto failing = firstRowIdFrom(probe.get(), *next); failing && *failing >= *next) {
                if (*failing == std::numeric_limits<std::int64_t>::max())
                    break;
                next = *failing + 1;
                continue;
            }
            next = firstReadableAfter(probe.get(), *next);
        }
    }
    return carried;
}

}
