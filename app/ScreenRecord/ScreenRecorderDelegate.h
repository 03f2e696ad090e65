#pragma once
// What the screen recorder tells its owner (the record page), always on the main thread.
// Every operation is optional: the recorder sends one only when respondsTo() says the
// delegate implements it, and whether it does changes what the recorder does after an
// audio session error.

#include "kit/foundation/Error.h"

namespace zun {

class ScreenRecord;

class ScreenRecorderDelegate {
public:
    enum class Callback {
        DidStartRecording,
        DidStopRecording,
        DidStopRecordingWithError,
        RecordingTimeChanged,
        VideoContextSetupFailed,
        AudioSessionSetupFailed,
        AudioRecorderSetupFailed,
    };

    virtual ~ScreenRecorderDelegate() = default;

    // Every operation counts as implemented unless the delegate says otherwise.
    [[nodiscard]] virtual bool respondsTo(Callback) const { return true; }

    // Never sent by the recorder; kept for delegates that implement it.
    virtual void screenRecorderDidStartRecording(ScreenRecord&) { }
    // The merged movie has been written.
    virtual void screenRecorderDidStopRecording(ScreenRecord&) { }
    // The merge failed or was cancelled.
    virtual void screenRecorderDidStopRecording(ScreenRecord&, const kit::Error&) { }
    // Never sent by the recorder.
    virtual void recordingTimeChanged(ScreenRecord&, double) { }
    virtual void videoContextSetupFailedWithError(ScreenRecord&, const kit::Error&) { }
    virtual void audioSessionSetupFailedWithError(ScreenRecord&, const kit::Error&) { }
    virtual void audioRecorderSetupFailedWithError(ScreenRecord&, const kit::Error&) { }
};

}
