#include "Common/UploadManager/UploaderManager.h"

#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/RequestTool/RequestTool.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Record/RecordObject.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/Log.h"
#include "kit/net/HttpClient.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

constexpr const char* kFailedTip = "上传失败";
constexpr const char* kSucceededTip = "上传成功，等待审核中";

// Errors of the uploader's own, for failures that no request reports.
constexpr const char* kUploadDomain = "upload";
constexpr int kNoSlices = 1;

// An integer sent as a JSON number or as decimal text ("7", " 7" and "7.0" are not
// accepted as text; 7.0 is accepted as a number): the kit's strict reader.
std::optional<std::int64_t> strictInteger(const nlohmann::json& value)
{
    return kit::jsonStrictInteger(value);
}

const nlohmann::json* answerMember(const kit::JsonAnswer& answer, const char* key)
{
    if (!answer.json || !answer.json->is_object())
        return nullptr;
    auto found = answer.json->find(key);
    return found == answer.json->end() ? nullptr : &*found;
}

bool accepted(const kit::JsonAnswer& answer)
{
    const auto* code = answerMember(answer, "code");
    return code && strictInteger(*code) == 1;
}

// The task id of an accepted task answer; none for an id that cannot be one (0 means "no
// task" to the uploader).
std::optional<std::uint32_t> taskIdOf(const kit::JsonAnswer& answer)
{
    const auto* body = answerMember(answer, "body");
    auto id = body ? strictInteger(*body) : std::nullopt;
    if (!id || *id <= 0 || *id > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*id);
}

std::optional<std::int64_t> videoIdOf(const kit::JsonAnswer& answer)
{
    const auto* body = answerMember(answer, "body");
    if (!body || !body->is_object() || !body->contains("vid"))
        return std::nullopt;
    return strictInteger(body->at("vid"));
}

// Seconds of a duration as the server wants them: whole, never negative.
std::int64_t wholeDurationSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<std::int64_t>(std::min(seconds, 1.0e15));
}

std::string text(const std::optional<std::string>& value)
{
    return value.value_or(std::string());
}

kit::HttpRequest getRequest(std::string url)
{
    kit::HttpRequest request;
    request.url = std::move(url);
    return request;
}

// The percent shown after slice `index` of `count` was accepted (index < count): the
// share of the next slice, and 99 once only the last slice is left.
std::uint32_t progressAfterSlice(std::uint32_t index, std::uint32_t count)
{
    if (index + 1 == count)
        return 99;
    return static_cast<std::uint32_t>(static_cast<float>(index + 1) / static_cast<float>(count) * 100.0f);
}

}

UploaderManager& UploaderManager::sharedInstance()
{
    static UploaderManager shared;
    return shared;
}

UploaderManager::UploaderManager()
    : m_platform(UploadPlatform::standard())
    , m_sliceQueue(std::make_unique<kit::SerialQueue>("upload slicing"))
{
}

void UploaderManager::resetForTesting()
{
    m_sliceQueue->waitUntilIdle();
    stopPendingWork();
    reset();
    m_delegate.reset();
    m_platform = UploadPlatform::standard();
}

void UploaderManager::reset()
{
    m_isUploading = false;
    m_uploadProgress = 0;
    m_uploadObj.reset();
    m_taskID = 0;
    // Nothing that is still under way belongs to a running chain any more.
    m_chain.generation = 0;
    if (m_retryTimer) {
        kit::RunLoop::main().cancelTimer(m_retryTimer);
        m_retryTimer = 0;
    }
}

void UploaderManager::stopPendingWork()
{
    if (m_retryTimer) {
        kit::RunLoop::main().cancelTimer(m_retryTimer);
        m_retryTimer = 0;
    }
    if (m_request) {
        kit::HttpClient::shared().cancel(*m_request);
        m_request.reset();
    }
}

