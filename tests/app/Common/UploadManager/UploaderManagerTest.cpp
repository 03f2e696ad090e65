// The sliced upload against the local stand-in: every request of the chain field by
// field, slices checked byte for byte against the movie, progress, cancel at each stage,
// the record's status when no screen follows the upload, bounded repeats on the manual
// clock, failures that leave the recording intact, and the played-games count.

#include "Common/UploadManager/UploaderManager.h"

#include "Common/CustomTools.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Model/Record/RecordObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/Asset.h"
#include "kit/net/HttpClient.h"
#include "support/HttpStandIn.h"
#include "support/OddFiles.h"
#include "support/ServerFixture.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

namespace zun::test {
namespace {

namespace fs = std::filesystem;
using Callback = VideoUploadDelegate::Callback;

// One mebibyte is the slice size the expectations assume: a movie of kMiB bytes is one slice, and
// kMiB + 1 bytes is two.
constexpr std::int64_t kMiB = 1'048'576;
// The action paths the uploader calls; each goes through apiRoute to register an answer or to read
// back the requests it received.
const std::string kTask = "/Video/uploadVideoTaskAPI";
const std::string kSlice = "/Video/uploadVideoAPI";
const std::string kOver = "/Video/isUploadOverAPI";
const std::string kThumb = "/Video/uploadImageAPI";
const std::string kTranscode = "/Other/movToComp";
const std::string kCancel = "/Video/cancelUploadAPI";
const std::string kGames = "/User/getUserPlayGamesAPI";
const std::string kThumbBytes = "\x89PNG thumbnail bytes";

// The text of a multipart field; none when the request has no such part.
std::optional<std::string> partText(const StandInRequest& request, std::string_view name)
{
    // A file part has a file name, so a field that arrives as a file counts as absent rather than
    // as text.
    const StandInPart* part = request.part(name);
    if (!part || !part->fileName.empty())
        return std::nullopt;
    return part->data;
}

// A screen that follows the upload and notes everything it is told.
class Receiver : public VideoUploadDelegate {
public:
    // respondsTo answers from this set, so the uploader is only told the callbacks listed here.
    std::set<Callback> implemented { Callback::UploadStarted, Callback::UploadProgressUpdate, Callback::UploadSuccess,
        Callback::UploadFailure };
    std::vector<std::string> events;
    std::vector<int> progress;
    // The uploader's own progress, read at each progress callback; the tests expect it to equal
    // the percent passed in.
    std::vector<std::uint32_t> uploaderProgress;
    // Holds the last failure's error; it stays empty when a failure comes with no error, as for
    // refusals.
    std::optional<kit::Error> error;

    [[nodiscard]] bool respondsTo(Callback callback) const override { return implemented.contains(callback); }
    void uploadStarted(RecordObject&) override { events.push_back("started"); }
    void uploadProgressUpdate(RecordObject&, int percent) override
    {
        progress.push_back(percent);
        uploaderProgress.push_back(UploaderManager::sharedInstance().uploadProgress());
    }
    void uploadSuccess(RecordObject&) override
    {
        events.push_back("success");
        // Success is only reported once the uploader is idle, so a receiver may start another
        // upload from this callback.
        EXPECT_FALSE(UploaderManager::sharedInstance().isUploading()) << "the uploader is idle for the receiver";
    }
    void uploadFailure(RecordObject&, const std::optional<kit::Error>& failure) override
    {
        events.push_back("failure");
        error = failure;
    }
    // True once the last event is success or failure, which the tests use as the end of an upload
    // that has a receiver.
    [[nodiscard]] bool ended() const
    {
        return !events.empty() && (events.back() == "success" || events.back() == "failure");
    }
};

// Each test starts from a fresh application and uploader, with user 42, injected disk space,
// screen size and tips, a recording receiver, and a server that accepts every step.
class UploaderManagerTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // The shared application is reset first so the user id, the records and the games count
        // never carry over between tests.
        Zun_Application::resetSharedApplicationForTesting();
        app().setUserid("42");
        // Clears any upload left running, so the platform and delegate set next apply to an idle
        // uploader.
        uploader().resetForTesting();
        UploadPlatform platform;
        // The platform hooks read the fixture's fields on each call, so a test can change free
        // space or screen size between uploads.
        platform.freeDiskSpace = [this] { return m_freeSpace; };
        platform.screenSize = [this] { return m_screen; };
        platform.showTip = [this](const std::string& text) { m_tips.push_back(text); };
        uploader().setPlatform(platform);
        m_receiver = std::make_shared<Receiver>();
        uploader().setDelegate(m_receiver);
        answerAll();
    }

