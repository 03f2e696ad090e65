/*
 * Keeps local recordings in RecordTab through the shared DBManager, with a recording's time text
 * as the key that deletes and updates match on. Inserts write every stored field, updates rewrite
 * only size, duration, status and title, and reads turn each row into a RecordObject in rowid
 * order. Both writes narrow the duration to float precision.
 */
#include "RecordManager.h"

#include "DBManager.h"
#include "Model/Record/RecordObject.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The duration is kept as a 32-bit float, which the library screens and the uploader
// read back as such.
double storedDuration(double duration)
{
    // Rounding through float makes the stored value equal what a float reader gets: a duration of
    // 1/3 is written as 0.3333333432674408.
    return static_cast<double>(static_cast<float>(duration));
}

}

RecordManager& RecordManager::sharedInstance()
{
    static RecordManager shared;
    return shared;
}

RecordManager::RecordManager()
{
    (void)DBManager::sharedInstance();
}

void RecordManager::insertRecordObject(const RecordObject& record)
{
    nlohmann::json row = nlohmann::json::object();
    DBManager::putText(row, "title", record.title);
    DBManager::putText(row, "path", record.path);
    DBManager::putText(row, "thumbUrl", record.thumbUrl);
    DBManager::putText(row, "time", record.time);
    row["duration"] = storedDuration(record.duration);
    row["length"] = record.length;
    row["status"] = record.status;
    row["orientation"] = record.orientation;
    DBManager::sharedInstance().insertData(row, "RecordTab");
}

void RecordManager::deleteRecordObject(const RecordObject& record)
{
    DBManager::sharedInstance().deleteWithSql(
        "delete from RecordTab where time = ?", { DBManager::textArgument(record.time) });
}

void RecordManager::updateRecordObject(const RecordObject& record)
{
    // A record without a time binds NULL, which no row's time equals, so the update then changes
    // nothing.
    DBManager::sharedInstance().updateWithSql(
        "update RecordTab set length = ?, duration = ?, status = ?, title = ? where time = ?",
        { record.length, storedDuration(record.duration), record.status, DBManager::textArgument(record.title),
            DBManager::textArgument(record.time) });
}

std::vector<std::shared_ptr<RecordObject>> RecordManager::readAllRecords()
{
    std::vector<std::shared_ptr<RecordObject>> records;
    for (auto const& row : DBManager::sharedInstance().executeSqlWithResult("select * from RecordTab order by rowid"))
        records.push_back(BaseObject::withDictionary<RecordObject>(row));
    return records;
}

}
