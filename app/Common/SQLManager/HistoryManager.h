#pragma once
// The watch history in the table HistoryTab: one row per viewing of a video, read back
// oldest first. The state object keeps one row per video by deleting before it inserts.

#include <memory>
#include <string>
#include <vector>

namespace zun {

class HistoryObject;

class HistoryManager {
public:
    [[nodiscard]] static HistoryManager& sharedInstance();

    void insertHistoryObject(const HistoryObject& item);
    void deleteHistoryObjectByVid(const std::string& vid);
    [[nodiscard]] std::vector<std::shared_ptr<HistoryObject>> readAllHistory();

private:
    HistoryManager();
};

}