void UploaderManager::beginUploadVideoToZun(const std::shared_ptr<RecordObject>& record)
{
    if (!record)
        return;
    if (m_isUploading) {
        // One upload at a time: a second start would orphan the running chain's task.
        kit::log("upload: an upload is already running");
        return;
    }
    // The size of the movie file as it is now rather than the record's copy of it: the
    // slices need that much room, and the server is told that many bytes.
    std::int64_t movieSize = 0;
    if (record->path && !record->path->empty())
        movieSize = VideoManager::getfileSizeWithPath(VideoManager::getVideoPathWithName(*record->path));
    std::uint64_t freeSpace = m_platform.freeDiskSpace ? m_platform.freeDiskSpace() : 0;
    if (freeSpace < static_cast<std::uint64_t>(movieSize)) {
        tip(CustomTools::kFullDiskTip);
        return;
    }

    m_uploadObj = record;
    m_isUploading = true;
    m_taskID = 0;
    m_uploadProgress = 0;
    m_chain = Chain { m_nextGeneration++, text(Zun_Application::sharedApplication().userid()), movieSize, 0 };

    if (auto delegate = m_delegate.lock();
        delegate && delegate->respondsTo(VideoUploadDelegate::Callback::UploadStarted))
        delegate->uploadStarted(*record);
    else
        record->status = 1;
    // The receiver may have cancelled inside its callback.
    if (m_isUploading && m_uploadObj == record)
        newUploadViewTaskWithObj(record);
}

void UploaderManager::newUploadViewTaskWithObj(const std::shared_ptr<RecordObject>& record)
{
    if (!m_isUploading || !record)
        return;
    std::uint64_t generation = m_chain.generation;
    std::string name = text(record->path);
    // Cutting a long movie takes a while, so it runs on a queue of its own; the task is
    // asked for once every slice lies on disk. The queue is serial, so a cancelled cut
    // always ends before the next upload cuts its own movie into the same directory.
    m_sliceQueue->async([generation, name] {
        std::uint32_t count = name.empty() ? 0 : VideoManager::cutVideoWithName(name);
        kit::MainQueue::async([generation, count] {
            auto& self = sharedInstance();
            if (!self.isCurrent(generation))
                return;
            if (count == 0) {
                // A missing or empty movie has nothing to send: fail before asking the
                // server for a task that could never be completed.
                self.fail(kit::Error { kUploadDomain, kNoSlices, "the recording has no bytes to upload" }, false);
                return;
            }
            self.sendTask(generation, count);
        });
    });
}

void UploaderManager::sendTask(std::uint64_t generation, std::uint32_t count)
{
    m_chain.sliceCount = count;
    const RecordObject& record = *m_uploadObj;
    kit::Size screen = m_platform.screenSize ? m_platform.screenSize() : kit::Size {};
    bool landscape = record.orientation == 1;
    auto width = static_cast<std::int64_t>(landscape ? screen.height : screen.width);
    auto height = static_cast<std::int64_t>(landscape ? screen.width : screen.height);

    kit::HttpRequest request;
    request.method = "POST";
    request.url = Endpoints::url(Endpoints::kUploadVideoTask);
    request.form = std::vector<std::pair<std::string, std::string>> {
        { "uid", m_chain.uid },
        { "title", text(record.title) },
        { "ccid", text(record.ccid) },
        { "remark", text(record.descripe) },
        { "tag", text(record.tag) },
        { "type", "video/mov" },
        { "length", std::to_string(wholeDurationSeconds(record.duration)) },
        { "size", std::to_string(m_chain.movieSize) },
        { "count", std::to_string(count) },
        { "ext", "mov" },
        { "width", std::to_string(width) },
        { "height", std::to_string(height) },
        { "from", "2" },
        { "filename", text(record.title) },
    };
    // The task request is never stopped: its answer is needed even after a cancel, to
    // tell the server to drop the task it made.
    kit::HttpClient::shared().sendJSON(
        std::move(request), [generation, uid = m_chain.uid](kit::Result<kit::JsonAnswer> answer) {
            sharedInstance().taskAnswered(generation, uid, answer);
        });
}

