#pragma once
// What the uploader tells the screen that follows an upload (the video editor or the
// list of recordings), always on the main thread. Every operation is optional: the
// uploader sends one only when respondsTo() says the receiver implements it, and a
// receiver that implements the success or the failure takes over the record's status.
//
// Each operation names the recording whose upload it reports. The screen that follows the
// upload may show another recording meanwhile (the user went back to the list and opened
// another one), so the end of an upload is written into the record that started it, never
// into whichever record the screen shows.

#include "kit/foundation/Error.h"

#include <optional>

namespace zun {

class RecordObject;

class VideoUploadDelegate {
public:
    enum class Callback {
        UploadStarted,
        UploadProgressUpdate,
        UploadSuccess,
        UploadFailure,
    };

    virtual ~VideoUploadDelegate() = default;

    // Every operation counts as implemented unless the receiver says otherwise.
    [[nodiscard]] virtual bool respondsTo(Callback) const { return true; }

    // Sent once, before the task is asked for.
    virtual void uploadStarted(RecordObject& /*record*/) { }
    // The upload's progress in percent: 1 once the task exists, up to 99 before the end.
    virtual void uploadProgressUpdate(RecordObject& /*record*/, int /*percent*/) { }
    // The server holds the video and its thumbnail.
    virtual void uploadSuccess(RecordObject& /*record*/) { }
    // A step failed: the request's error, or none when the server refused the step.
    virtual void uploadFailure(RecordObject& /*record*/, const std::optional<kit::Error>& /*error*/) { }
};

}
