#pragma once
// The editor of one recording: play, trim, cut and upload. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class RecordObject;

class VideoEditViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<VideoEditViewController> create();

    void viewDidLoad() override;

    // The recording to play, cut and upload; the recordings list hands over its own
    // record, so that the list shows what the editor changes.
    [[nodiscard]] const std::shared_ptr<RecordObject>& recordVideoObj() const { return m_recordVideoObj; }
    void setRecordVideoObj(std::shared_ptr<RecordObject> record) { m_recordVideoObj = std::move(record); }

protected:
    friend class kit::ViewController;
    VideoEditViewController() = default;

private:
    std::shared_ptr<RecordObject> m_recordVideoObj;
};

}