void UploaderManager::taskAnswered(
    std::uint64_t generation, const std::string& uid, const kit::Result<kit::JsonAnswer>& answer)
{
    if (!isCurrent(generation)) {
        // A cancelled chain: its task must not linger on the server, and nothing here
        // belongs to the uploader any more.
        if (answer && accepted(*answer)) {
            if (auto id = taskIdOf(*answer)) {
                sendCancel(uid, *id);
            }
        }
        return;
    }
    if (!answer) {
        fail(answer.error(), false);
        return;
    }
    auto id = accepted(*answer) ? taskIdOf(*answer) : std::nullopt;
    if (!id) {
        fail(std::nullopt, true);
        return;
    }
    m_taskID = *id;
    beginUploadVideoWithTaskid(m_taskID, 1, m_chain.sliceCount, m_uploadObj);
    reportProgress(1);
}

void UploaderManager::beginUploadVideoWithTaskid(
    std::uint32_t taskid, std::uint32_t index, std::uint32_t totalNum, const std::shared_ptr<RecordObject>& videoObj)
{
    if (!m_isUploading || !videoObj || index == 0 || index > totalNum)
        return;
    std::uint64_t generation = m_chain.generation;
    std::string sliceName = std::to_string(index) + ".dat";
    // Every slice but the last is whole; the last holds the rest of the movie. Giving the
    // length makes a slice that came out short fail instead of sending a damaged movie.
    std::uint64_t offset = static_cast<std::uint64_t>(index - 1) * VideoManager::kSliceSize;
    std::uint64_t length = std::min<std::uint64_t>(
        VideoManager::kSliceSize, static_cast<std::uint64_t>(std::max<std::int64_t>(m_chain.movieSize, 0)) - offset);

    kit::HttpRequest request;
    request.method = "POST";
    request.kind = kit::HttpRequest::Kind::Upload;
    request.url = Endpoints::url(Endpoints::kUploadVideo);
    request.parts.push_back(kit::HttpPart::field("uid", m_chain.uid));
    request.parts.push_back(kit::HttpPart::field("taskid", std::to_string(taskid)));
    request.parts.push_back(kit::HttpPart::fileSlice(
        "file", sliceName, "application/octet-stream", VideoManager::getCuttedVideoPathWithName(sliceName), 0, length));
    m_request = kit::HttpClient::shared().sendJSON(
        std::move(request), [generation, index, totalNum](kit::Result<kit::JsonAnswer> answer) {
            sharedInstance().sliceAnswered(generation, index, totalNum, answer);
        });
}

void UploaderManager::sliceAnswered(
    std::uint64_t generation, std::uint32_t index, std::uint32_t count, const kit::Result<kit::JsonAnswer>& answer)
{
    if (!isCurrent(generation))
        return;
    m_request.reset();
    if (!answer) {
        fail(answer.error(), false);
        return;
    }
    if (!accepted(*answer)) {
        fail(std::nullopt, false);
        return;
    }
    if (index < count) {
        beginUploadVideoWithTaskid(m_taskID, index + 1, count, m_uploadObj);
        reportProgress(progressAfterSlice(index, count));
        return;
    }
    tellServerVideoUploadCompleteWithTaskid(m_taskID, m_uploadObj);
}

void UploaderManager::tellServerVideoUploadCompleteWithTaskid(
    std::uint32_t /*taskid*/, const std::shared_ptr<RecordObject>& videoObj)
{
    if (m_isUploading && videoObj)
        checkCompletion(m_chain.generation, 1);
}