    void TearDown() override
    {
        // Stops any upload still in flight before the server fixture shuts down.
        uploader().resetForTesting();
        ServerFixture::TearDown();
    }

    static UploaderManager& uploader() { return UploaderManager::sharedInstance(); }
    static Zun_Application& app() { return Zun_Application::sharedApplication(); }

    // A server that accepts every step; a slice is accepted only when its bytes are
    // those of the movie at its place.
    void answerAll()
    {
        // The task id is sent as the string "77", yet the uploader reports taskID() as 77 and puts
        // "77" in every later request.
        server().answerJSON(apiRoute(kTask), R"({"code":1,"message":"","body":"77"})");
        // The slice answer is computed per request, so a slice with the wrong name or bytes is
        // refused with code 20063 and the upload fails.
        server().on(apiRoute(kSlice), [this](const StandInRequest& request) {
            const StandInPart* file = request.part("file");
            bool whole = file && sliceMatches(file->fileName, file->data);
            return StandInAnswer::json(whole ? R"({"code":1})" : R"({"code":20063})");
        });
        // The completion answer gives code as a string and vid 9; the thumbnail and transcode
        // requests must carry that vid.
        server().answerJSON(apiRoute(kOver), R"({"code":"1","body":{"vid":9}})");
        server().answerJSON(apiRoute(kThumb), R"({"code":1})");
        server().answerJSON(apiRoute(kTranscode), R"({"code":1})");
        server().answerJSON(apiRoute(kCancel), R"({"code":1})");
        // Two games in the body, so after a successful upload the played-games count becomes 2.
        server().answerJSON(apiRoute(kGames), R"({"code":1,"body":[{"gid":"1"},{"gid":"2"}]})");
    }

    bool sliceMatches(const std::string& fileName, const std::string& data) const
    {
        // The slice number comes from the file name: "3.dat" gives index 3 and offset 2 * 1048576
        // = 2097152; "03.dat" or "x.dat" fails the name check.
        std::int64_t index = std::atoll(fileName.c_str());
        if (index < 1 || fileName != std::to_string(index) + ".dat")
            return false;
        auto offset = static_cast<std::size_t>((index - 1) * kMiB);
        // compare takes at most kMiB bytes from the offset, so the last, shorter slice must match
        // the movie's tail exactly.
        return offset < m_movie.size() && m_movie.compare(offset, kMiB, data) == 0;
    }

    // A recording of `size` bytes in the library, its thumbnail and its row.
    std::shared_ptr<RecordObject> makeRecord(std::int64_t size, std::int32_t orientation = 0)
    {
        // The movie is kept in m_movie so slices and the file on disk can be checked against it
        // byte for byte.
        m_movie.resize(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < m_movie.size(); ++i)
            m_movie[i] = static_cast<char>((i * 7 + i / kMiB) % 253);
        std::ofstream(VideoManager::getVideoPathWithName("1418000000.mov"), std::ios::binary) << m_movie;
        std::ofstream(VideoManager::getVideoThumbPathWithName("1418000000.png"), std::ios::binary) << kThumbBytes;
        // The title has a space, an ampersand and non-ASCII text to test form encoding; 12.9
        // reaches the task form as length "12", and the size is narrowed to 32 bits.
        auto record = std::make_shared<RecordObject>(
            "我的 & 视频", "1418000000.mov", "1418000000.png", 12.9, static_cast<std::int32_t>(size), "1418000000");
        record->ccid = "5";
        record->tag = "a,b c";
        record->descripe = "好玩";
        record->orientation = orientation;
        // The record is stored, so the uploader can write its status and storedStatus can read it
        // back.
        app().saveRecordData(*record);
        return record;
    }

    std::int32_t storedStatus()
    {
        // Expects exactly one stored row; if there is none it returns -1 so the caller's
        // comparison fails instead of reading an empty list.
        auto records = app().readRecords();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? -1 : records.front()->status;
    }

    std::vector<StandInRequest> to(const std::string& action) { return server().requestsTo(apiRoute(action)); }

    bool awaitEnd()
    {
        // Waits for the end without needing a receiver, for tests that upload with no delegate.
        return runUntil([&] { return !uploader().isUploading(); });
    }

    // The slices are cut into this directory; it must be gone after a success or a cancel.
    static fs::path sliceDirectory() { return kit::Directories::documents() / "videos/videos.dat"; }

    // The largest value by default, so the space check passes unless a test lowers it.
    std::uint64_t m_freeSpace = std::numeric_limits<std::uint64_t>::max();
    // The screen's sides become the task's width and height, swapped for landscape records.
    kit::Size m_screen { 320, 568 };
    std::vector<std::string> m_tips;
    std::shared_ptr<Receiver> m_receiver;
    std::string m_movie;
};

