#pragma once
// The uploader of local recordings: one upload at a time through the server's chain of
// steps (a task, the movie in 1 MiB slices one after another, the completion check, the
// thumbnail, the transcoding request), with cancel, the callbacks of VideoUploadDelegate,
// the local record's status when no receiver takes care of it, and the refresh of the
// user's played-games count after a success. Main thread only.
//
// Every upload is one chain with a number of its own (its generation). Cancelling, or
// the end of the upload, moves the number on, so that an answer that still arrives for an
// earlier chain changes nothing; a late task answer of a cancelled chain only tells the
// server to drop that task.

#include "Common/UploadManager/UploadPlatform.h"
#include "Common/UploadManager/VideoUploadDelegate.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
struct JsonAnswer;
}

namespace zun {

class RecordObject;

class UploaderManager {
public:
    // How often the completion check and the thumbnail are sent at most, the first time
    // included, and the pause before a failed request is sent again.
    static constexpr int kMaxStepAttempts = 10;
    static constexpr double kRetryPause = 3;

    [[nodiscard]] static UploaderManager& sharedInstance();

    UploaderManager(const UploaderManager&) = delete;
    UploaderManager& operator=(const UploaderManager&) = delete;

    // Starts an upload of the record unless the disk has less room than its movie (a
    // toast, nothing else). Callers check isUploading() first.
    void beginUploadVideoToZun(const std::shared_ptr<RecordObject>& record);
    // Stops the running upload; no callback is sent and the record is left to the caller.
    void cancelVideoUpload();
    // Writes uploadObj back to the recordings table, then resets the uploader.
    void updateLocalVideoInfo();
    // Asks for the user's played games and sets the state object's myGamesCount.
    void updateMyGames();
    // What a screen does with a record whose upload ended or was cancelled: the status (0
    // local, 2 uploaded), the upload form's values cleared, the record written back.
    static void writeUploadEnd(RecordObject& record, std::int32_t status);

    // The steps of the chain, each started by the answer of the one before; they act on
    // the running chain.
    void newUploadViewTaskWithObj(const std::shared_ptr<RecordObject>& record);
    void beginUploadVideoWithTaskid(std::uint32_t taskid, std::uint32_t index, std::uint32_t totalNum,
        const std::shared_ptr<RecordObject>& videoObj);
    void tellServerVideoUploadCompleteWithTaskid(std::uint32_t taskid, const std::shared_ptr<RecordObject>& videoObj);
    void uploadVideoThumbWithTaskid(
        std::uint32_t taskid, const std::shared_ptr<RecordObject>& videoObj, std::int64_t vid);
    void transformVideoFormatWithVid(std::int64_t vid);

    [[nodiscard]] bool isUploading() const { return m_isUploading; }
    [[nodiscard]] std::uint32_t taskID() const { return m_taskID; }
    [[nodiscard]] const std::shared_ptr<RecordObject>& uploadObj() const { return m_uploadObj; }
    [[nodiscard]] std::shared_ptr<VideoUploadDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VideoUploadDelegate>& delegate) { m_delegate = delegate; }
    [[nodiscard]] std::uint32_t uploadProgress() const { return m_uploadProgress; }

    // The free space, screen size and toast the uploader uses (tests replace them).
    [[nodiscard]] const UploadPlatform& platform() const { return m_platform; }
    void setPlatform(UploadPlatform platform) { m_platform = std::move(platform); }

    // Back to a new uploader with the standard platform (between tests in one process).
    void resetForTesting();

private:
    UploaderManager();

    // What one chain knows besides the uploader's fields.
    struct Chain {
        std::uint64_t generation = 0;
        std::string uid;
        std::int64_t movieSize = 0;
        std::uint32_t sliceCount = 0;
    };

    [[nodiscard]] bool isCurrent(std::uint64_t generation) const
    {
        return generation == m_chain.generation && m_isUploading;
    }
    void reset();
    void sendTask(std::uint64_t generation, std::uint32_t count);
    void taskAnswered(std::uint64_t generation, const std::string& uid, const kit::Result<kit::JsonAnswer>& answer);
    static void sendCancel(const std::string& uid, std::uint32_t taskid);
    void sliceAnswered(
        std::uint64_t generation, std::uint32_t index, std::uint32_t count, const kit::Result<kit::JsonAnswer>& answer);
    void checkCompletion(std::uint64_t generation, int attempt);
    void sendThumb(std::uint64_t generation, std::int64_t vid, int attempt);
    // Repeats a step, at once after a refusal or after the pause after a failed request,
    // or ends the upload as failed once the step has used its attempts.
    void repeatStep(
        std::uint64_t generation, int attempt, const std::optional<kit::Error>& error, std::function<void(int)> step);
    // Ends the upload as failed: the receiver's uploadFailure, or status 0 written back.
    void fail(const std::optional<kit::Error>& error, bool showTip);
    void succeed(std::int64_t vid);
    void reportProgress(std::uint32_t percent);
    void tip(const std::string& text) const;
    void stopPendingWork();

    bool m_isUploading = false;
    std::uint32_t m_taskID = 0;
    std::shared_ptr<RecordObject> m_uploadObj;
    std::weak_ptr<VideoUploadDelegate> m_delegate;
    std::uint32_t m_uploadProgress = 0;

    Chain m_chain;
    std::uint64_t m_nextGeneration = 1;
    // The chain's request under way and its pending repeat, stopped by a cancel.
    std::optional<std::uint64_t> m_request;
    kit::TimerId m_retryTimer = 0;
    UploadPlatform m_platform;
    std::unique_ptr<kit::SerialQueue> m_sliceQueue;
};

}
