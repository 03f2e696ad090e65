#pragma once
// The local recordings in the table RecordTab, each identified by its creation time.
// Only the stored fields travel: title, file names, duration, size, time, upload status
// and orientation.

#include <memory>
#include <vector>

namespace zun {

class RecordObject;

class RecordManager {
public:
    [[nodiscard]] static RecordManager& sharedInstance();

    void insertRecordObject(const RecordObject& record);
    // Deletes every row with the record's time.
    void deleteRecordObject(const RecordObject& record);
    // Writes size, duration, status and title into every row with the record's time.
    void updateRecordObject(const RecordObject& record);
    [[nodiscard]] std::vector<std::shared_ptr<RecordObject>> readAllRecords();

private:
    RecordManager();
};

}
