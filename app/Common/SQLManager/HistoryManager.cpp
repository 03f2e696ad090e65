/*
 * Stores and reads the watch history in HistoryTab through the shared DBManager. Each insert turns
 * a HistoryObject into a row of named columns, deletes match on vid, and reads turn every row back
 * into a model in rowid order. The class keeps no state of its own; the table is the only store.
 */
#include "HistoryManager.h"

#include "DBManager.h"
#include "Model/Record/HistoryObject.h"

#include <nlohmann/json.hpp>

namespace zun {

HistoryManager& HistoryManager::sharedInstance()
{
    static HistoryManager shared;
    return shared;
}

// Creates the shared DBManager, if it is not made yet, when this singleton is first used, so its
// database is ready before any call here.
HistoryManager::HistoryManager()
{
    (void)DBManager::sharedInstance();
}

void HistoryManager::insertHistoryObject(const HistoryObject& item)
{
    nlohmann::json row = nlohmann::json::object();
    DBManager::putText(row, "vid", item.vid);
    DBManager::putText(row, "title", item.title);
    DBManager::putText(row, "nickname", item.nickname);
    DBManager::putText(row, "gamename", item.gamename);
    DBManager::putText(row, "imgurl", item.imgurl);
    DBManager::putText(row, "videourl", item.videourl);
    DBManager::putText(row, "videodura", item.videodura);
    row["view_count"] = item.view_count;
    row["good_count"] = item.good_count;
    DBManager::putText(row, "lastTime", item.lastTime);
    DBManager::sharedInstance().insertData(row, "HistoryTab");
}

void HistoryManager::deleteHistoryObjectByVid(const std::string& vid)
{
    DBManager::sharedInstance().deleteWithSql("delete from HistoryTab where vid = ?", { vid });
}

std::vector<std::shared_ptr<HistoryObject>> HistoryManager::readAllHistory()
{
    std::vector<std::shared_ptr<HistoryObject>> items;
    // The rowid order is the order of insertion, oldest first.
    for (auto const& row : DBManager::sharedInstance().executeSqlWithResult("select * from HistoryTab order by rowid"))
        items.push_back(BaseObject::withDictionary<HistoryObject>(row));
    return items;
}

}
