/*
 * Builds a library record from a finished movie in two hops. saveMovie gathers the stamps of
 * stored records on the calling thread. On the background queue, moveIntoStore picks a free stamp
 * with freeStamp, moves the movie there, reads its duration, size and shape, and writes the
 * thumbnail. Its SavedMovie result goes to the main queue, where the RecordObject is built and
 * passed to the completion.
 */
#include "Controller/Record/RecordingSaver.h"

#include "Category/DateTools.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Model/Record/RecordObject.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

namespace zun {

namespace {

// What the background work hands back to the main thread; length is the stored movie's size as
// getfileSizeWithPath reports it.
struct SavedMovie {
    std::string stamp;
    double duration = 0;
    std::int64_t length = 0;
    bool landscape = false;
};

// The stamp, or the first later second that neither a stored record nor a file of the
// store uses.
std::string freeStamp(const std::string& stamp, const std::set<std::string>& taken)
{
    long long seconds = 0;
    auto [end, error] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), seconds);
    // A stamp that is not all digits cannot be counted up, so it is used as given, with no check
    // for clashes.
    if (error != std::errc() || end != stamp.data() + stamp.size())
        return stamp;
    std::string candidate = stamp;
    std::error_code ec;
    // With the error code, a path whose check fails counts as absent. Example: "1418000000" held
    // by a record gives "1418000001" if no movie or thumbnail file has that name.
    while (taken.contains(candidate)
        || std::filesystem::exists(VideoManager::getVideoPathWithName(candidate + ".mov"), ec)
        || std::filesystem::exists(VideoManager::getVideoThumbPathWithName(candidate + ".png"), ec))
        candidate = std::to_string(++seconds);
    return candidate;
}

// On the background queue.
std::optional<SavedMovie> moveIntoStore(
    const std::string& fromPath, const std::string& stamp, const std::set<std::string>& taken)
{
    SavedMovie saved;
    saved.stamp = freeStamp(stamp, taken);
    auto moviePath = VideoManager::saveVideoWithName(saved.stamp + ".mov", fromPath);
    // Nothing was moved, so no thumbnail is made and the completion gets nullptr.
    if (!moviePath)
        return std::nullopt;
    saved.duration = VideoManager::getDurationFromMovieUrl(*moviePath);
    auto thumbnail = VideoManager::getThumbImageFromMovie(*moviePath, saved.duration / 2);
    if (thumbnail) {
        // A square frame, or any frame at least as high as it is wide, counts as portrait.
        saved.landscape = thumbnail->size().height < thumbnail->size().width;
        VideoManager::saveVideoThumb(thumbnail, saved.stamp + ".png");
    } else {
        kit::log("recordings: no thumbnail for ", saved.stamp);
    }
    saved.length = VideoManager::getfileSizeWithPath(*moviePath);
    return saved;
}

}

void RecordingSaver::saveMovie(const std::string& fromPath, Completion completion)
{
    std::string stamp = DateTools::getCurrentDateTimeStampString();
    std::set<std::string> taken;
    // Records without a time reserve no stamp; the set is moved into the task, so the background
    // side never reads the records.
    for (const auto& record : Zun_Application::sharedApplication().readRecords())
        if (record->time)
            taken.insert(*record->time);
    // The completion (and the screen it holds) goes back to the main thread with the result
    // and is released there.
    kit::BackgroundQueue::async(
        [fromPath, stamp, taken = std::move(taken), completion = std::move(completion)]() mutable {
            auto saved = moveIntoStore(fromPath, stamp, taken);
            kit::MainQueue::async([saved, completion = std::move(completion)] {
                if (!saved) {
                    completion(nullptr);
                    return;
                }
                auto record = std::make_shared<RecordObject>(saved->stamp, saved->stamp + ".mov", saved->stamp + ".png",
                    saved->duration, saved->length, saved->stamp);
                record->orientation = saved->landscape ? 1 : 0;
                completion(record);
            });
        });
}

}