void UploaderManager::checkCompletion(std::uint64_t generation, int attempt)
{
    if (!isCurrent(generation))
        return;
    std::string url
        = Endpoints::url(Endpoints::kIsUploadOver, { { "uid", m_chain.uid }, { "taskid", std::to_string(m_taskID) } });
    m_request = kit::HttpClient::shared().sendJSON(
        getRequest(std::move(url)), [generation, attempt](kit::Result<kit::JsonAnswer> answer) {
            auto& self = sharedInstance();
            if (!self.isCurrent(generation))
                return;
            self.m_request.reset();
            auto repeat = [generation](int next) { sharedInstance().checkCompletion(generation, next); };
            if (!answer) {
                self.repeatStep(generation, attempt, answer.error(), repeat);
                return;
            }
            auto vid = accepted(*answer) ? videoIdOf(*answer) : std::nullopt;
            if (!vid) {
                // Not yet whole on the server (or an answer without the video's id).
                self.repeatStep(generation, attempt, std::nullopt, repeat);
                return;
            }
            self.uploadVideoThumbWithTaskid(self.m_taskID, self.m_uploadObj, *vid);
            self.reportProgress(99);
        });
}

void UploaderManager::uploadVideoThumbWithTaskid(
    std::uint32_t /*taskid*/, const std::shared_ptr<RecordObject>& videoObj, std::int64_t vid)
{
    if (m_isUploading && videoObj)
        sendThumb(m_chain.generation, vid, 1);
}

void UploaderManager::sendThumb(std::uint64_t generation, std::int64_t vid, int attempt)
{
    if (!isCurrent(generation))
        return;
    kit::HttpRequest request;
    request.method = "POST";
    request.kind = kit::HttpRequest::Kind::Upload;
    request.url = Endpoints::url(Endpoints::kUploadImage);
    request.parts.push_back(kit::HttpPart::field("uid", m_chain.uid));
    request.parts.push_back(kit::HttpPart::field("taskid", std::to_string(m_taskID)));
    request.parts.push_back(kit::HttpPart::field("vid", std::to_string(vid)));
    request.parts.push_back(kit::HttpPart::fileSlice(
        "file", "thumb.png", "image/png", VideoManager::getVideoThumbPathWithName(text(m_uploadObj->thumbUrl))));
    m_request = kit::HttpClient::shared().sendJSON(
        std::move(request), [generation, vid, attempt](kit::Result<kit::JsonAnswer> answer) {
            auto& self = sharedInstance();
            if (!self.isCurrent(generation))
                return;
            self.m_request.reset();
            auto repeat = [generation, vid](int next) { sharedInstance().sendThumb(generation, vid, next); };
            if (!answer)
                self.repeatStep(generation, attempt, answer.error(), repeat);
            else if (!accepted(*answer))
                self.repeatStep(generation, attempt, std::nullopt, repeat);
            else
                self.succeed(vid);
        });
}

void UploaderManager::repeatStep(
    std::uint64_t generation, int attempt, const std::optional<kit::Error>& error, std::function<void(int)> step)
{
    if (attempt >= kMaxStepAttempts) {
        kit::log("upload: a step still fails after ", attempt, " attempts");
        fail(error, false);
        return;
    }
    if (!error) {
        step(attempt + 1);
        return;
    }
    // A failed request waits on a timer, so the screens keep running meanwhile.
    m_retryTimer = kit::RunLoop::main().schedule(kRetryPause, [generation, attempt, step = std::move(step)] {
        auto& self = sharedInstance();
        if (!self.isCurrent(generation))
            return;
        self.m_retryTimer = 0;
        step(attempt + 1);
    });
}

void UploaderManager::succeed(std::int64_t vid)
{
    updateMyGames();
    VideoManager::clearSliceVideo();
    auto delegate = m_delegate.lock();
    if (delegate && delegate->respondsTo(VideoUploadDelegate::Callback::UploadSuccess)) {
        // Reset first, so that the receiver sees an idle uploader and may start the next
        // upload from its callback; the record that went up is kept for it.
        auto record = m_uploadObj;
        reset();
        delegate->uploadSuccess(*record);
    } else {
        tip(kSucceededTip);
        m_uploadObj->status = 2;
        updateLocalVideoInfo();
    }
    transformVideoFormatWithVid(vid);
}

