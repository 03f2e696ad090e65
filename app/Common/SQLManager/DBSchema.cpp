#include "DBSchema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <cstring>
#include <sqlite3.h>
#include <string_view>

namespace zun {

namespace {

constexpr DBSchema::Part kTableParts[] = {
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
    // The downloads of offline chat files still to be made, so that a quit does not
    // cost the files that the server handed over only once.
    { "PendingFileTab",
        "CREATE TABLE PendingFileTab (uid VARCHAR, time VARCHAR, type VARCHAR, ext VARCHAR, url VARCHAR, userid "
        "VARCHAR)" },
};

// Each as SQLite keeps it: the statement that made it said "IF NOT EXISTS", which SQLite
// leaves out of what it keeps.
constexpr DBSchema::Part kIndexParts[] = {
    // The chat screens read a partner's newest page of messages; without this index every
    // page scans all messages of every account.
    { "MesgTab_owner_partner_time", "CREATE INDEX MesgTab_owner_partner_time ON MesgTab (userid, uid, time)" },
    // A partner's row is replaced whenever its picture arrives, once for each partner after
    // a sign-in; without this index each replacement scans every partner of every account.
    { "MesgeSenderTab_owner_partner", "CREATE INDEX MesgeSenderTab_owner_partner ON MesgeSenderTab (userid, uid)" },
};

// SQLite's own tables, each as SQLite makes it: ANALYZE (and "PRAGMA optimize") keeps what
// it learnt of the indexes in the statistics tables, and a table with AUTOINCREMENT leaves
// sqlite_sequence behind. They hold nothing that changes what the client's statements do,
// and nobody but SQLite can make a table of such a name, so a file that has them is still the
// client's own.
constexpr DBSchema::Part kSQLiteParts[] = {
    { "sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)" },
    { "sqlite_stat2", "CREATE TABLE sqlite_stat2(tbl,idx,sampleno,sample)" },
    { "sqlite_stat3", "CREATE TABLE sqlite_stat3(tbl,idx,neq,nlt,ndlt,sample)" },
    { "sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)" },
    { "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)" },
};

// The index SQLite makes itself for a table's UNIQUE or PRIMARY KEY constraint. It has no
// statement of its own; its table, which the constraint makes foreign, is named on its own.
constexpr std::string_view kSQLiteAutoIndexPrefix = "sqlite_autoindex_";

// How many of the parts that the client did not make the log names; the rest are counted.
constexpr std::size_t kNamedForeignParts = 8;
// How much of a text of the file (a name, a definition) the log shows.
constexpr std::size_t kShownTextLength = 60;

// A text of the file as the log shows it: in quotes, cut short, without control characters,
// since whoever made the file chose it.
std::string shownText(std::string_view text)
{
    std::string shown = "\"";
    for (char c : text.substr(0, kShownTextLength))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return shown + (text.size() > kShownTextLength ? "…\"" : "\"");
}

std::string_view withoutSpace(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Whether two names are the same to SQLite, which compares names regardless of the case of
// their ASCII letters.
bool sameNameToSQLite(std::string_view name, const char* other)
{
    return name.size() == std::strlen(other)
        && sqlite3_strnicmp(name.data(), other, static_cast<int>(name.size())) == 0;
}

const DBSchema::Part* partNamed(std::span<const DBSchema::Part> parts, std::string_view name)
{
    for (const auto& part : parts)
        if (sameNameToSQLite(name, part.name))
            return &part;
    return nullptr;
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// Compares a table's statement as the file keeps it with the table's own: the same
// "CREATE TABLE <name> (", then the table's own column definitions in any order (a column
// added to an older file comes last) and nothing after them. Says what differs in
// `foreign`, and marks the definitions it finds in `found`.
void compareTable(std::string_view sql, const DBSchema::Part& table,
    const std::vector<std::pair<std::string, std::string>>& columns, std::vector<bool>& found,
    std::vector<std::string>& foreign)
{
    const std::string head = std::string("CREATE TABLE ") + table.name;
    auto rest = sql.starts_with(head) ? withoutSpace(sql.substr(head.size())) : std::string_view();
    auto close = rest.rfind(')');
    if (!rest.starts_with('(') || close == std::string_view::npos) {
        foreign.push_back(std::string(table.name) + " made as " + shownText(sql));
        return;
    }
    if (auto after = withoutSpace(rest.substr(close + 1)); !after.empty())
        foreign.push_back(shownText(after) + " of " + table.name);
    auto list = rest.substr(1, close - 1);
    for (;;) {
        auto comma = list.find(',');
        auto piece = withoutSpace(list.substr(0, comma));
        bool known = false;
        for (std::size_t i = 0; i < columns.size() && !known; ++i)
            if (!found[i] && piece == columns[i].second)
                known = found[i] = true;
        if (!known)
            foreign.push_back("column " + shownText(piece) + " of " + table.name);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
}

}

void FinalizeStatement::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

StatementHandle prepareStatement(sqlite3* database, const std::string& sql)
{
    sqlite3_stmt* prepared = nullptr;
    int result = sqlite3_prepare_v2(database, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr);
    StatementHandle statement(prepared);
    if (result != SQLITE_OK)
        throw SQLite::Exception(database, result);
    return statement;
}

std::span<const DBSchema::Part> DBSchema::tables()
{
    return kTableParts;
}

std::span<const DBSchema::Part> DBSchema::indexes()
{
    return kIndexParts;
}

DBSchema::Missing DBSchema::check(sqlite3* database)
{
    std::vector<std::string> foreign;
    std::vector<bool> tableFound(std::size(kTableParts)), indexFound(std::size(kIndexParts));
    std::vector<std::vector<std::pair<std::string, std::string>>> columns;
    std::vector<std::vector<bool>> columnFound;
    for (const auto& table : kTableParts) {
        columns.push_back(columnDefinitions(table.create));
        columnFound.emplace_back(columns.back().size());
    }

    auto entries = prepareStatement(database, "SELECT type, name, sql FROM sqlite_master");
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(entries.get())) == SQLITE_ROW) {
        auto type = columnText(entries.get(), 0);
        auto name = columnText(entries.get(), 1);
        auto sql = columnText(entries.get(), 2);
        if (type == "table") {
            // A table whose name differs in case is the client's table to SQLite, but not
            // as the client made it.
            const auto* table = partNamed(kTableParts, name);
            if (table && name == table->name && !tableFound[static_cast<std::size_t>(table - kTableParts)]) {
                auto at = static_cast<std::size_t>(table - kTableParts);
                tableFound[at] = true;
                compareTable(sql, *table, columns[at], columnFound[at], foreign);
                continue;
            }
            const auto* own = partNamed(kSQLiteParts, name);
            if (own && name == own->name && sql == own->create)
                continue;
        } else if (type == "index") {
            if (name.starts_with(kSQLiteAutoIndexPrefix) && sqlite3_column_type(entries.get(), 2) == SQLITE_NULL)
                continue;
            const auto* index = partNamed(kIndexParts, name);
            if (index && name == index->name && sql == index->create
                && !indexFound[static_cast<std::size_t>(index - kIndexParts)]) {
                indexFound[static_cast<std::size_t>(index - kIndexParts)] = true;
                continue;
            }
        }
        foreign.push_back(type + " " + shownText(name));
    }
    if (result != SQLITE_DONE)
        throw SQLite::Exception(database, result);

    if (!foreign.empty()) {
        std::string said = "it holds what the client did not make, which is dropped: ";
        for (std::size_t i = 0; i < foreign.size() && i < kNamedForeignParts; ++i)
            said += (i ? ", " : "") + foreign[i];
        if (foreign.size() > kNamedForeignParts)
            said += " and " + std::to_string(foreign.size() - kNamedForeignParts) + " more";
        throw SQLite::Exception(said, SQLITE_CORRUPT);
    }

    Missing missing;
    for (std::size_t t = 0; t < std::size(kTableParts); ++t) {
        if (!tableFound[t]) {
            missing.tables.push_back(&kTableParts[t]);
            continue;
        }
        for (std::size_t c = 0; c < columns[t].size(); ++c)
            if (!columnFound[t][c])
                missing.columns.emplace_back(&kTableParts[t], columns[t][c].second);
    }
    for (std::size_t i = 0; i < std::size(kIndexParts); ++i)
        if (!indexFound[i])
            missing.indexes.push_back(&kIndexParts[i]);
    return missing;
}

void DBSchema::complete(SQLite::Database& database, const Missing& missing)
{
    // Not only on a new file: a first start that was cut short may have left the file
    // without its tables, and an older version made fewer of them; every later write would
    // fail without them.
    if (missing.empty())
        return;
    SQLite::Transaction transaction(database);
    for (const auto* table : missing.tables)
        database.exec(table->create);
    for (auto const& [table, definition] : missing.columns)
        database.exec(std::string("ALTER TABLE ") + table->name + " ADD COLUMN " + definition);
    for (const auto* index : missing.indexes)
        database.exec(index->create);
    transaction.commit();
}

void DBSchema::prepare(SQLite::Database& database)
{
    complete(database, check(database.getHandle()));
}

std::vector<std::string> DBSchema::columnsOf(sqlite3* database, const std::string& table)
{
    std::vector<std::string> names;
    try {
        auto info = prepareStatement(database, "SELECT name FROM pragma_table_info(?)");
        sqlite3_bind_text(info.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(info.get())) == SQLITE_ROW)
            names.push_back(columnText(info.get(), 0));
        if (result != SQLITE_DONE)
            names.clear();
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> DBSchema::columnDefinitions(const std::string& create)
{
    std::vector<std::pair<std::string, std::string>> definitions;
    auto open = create.find('(');
    auto close = create.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return definitions;
    std::string_view list(create.data() + open + 1, close - open - 1);
    while (!list.empty()) {
        auto comma = list.find(',');
        auto part = withoutSpace(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (!part.empty())
            definitions.emplace_back(std::string(part.substr(0, part.find(' '))), std::string(part));
    }
    return definitions;
}

}