TEST_F(UploaderManagerTest, SizesAreTheMoviesOwnAndSixtyFourBit)
{
    // A movie past 2 GiB (sparse) whose record holds a wrapped 32-bit size: the room it
    // needs is its real size.
    auto record = makeRecord(10);
    // The file is grown to 2^31 + 10 bytes, past what a 32-bit size holds, while the record keeps
    // length 10; the refusal shows the check uses the file's real size.
    const std::uintmax_t big = (std::uintmax_t { 1 } << 31) + 10;
    fs::resize_file(VideoManager::getVideoPathWithName("1418000000.mov"), big);
    record->length = 10;
    m_freeSpace = big - 1;
    uploader().beginUploadVideoToZun(record);
    EXPECT_EQ(m_tips, std::vector<std::string> { "存储空间已满!" });
    EXPECT_FALSE(uploader().isUploading());

    // The task tells the server the movie's size, not a stale one of the record, and a
    // second start while one runs is refused.
    m_tips.clear();
    m_freeSpace = std::numeric_limits<std::uint64_t>::max();
    record = makeRecord(kMiB + 1);
    // A negative record length must not reach the task form; the expected size and count come from
    // the file itself.
    record->length = -5;
    uploader().beginUploadVideoToZun(record);
    // A start while an upload runs is ignored: uploadObj stays the first record and the task is
    // sent once.
    auto other = std::make_shared<RecordObject>("other", "other.mov", "other.png", 1, 3, "1418000001");
    uploader().beginUploadVideoToZun(other);
    EXPECT_EQ(uploader().uploadObj(), record);
    ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
    EXPECT_EQ(m_receiver->events, (std::vector<std::string> { "started", "success" }));
    ASSERT_EQ(to(kTask).size(), 1u);
    EXPECT_EQ(to(kTask)[0].formValue("size"), std::to_string(kMiB + 1));
    EXPECT_EQ(to(kTask)[0].formValue("count"), "2");
}