void UploaderManager::fail(const std::optional<kit::Error>& error, bool showTip)
{
    if (error)
        kit::log("upload failed: ", error->description());
    // The movie, its slices and its row stay as they are, so that the upload can be tried
    // again; only the status goes back to local.
    auto delegate = m_delegate.lock();
    if (delegate && m_uploadObj && delegate->respondsTo(VideoUploadDelegate::Callback::UploadFailure)) {
        auto record = m_uploadObj;
        reset();
        delegate->uploadFailure(*record, error);
        return;
    }
    if (m_uploadObj)
        m_uploadObj->status = 0;
    if (showTip)
        tip(kFailedTip);
    updateLocalVideoInfo();
}

void UploaderManager::writeUploadEnd(RecordObject& record, std::int32_t status)
{
    record.status = status;
    record.gameName.reset();
    record.tag.reset();
    record.descripe.reset();
    Zun_Application::sharedApplication().updateRecordData(record);
}

void UploaderManager::tip(const std::string& text) const
{
    if (m_platform.showTip)
        m_platform.showTip(text);
}

void UploaderManager::reportProgress(std::uint32_t percent)
{
    // Kept also while no screen listens, so that the editor shows the right percent when
    // it comes back during the upload.
    m_uploadProgress = percent;
    auto delegate = m_delegate.lock();
    if (delegate && m_uploadObj && delegate->respondsTo(VideoUploadDelegate::Callback::UploadProgressUpdate))
        delegate->uploadProgressUpdate(*m_uploadObj, static_cast<int>(percent));
}

void UploaderManager::transformVideoFormatWithVid(std::int64_t vid)
{
    kit::HttpClient::shared().sendJSON(
        getRequest(Endpoints::url(Endpoints::kMovToComp, { { "vid", std::to_string(vid) } })),
        [vid](kit::Result<kit::JsonAnswer> answer) {
            if (answer && accepted(*answer))
                kit::log("upload: video ", vid, " queued for transcoding");
        });
}

void UploaderManager::sendCancel(const std::string& uid, std::uint32_t taskid)
{
    kit::HttpClient::shared().sendJSON(
        getRequest(Endpoints::url(Endpoints::kCancelUpload, { { "uid", uid }, { "taskid", std::to_string(taskid) } })),
        [](kit::Result<kit::JsonAnswer>) {});
}

void UploaderManager::cancelVideoUpload()
{
    if (m_taskID != 0 && m_isUploading) {
        std::uint32_t taskid = m_taskID;
        std::string uid = m_chain.uid;
        // The slice or step under way is of no use any more.
        stopPendingWork();
        reset();
        VideoManager::clearSliceVideo();
        sendCancel(uid, taskid);
        return;
    }
    if (m_isUploading && m_uploadObj) {
        // The task is still being asked for (or the movie cut): its answer, when it comes,
        // finds the chain ended and only tells the server to drop the task.
        m_isUploading = false;
        m_uploadObj.reset();
        m_chain.generation = 0;
    }
}

void UploaderManager::updateLocalVideoInfo()
{
    if (m_uploadObj)
        Zun_Application::sharedApplication().updateRecordData(*m_uploadObj);
    reset();
}

void UploaderManager::updateMyGames()
{
    std::string url
        = Endpoints::url(Endpoints::kUserPlayGames, { { "uid", text(Zun_Application::sharedApplication().userid()) } });
    RequestTool::get<HotGameObject>(url, std::nullopt, [](kit::Result<std::shared_ptr<HotGameObject>> answer) {
        auto& self = sharedInstance();
        if (!answer) {
            self.tip(CustomTools::getErrorMessageWithCode(0));
            return;
        }
        const auto& games = *answer;
        std::uint32_t code = games->code;
        if (code != 1) {
            self.tip(CustomTools::getErrorMessageWithCode(code));
            return;
        }
        Zun_Application::sharedApplication().setMyGamesCount(
            games->body ? static_cast<std::uint32_t>(games->body->size()) : 0);
    });
}

}