TEST_F(UploaderManagerTest, SendsEveryStepFieldByFieldWithProgressForOneToFourSlices)
{
    struct Case {
        std::int64_t size;
        std::uint32_t slices;
        std::vector<int> progress;
    };
    // The slice count is the size rounded up to whole MiB; each progress list starts at 1 and has
    // one more value per slice, such as 66 after the first of three.
    const Case cases[] = {
        { kMiB, 1, { 1, 99 } },
        { kMiB + 1, 2, { 1, 99, 99 } },
        { 3 * kMiB, 3, { 1, 66, 99, 99 } },
        { 3 * kMiB + 1, 4, { 1, 50, 75, 99, 99 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        server().clearRequests();
        // Zeroed so the wait for a count of 2 only passes once this upload's played-games request
        // has been answered.
        app().setMyGamesCount(0);
        m_receiver = std::make_shared<Receiver>();
        uploader().setDelegate(m_receiver);
        auto record = makeRecord(c.size);

        uploader().beginUploadVideoToZun(record);
        EXPECT_TRUE(uploader().isUploading());
        EXPECT_EQ(uploader().uploadObj(), record);
        EXPECT_EQ(m_receiver->events, std::vector<std::string> { "started" });
        // The transcode request is awaited too, since it can still be on its way after the
        // receiver has been told of the success.
        ASSERT_TRUE(runUntil([&] { return m_receiver->ended() && to(kTranscode).size() == 1; }));
        ASSERT_TRUE(runUntil([&] { return app().myGamesCount() == 2; }));

        EXPECT_EQ(m_receiver->events, (std::vector<std::string> { "started", "success" }));
        EXPECT_EQ(m_receiver->progress, c.progress);
        EXPECT_EQ(m_receiver->uploaderProgress, std::vector<std::uint32_t>(c.progress.begin(), c.progress.end()));
        EXPECT_FALSE(uploader().isUploading());
        EXPECT_EQ(uploader().taskID(), 0u);
        EXPECT_EQ(uploader().uploadObj(), nullptr);
        EXPECT_EQ(uploader().uploadProgress(), 0u);
        // With a receiver present, the uploader leaves the in-memory status alone.
        EXPECT_EQ(record->status, 0) << "the receiver takes care of the record";
        EXPECT_FALSE(fs::exists(sliceDirectory()));
        EXPECT_TRUE(m_tips.empty());

        auto task = to(kTask);
        ASSERT_EQ(task.size(), 1u);
        EXPECT_EQ(task[0].method, "POST");
        // The exact order of the fields is part of the check; the width and height come from the
        // 320 by 568 screen.
        const std::vector<std::pair<std::string, std::string>> fields {
            { "uid", "42" },
            { "title", "我的 & 视频" },
            { "ccid", "5" },
            { "remark", "好玩" },
            { "tag", "a,b c" },
            { "type", "video/mov" },
            { "length", "12" },
            { "size", std::to_string(c.size) },
            { "count", std::to_string(c.slices) },
            { "ext", "mov" },
            { "width", "320" },
            { "height", "568" },
            { "from", "2" },
            { "filename", "我的 & 视频" },
        };
        EXPECT_EQ(task[0].form, fields);

        // The slices, one after the other, each the movie's bytes at its place.
        auto slices = to(kSlice);
        // One request per slice, with no repeats, since every slice is accepted at once.
        ASSERT_EQ(slices.size(), c.slices);
        std::int64_t sent = 0;
        for (std::uint32_t i = 0; i < c.slices; ++i) {
            EXPECT_EQ(partText(slices[i], "uid"), "42");
            EXPECT_EQ(partText(slices[i], "taskid"), "77");
            const StandInPart* file = slices[i].part("file");
            ASSERT_TRUE(file);
            EXPECT_EQ(file->fileName, std::to_string(i + 1) + ".dat");
            EXPECT_EQ(file->contentType, "application/octet-stream");
            EXPECT_TRUE(sliceMatches(file->fileName, file->data));
            sent += static_cast<std::int64_t>(file->data.size());
        }
        // The slice sizes add up to the movie's size, so no byte is lost or sent twice.
        EXPECT_EQ(sent, c.size);

        auto over = to(kOver);
        ASSERT_EQ(over.size(), 1u);
        EXPECT_EQ(over[0].method, "GET");
        EXPECT_EQ(over[0].queryValue("uid"), "42");
        EXPECT_EQ(over[0].queryValue("taskid"), "77");
        auto thumb = to(kThumb);
        ASSERT_EQ(thumb.size(), 1u);
        EXPECT_EQ(partText(thumb[0], "uid"), "42");
        EXPECT_EQ(partText(thumb[0], "taskid"), "77");
        EXPECT_EQ(partText(thumb[0], "vid"), "9");
        ASSERT_TRUE(thumb[0].part("file"));
        EXPECT_EQ(thumb[0].part("file")->fileName, "thumb.png");
        EXPECT_EQ(thumb[0].part("file")->contentType, "image/png");
        EXPECT_EQ(thumb[0].part("file")->data, kThumbBytes);
        EXPECT_EQ(to(kTranscode)[0].queryValue("vid"), "9");
        EXPECT_EQ(to(kGames)[0].queryValue("uid"), "42");
        // No cancel request is sent on a successful run.
        EXPECT_TRUE(to(kCancel).empty());
    }
}

TEST_F(UploaderManagerTest, LandscapeRecordsSwapTheScreensSides)
{
    m_screen = { 375, 667 };
    // Orientation 1 sends the screen's long side as width; orientation 0 keeps the screen as it
    // is.
    for (auto [orientation, width, height] : { std::tuple { 1, "667", "375" }, std::tuple { 0, "375", "667" } }) {
        server().clearRequests();
        m_receiver = std::make_shared<Receiver>();
        uploader().setDelegate(m_receiver);
        uploader().beginUploadVideoToZun(makeRecord(10, orientation));
        ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
        ASSERT_EQ(to(kTask).size(), 1u);
        EXPECT_EQ(to(kTask)[0].formValue("width"), width);
        EXPECT_EQ(to(kTask)[0].formValue("height"), height);
    }
}

TEST_F(UploaderManagerTest, FreeSpaceEqualToTheMovieIsEnoughAndOneByteLessStopsAtOnce)
{
    auto record = makeRecord(5000);
    // One byte less than the 5000-byte movie: the tip is shown and the upload never starts, so no
    // callback and no request follow.
    m_freeSpace = 4999;
    uploader().beginUploadVideoToZun(record);
    EXPECT_EQ(m_tips, std::vector<std::string> { "存储空间已满!" });
    EXPECT_FALSE(uploader().isUploading());
    EXPECT_EQ(uploader().uploadObj(), nullptr);
    EXPECT_TRUE(m_receiver->events.empty());
    // Draining the run loop lets any queued request go out before the count is checked.
    kit::RunLoop::main().drain();
    EXPECT_EQ(server().requestCount(), 0u);

    // Free space equal to the movie's size is enough to start.
    m_freeSpace = 5000;
    uploader().beginUploadVideoToZun(record);
    EXPECT_TRUE(uploader().isUploading());
    ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
    EXPECT_EQ(m_receiver->events.back(), "success");
}

TEST_F(UploaderManagerTest, CancelDuringTheSlicesDropsTheTaskAndSendsNoFurtherSlice)
{
    auto record = makeRecord(3 * kMiB);
    // The first slice is accepted and the second held, so the cancel falls while a slice request
    // is open.
    server().answerOnce(apiRoute(kSlice), StandInAnswer::json(R"({"code":1})"));
    server().hold(apiRoute(kSlice), StandInAnswer::json(R"({"code":1})"));
    uploader().beginUploadVideoToZun(record);
    ASSERT_TRUE(runUntil([&] { return to(kSlice).size() == 2; }));
    EXPECT_EQ(uploader().taskID(), 77u);
    // With three slices, 66 is the progress after the first slice was accepted.
    EXPECT_EQ(uploader().uploadProgress(), 66u);

    uploader().cancelVideoUpload();
    // Cancel resets the uploader's state at once, before the server answers the cancel request.
    EXPECT_FALSE(uploader().isUploading());
    EXPECT_EQ(uploader().taskID(), 0u);
    EXPECT_EQ(uploader().uploadObj(), nullptr);
    EXPECT_EQ(uploader().uploadProgress(), 0u);
    EXPECT_FALSE(fs::exists(sliceDirectory()));
    ASSERT_TRUE(runUntil([&] { return to(kCancel).size() == 1; }));
    EXPECT_EQ(to(kCancel)[0].queryValue("uid"), "42");
    EXPECT_EQ(to(kCancel)[0].queryValue("taskid"), "77");
    // The held slice is answered only after the cancel, so its late answer must not move the
    // uploader on.
    server().release();

    // The next upload runs to its end; by then the cancelled slice has long answered,
    // and it sent nothing more.
    server().answerJSON(apiRoute(kTask), R"({"code":1,"body":78})");
    server().answerJSON(apiRoute(kSlice), R"({"code":1})");
    auto next = std::make_shared<Receiver>();
    uploader().setDelegate(next);
    uploader().beginUploadVideoToZun(makeRecord(10));
    ASSERT_TRUE(runUntil([&] { return next->ended(); }));
    EXPECT_EQ(next->events, (std::vector<std::string> { "started", "success" }));
    EXPECT_EQ(next->progress, (std::vector<int> { 1, 99 }));
    auto slices = to(kSlice);
    // Two slices from the cancelled run and one from the new one: the late answer sent no third
    // slice for task 77.
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(partText(slices[2], "taskid"), "78");
    EXPECT_EQ(to(kOver).size(), 1u);
    // The cancelled run's receiver saw no failure and no progress after its cancel.
    EXPECT_EQ(m_receiver->events, std::vector<std::string> { "started" }) << "a cancel sends no callback";
    EXPECT_EQ(m_receiver->progress, (std::vector<int> { 1, 66 }));
    EXPECT_EQ(record->status, 0);
}

TEST_F(UploaderManagerTest, ALateTaskAnswerOfACancelledUploadOnlyDropsThatTask)
{
    auto first = makeRecord(10);
    // The first task answer is held, so the cancel comes before the uploader knows the task id.
    server().answerOnce(apiRoute(kTask), StandInAnswer::held(StandInAnswer::json(R"({"code":1,"body":77})")));
    server().answerJSON(apiRoute(kTask), R"({"code":1,"body":88})");
    uploader().beginUploadVideoToZun(first);
    ASSERT_TRUE(runUntil([&] { return to(kTask).size() == 1; }));

    uploader().cancelVideoUpload();
    EXPECT_FALSE(uploader().isUploading());
    EXPECT_EQ(uploader().uploadObj(), nullptr);
    EXPECT_EQ(uploader().taskID(), 0u);
    kit::RunLoop::main().drain();
    // Only the task request went out, since the id needed for a cancel request is not yet known.
    EXPECT_EQ(server().requestCount(), 1u) << "no request before the task is known";

    // A second upload holds at its first slice while the first task's answer arrives.
    server().answerOnce(apiRoute(kSlice), StandInAnswer::held(StandInAnswer::json(R"({"code":1})")));
    auto second = std::make_shared<Receiver>();
    uploader().setDelegate(second);
    uploader().beginUploadVideoToZun(makeRecord(kMiB + 5));
    ASSERT_TRUE(runUntil([&] { return to(kSlice).size() == 1; }));
    EXPECT_EQ(uploader().taskID(), 88u);
    server().release();
    // Releasing the held answers delivers the old task id 77, which the uploader cancels on the
    // server without ending the running task 88.
    ASSERT_TRUE(runUntil([&] { return to(kCancel).size() == 1 && second->ended(); }));

    EXPECT_EQ(to(kCancel)[0].queryValue("taskid"), "77");
    EXPECT_EQ(second->events, (std::vector<std::string> { "started", "success" }));
    EXPECT_EQ(second->progress, (std::vector<int> { 1, 99, 99 }));
    // Every slice of the second upload carries the second task's id.
    for (const auto& slice : to(kSlice))
        EXPECT_EQ(partText(slice, "taskid"), "88");
    EXPECT_EQ(m_receiver->events, std::vector<std::string> { "started" });
}

TEST_F(UploaderManagerTest, WithoutAReceiverTheUploaderKeepsTheRecordsStatus)
{
    struct Case {
        const char* name;
        std::function<void(HttpStandIn&)> server;
        std::int32_t status;
        std::vector<std::string> tips;
    };
    // Only success writes status 2 and shows the awaiting-review tip; a refused task shows the
    // failure tip, while a failed task request or a refused slice show none.
    const Case cases[] = {
        { "success", [](HttpStandIn&) {}, 2, { "上传成功，等待审核中" } },
        { "task refused", [](HttpStandIn& s) { s.answerJSON(apiRoute(kTask), R"({"code":20062})"); }, 0,
            { "上传失败" } },
        { "task request failed", [](HttpStandIn& s) { s.fail(apiRoute(kTask), 500); }, 0, {} },
        { "slice refused", [](HttpStandIn& s) { s.answerJSON(apiRoute(kSlice), R"({"code":0})"); }, 0, {} },
    };
    // No receiver for any case, so the uploader itself writes the status to the record and its
    // stored row.
    uploader().setDelegate(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The default answers are set again so the previous case's override does not carry over.
        answerAll();
        c.server(server());
        m_tips.clear();
        auto record = makeRecord(100);
        // Deleting and saving again leaves one row for this record, which storedStatus expects.
        app().deleteRecordData(*record);
        app().saveRecordData(*record);
        uploader().beginUploadVideoToZun(record);
        // Status 1 is set on the record in memory as soon as the upload starts.
        EXPECT_EQ(record->status, 1) << "uploading, in memory";
        ASSERT_TRUE(awaitEnd());
        // For the success case the played-games request is awaited as well, so it is not still
        // pending when the next case begins.
        ASSERT_TRUE(runUntil([&] { return c.status != 2 || app().myGamesCount() == 2; }));
        EXPECT_EQ(record->status, c.status);
        EXPECT_EQ(storedStatus(), c.status);
        EXPECT_EQ(m_tips, c.tips);
        EXPECT_EQ(uploader().uploadObj(), nullptr);
    }
}

TEST_F(UploaderManagerTest, AFailedSliceEndsTheUploadAndLeavesTheRecordingIntact)
{
    struct Case {
        const char* name;
        StandInAnswer answer;
        bool withError;
    };
    // A failed or dropped request gives an error; a refusal with code 20063 gives a failure
    // without one.
    const Case cases[] = {
        { "server error", StandInAnswer::failure(500), true },
        { "dropped", StandInAnswer::dropped(), true },
        { "refused", StandInAnswer::json(R"({"code":20063})"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        answerAll();
        // The first slice succeeds and the case's answer is given to the second, so each failure
        // happens in the middle of the chain.
        server().answerOnce(apiRoute(kSlice), StandInAnswer::json(R"({"code":1})"));
        server().answerOnce(apiRoute(kSlice), c.answer);
        m_receiver = std::make_shared<Receiver>();
        uploader().setDelegate(m_receiver);
        auto record = makeRecord(3 * kMiB);
        uploader().beginUploadVideoToZun(record);
        ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));

        EXPECT_EQ(m_receiver->events.back(), "failure");
        EXPECT_EQ(m_receiver->error.has_value(), c.withError);
        EXPECT_EQ(m_receiver->progress, (std::vector<int> { 1, 66 }));
        EXPECT_EQ(to(kSlice).size(), 2u);
        // A failed slice stops the chain: the completion check is never asked.
        EXPECT_TRUE(to(kOver).empty());
        EXPECT_FALSE(uploader().isUploading());
        EXPECT_EQ(uploader().taskID(), 0u);
        auto movie = kit::readFile(VideoManager::getVideoPathWithName("1418000000.mov"));
        ASSERT_TRUE(movie);
        EXPECT_TRUE(*movie == m_movie) << "the recording is untouched";
        auto rows = app().readRecords();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->title, "我的 & 视频");
        EXPECT_EQ(rows[0]->path, "1418000000.mov");
        // The row keeps its size and fields; a failure does not rewrite the stored record.
        EXPECT_EQ(rows[0]->length, 3 * kMiB);
        // The row is removed so the next case starts with no leftover record.
        app().deleteRecordData(*record);
    }

    // Without a receiver the same failure writes status 0 and shows nothing.
    server().clearRequests();
    answerAll();
    // Here it is the first of two slices that fails.
    server().answerOnce(apiRoute(kSlice), StandInAnswer::failure(500));
    uploader().setDelegate(nullptr);
    m_tips.clear();
    auto record = makeRecord(2 * kMiB);
    uploader().beginUploadVideoToZun(record);
    ASSERT_TRUE(awaitEnd());
    // Without a receiver a failed slice stores status 0 and shows no tip.
    EXPECT_EQ(storedStatus(), 0);
    EXPECT_TRUE(m_tips.empty());
    EXPECT_TRUE(*kit::readFile(VideoManager::getVideoPathWithName("1418000000.mov")) == m_movie);
}

TEST_F(UploaderManagerTest, AMovieOfNoSlicesFailsWithoutAnyRequest)
{
    // An empty file and a missing file both mean zero slices.
    for (bool missing : { false, true }) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        m_receiver = std::make_shared<Receiver>();
        uploader().setDelegate(m_receiver);
        auto record = makeRecord(0);
        if (missing)
            fs::remove(VideoManager::getVideoPathWithName("1418000000.mov"));
        uploader().beginUploadVideoToZun(record);
        ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
        // The receiver is told of the start before the failure, even though no request is sent.
        EXPECT_EQ(m_receiver->events, (std::vector<std::string> { "started", "failure" }));
        EXPECT_TRUE(m_receiver->error.has_value());
        EXPECT_FALSE(uploader().isUploading());
        app().deleteRecordData(*record);
    }
    kit::RunLoop::main().drain();
    // No task or any other request went out for either case.
    EXPECT_EQ(server().requestCount(), 0u);
}

// A movie that is not a regular file within a movie's bound (a FIFO would hold the cutting
// queue for ever) fails the upload at once without a request, and is set aside.
TEST_F(UploaderManagerTest, AMovieThatIsNoRegularFileFailsAtOnceAndIsSetAside)
{
    fs::path movie = VideoManager::getVideoPathWithName("1418000000.mov");
    // kOddFiles lists kinds of non-regular or oversized files; each is made at the bound plus one
    // byte in place of the movie.
    for (const auto& odd : kOddFiles) {
        SCOPED_TRACE(odd.name);
        m_receiver = std::make_shared<Receiver>();
        uploader().setDelegate(m_receiver);
        auto record = makeRecord(0);
        ASSERT_TRUE(makeOddFile(movie, odd.kind, kit::kMaxMovieFileBytes + 1));
        uploader().beginUploadVideoToZun(record);
        ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
        EXPECT_EQ(m_receiver->events, (std::vector<std::string> { "started", "failure" }));
        EXPECT_FALSE(uploader().isUploading());
        // The odd file is moved aside under a new name in the same directory; exactly one such
        // copy must exist.
        auto copies = setAsideCopies(movie.parent_path(), movie.filename().string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(isOddFile(copies[0], odd.kind));
        // The copy is removed so the next kind starts with no earlier copy.
        fs::remove_all(copies[0]);
        app().deleteRecordData(*record);
    }
    kit::RunLoop::main().drain();
    EXPECT_EQ(server().requestCount(), 0u);
}

TEST_F(UploaderManagerTest, TheCompletionCheckRepeatsUntilItsBound)
{
    // Refusals are asked again at once, up to the bound; then the upload fails.
    server().answerJSON(apiRoute(kOver), R"({"code":0,"body":{}})");
    uploader().beginUploadVideoToZun(makeRecord(10));
    ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
    EXPECT_EQ(m_receiver->events.back(), "failure");
    // The upload ends from refusals alone, so the failure comes with no error.
    EXPECT_FALSE(m_receiver->error.has_value());
    EXPECT_EQ(to(kOver).size(), static_cast<std::size_t>(UploaderManager::kMaxStepAttempts));
    // The thumbnail step is never reached after the completion check gives up.
    EXPECT_TRUE(to(kThumb).empty());

    // Failed requests wait 3 seconds on the clock before each repeat.
    server().clearRequests();
    // With a failing request each repeat waits on a timer, so the clock can be advanced step by
    // step.
    server().fail(apiRoute(kOver), 503);
    m_receiver = std::make_shared<Receiver>();
    uploader().setDelegate(m_receiver);
    uploader().beginUploadVideoToZun(makeRecord(10));
    for (int attempt = 1; attempt < UploaderManager::kMaxStepAttempts; ++attempt) {
        ASSERT_TRUE(runUntil([] { return kit::RunLoop::main().nextTimerDue().has_value(); }));
        EXPECT_EQ(to(kOver).size(), static_cast<std::size_t>(attempt));
        // At 2.9 seconds no repeat has gone out yet; the last 0.1 seconds, reaching 3, sends it.
        advance(2.9);
        kit::RunLoop::main().drain();
        EXPECT_EQ(to(kOver).size(), static_cast<std::size_t>(attempt)) << "not before the pause";
        advance(0.1);
        ASSERT_TRUE(runUntil([&] { return to(kOver).size() == static_cast<std::size_t>(attempt + 1); }));
    }
    ASSERT_TRUE(runUntil([&] { return m_receiver->ended(); }));
    EXPECT_EQ(m_receiver->events.back(), "failure");
    ASSERT_TRUE(m_receiver->error);
    // The final error is the failed request's error; no timer is left behind.
    EXPECT_EQ(m_receiver->error->code, kit::kHttpBadStatus);
    EXPECT_FALSE(kit::RunLoop::main().nextTimerDue().has_value());
    EXPECT_EQ(to(kOver).size(), static_cast<std::size_t>(UploaderManager::kMaxStepAttempts));
}

TEST_F(UploaderManagerTest, RepeatsEndInSuccessOnceTheServerAccepts)
{
    // The completion check is refused once and fails once before the default accepts it, giving 3
    // requests.
    server().answerOnce(apiRoute(kOver), StandInAnswer::json(R"({"code":0})"));
    server().answerOnce(apiRoute(kOver), StandInAnswer::failure(500));
    // The thumbnail is dropped once and refused once before it is accepted, also giving 3
    // requests.
    server().answerOnce(apiRoute(kThumb), StandInAnswer::dropped());
    server().answerOnce(apiRoute(kThumb), StandInAnswer::json(R"({"code":0})"));
    uploader().beginUploadVideoToZun(makeRecord(10));
    // Each pass waits until the upload ends or a repeat is waiting, then moves the clock 3
    // seconds, the pause before a repeat after a failure.
    while (!m_receiver->ended()) {
        ASSERT_TRUE(runUntil([&] { return m_receiver->ended() || kit::RunLoop::main().nextTimerDue().has_value(); }));
        advance(3);
    }
    EXPECT_EQ(m_receiver->events.back(), "success");
    EXPECT_EQ(to(kOver).size(), 3u);
    EXPECT_EQ(to(kThumb).size(), 3u);
    // Repeats add no progress callbacks.
    EXPECT_EQ(m_receiver->progress, (std::vector<int> { 1, 99 }));
}

TEST_F(UploaderManagerTest, CancelDuringARepeatStopsIt)
{
    // Every completion check fails, so a repeat timer is pending after the first one.
    server().fail(apiRoute(kOver), 500);
    uploader().beginUploadVideoToZun(makeRecord(10));
    ASSERT_TRUE(runUntil([] { return kit::RunLoop::main().nextTimerDue().has_value(); }));
    uploader().cancelVideoUpload();
    // Cancel removes the pending repeat timer at once.
    EXPECT_FALSE(kit::RunLoop::main().nextTimerDue().has_value());
    // Even long after the pause, the completion check is not asked again; only the cancel request
    // is sent.
    advance(30);
    ASSERT_TRUE(runUntil([&] { return to(kCancel).size() == 1; }));
    EXPECT_EQ(to(kOver).size(), 1u);
    EXPECT_EQ(m_receiver->events, std::vector<std::string> { "started" });
}

TEST_F(UploaderManagerTest, PlayedGamesSetTheCountOrShowTheErrorText)
{
    struct Case {
        StandInAnswer answer;
        std::uint32_t count;
        std::vector<std::string> tips;
    };
    // A list of three games sets 3 and a null body sets 0; an error code or a failed request keeps
    // 7 and shows the code's error text or the network error tip.
    const Case cases[] = {
        { StandInAnswer::json(R"({"code":1,"body":[{"gid":"1"},{"gid":"2"},{"gid":"3"}]})"), 3, {} },
        { StandInAnswer::json(R"({"code":1,"body":null})"), 0, {} },
        { StandInAnswer::json(R"({"code":20061})"), 7, { CustomTools::getErrorMessageWithCode(20061) } },
        { StandInAnswer::failure(500), 7, { "网络错误" } },
    };
    for (const auto& c : cases) {
        // Starting from 7 shows which answers keep the count and which replace it.
        app().setMyGamesCount(7);
        m_tips.clear();
        server().clearRequests();
        server().answer(apiRoute(kGames), c.answer);
        uploader().updateMyGames();
        // The count and the tips are awaited together, since both arrive with the same answer.
        ASSERT_TRUE(runUntil([&] { return app().myGamesCount() == c.count && m_tips == c.tips; }));
        EXPECT_EQ(to(kGames)[0].queryValue("uid"), "42");
    }
}

}
}
