#include "Common/PictureQueue.h"

#include "Common/CustomTools.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UsableCores.h"

#include <algorithm>
#include <map>
#include <span>
#include <sys/resource.h>
#include <unistd.h>

namespace zun {

namespace fs = std::filesystem;

// What a worker needs of a job: copies only, and the bytes of a download held in common
// with the queue, which nobody changes.
struct PictureQueue::Work {
    fs::path file;
    bool png = false;
    kit::DecodeSize size;
    kit::DecodeSize bound;
    double scale = 1;
    std::shared_ptr<const std::string> bytes;
    bool downloaded = false;
    // What the queue let the work take at once.
    std::uint64_t admitted = 0;
};

namespace {

// Decodes run below the main thread's priority, so that on one core a tap or a frame is not
// shared with them half and half: on one core it halves the time a tap takes to show while
// pictures are decoded (18 against 37 ms in the median of bench_server_pictures). The writer
// keeps the default.
constexpr int kPictureThreadNice = 10;
// What a decoder's own state takes besides the rows and the picture.
constexpr std::uint64_t kSmallDecodeBytes = 1024 * 1024;

kit::Error droppedPicture()
{
    return kit::Error { "zun.picture", PictureQueue::kDroppedCode, "the picture was not wanted when its turn came" };
}

std::span<const std::uint8_t> pictureBytes(const std::string& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() };
}

std::uint64_t pixelBytes(std::pair<int, int> size)
{
    return static_cast<std::uint64_t>(size.first) * static_cast<std::uint64_t>(size.second) * 4;
}

// How a picture is decoded: at the view's size, or, when it is larger than the cache keeps,
// at the cache's bound so that its file can be replaced by that copy; and what it takes.
struct PictureDecodePlan {
    kit::DecodeSize at;
    bool shrink = false;
    std::uint64_t bytes = 0;
};

kit::Result<PictureDecodePlan> planPictureDecode(
    std::span<const std::uint8_t> data, const kit::DecodeSize& size, const kit::DecodeSize& bound)
{
    PictureDecodePlan plan { size, false, 0 };
    std::pair<int, int> kept { 0, 0 };
    if (auto measured = kit::Image::pixelSizeFromHeader(data)) {
        kept = bound.pixelSizeFor(measured->first, measured->second);
        plan.shrink = kept.first < measured->first || kept.second < measured->second;
    }
    if (plan.shrink)
        plan.at = bound;
    auto decoding = kit::Image::decodingBytes(data, plan.at);
    if (!decoding)
        return std::unexpected(decoding.error());
    plan.bytes = *decoding + data.size();
    // The copy kept is encoded (at most its pixels' bytes) and a smaller copy made for the view.
    if (plan.shrink)
        plan.bytes += pixelBytes(kept) + pixelBytes(size.pixelSizeFor(kept.first, kept.second));
    return plan;
}

// Writes a picture as a cache file, shrunk to the bound when larger; false when it could not.
bool writePictureFile(
    std::shared_ptr<const kit::Image> image, const fs::path& file, bool png, const kit::DecodeSize& bound)
{
    auto [width, height] = bound.pixelSizeFor(image->pixelWidth(), image->pixelHeight());
    if (width < image->pixelWidth() || height < image->pixelHeight())
        image = image->scaledToPixelSize(width, height);
    if (!image)
        return false;
    auto data = png ? image->pngData() : image->jpegData(1.0);
    if (!data)
        return false;
    kit::makeOwnerOnlyDirectory(file.parent_path());
    // Beside the final name and renamed, so that a reader never meets half a picture; a
    // cache file can be made again, so it is not waited for on the disk.
    auto writer = kit::HomeFileWriter::create(file, kit::HomeFileWriter::Durability::Disposable);
    return writer.write(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())) && writer.commit();
}

// The copy of a picture that a view of the size shows: no larger than needed to cover it.
std::shared_ptr<kit::Image> pictureForView(const std::shared_ptr<kit::Image>& picture, const kit::DecodeSize& size)
{
    auto [width, height] = size.pixelSizeFor(picture->pixelWidth(), picture->pixelHeight());
    if (width >= picture->pixelWidth() && height >= picture->pixelHeight())
        return picture;
    auto copy = picture->scaledToPixelSize(width, height);
    return copy ? copy : picture;
}

void lowerPictureThreadPriority()
{
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kPictureThreadNice);
}

}

struct PictureQueue::Job {
    enum class Kind { Decode, Encode };
    Kind kind = Kind::Decode;
    Decode decode;
    // The bytes of a download whose file could not be written, decoded from memory instead.
    std::shared_ptr<const std::string> bytes;
    // Whether the file was written from a download for this job: bytes that then do not
    // decode are taken out of the cache again.
    bool downloaded = false;
    // A picture to encode into decode.file.
    std::shared_ptr<const kit::Image> image;
    // What its work takes at once, as far as is known before it runs.
    std::uint64_t cost = 0;
    std::uint64_t order = 0;
    Want want = Want::Show;
};

// A decode thread taken, or bytes held for the writer, given back when the main thread's
// task that ends the work runs, or is dropped unrun: either way on the main thread.
struct PictureQueue::Slot {
    int lane = -1;
    std::uint64_t bytes = 0;
    std::uint64_t generation = 0;
    bool released = false;

    void release()
    {
        if (released)
            return;
        released = true;
        if (lane >= 0)
            PictureQueue::shared().release(lane, bytes, generation);
        else
            PictureQueue::shared().releaseHeld(bytes, generation);
    }
    // Gives back as release() does; whether the queue is still the one that took it, not
    // one reset since.
    bool releaseCurrent()
    {
        release();
        return generation == PictureQueue::shared().m_generation;
    }
    ~Slot() { release(); }
};

// The writer's report on a download: what decoding it will take, whether its file was
// written, or why its bytes are no picture.
struct PictureQueue::Stored {
    kit::Result<std::uint64_t> decodingBytes = 0;
    bool written = false;
};

struct PictureQueue::Outcome {
    kit::Result<std::shared_ptr<kit::Image>> picture = nullptr;
    // More than the work was let take: it is queued again for this much.
    std::uint64_t needs = 0;
};

namespace {

// Jobs at the writer or on a decode thread, by their order, kept on the main thread while
// their work runs elsewhere with copies.
std::map<std::uint64_t, PictureQueue::Decode>& picturesAway()
{
    static std::map<std::uint64_t, PictureQueue::Decode> away;
    return away;
}

}

PictureQueue::Stored PictureQueue::storeDownload(const Work& work)
{
    Stored result;
    // Bytes that are no picture the decoder takes never become a cache file.
    auto plan = planPictureDecode(pictureBytes(*work.bytes), work.size, work.bound);
    if (!plan) {
        result.decodingBytes = std::unexpected(plan.error());
        return result;
    }
    result.decodingBytes = plan->bytes;
    kit::makeOwnerOnlyDirectory(work.file.parent_path());
    // A cache file can be made again, so it is not waited for on the disk.
    auto writer = kit::HomeFileWriter::create(work.file, kit::HomeFileWriter::Durability::Disposable);
    result.written = writer.write(*work.bytes) && writer.commit();
    return result;
}

PictureQueue::Outcome PictureQueue::decodePicture(const Work& work)
{
    Outcome outcome;
    std::string read;
    if (!work.bytes) {
        // Through the home's door: anything but a regular file within the bound is set aside,
        // with a line in the log, and reads as a miss.
        auto file = kit::readHomeFile(work.file, CustomTools::kPictureFileMaxBytes);
        if (!file.isRead()) {
            outcome.picture = kit::fail("zun.picture", kUnreadableCode, "the cached picture cannot be read");
            return outcome;
        }
        read = std::move(file.bytes);
    }
    auto data = pictureBytes(work.bytes ? *work.bytes : read);
    auto plan = planPictureDecode(data, work.size, work.bound);
    if (plan && plan->bytes > work.admitted) {
        outcome.needs = plan->bytes;
        return outcome;
    }
    auto decoded = plan ? kit::Image::fromData(data, work.scale, plan->at) : std::unexpected(plan.error());
    if (!decoded) {
        // A download that does not decode leaves nothing in the cache.
        if (work.downloaded)
            kit::removeQuietly(work.file);
        outcome.picture = std::unexpected(decoded.error());
        return outcome;
    }
    if (plan->shrink)
        (void)writePictureFile(*decoded, work.file, work.png, work.bound);
    outcome.picture = pictureForView(*decoded, work.size);
    return outcome;
}

bool PictureQueue::takeBack(Job& job)
{
    auto away = picturesAway().extract(job.order);
    if (away.empty())
        return false;
    job.decode = std::move(away.mapped());
    return true;
}

PictureQueue& PictureQueue::shared()
{
    static auto* queue = new PictureQueue();
    return *queue;
}

PictureQueue::PictureQueue()
{
    m_lanes.resize(static_cast<std::size_t>(threads()));
    m_busy.assign(m_lanes.size(), false);
}

PictureQueue::~PictureQueue() = default;

int PictureQueue::threads() const
{
    return std::clamp(static_cast<int>(kit::usableCores()), 1, kMaxThreads);
}

kit::SerialQueue& PictureQueue::lane(int index)
{
    auto& made = m_lanes[static_cast<std::size_t>(index)];
    if (!made)
        made = std::make_unique<kit::SerialQueue>("pictures");
    return *made;
}

void PictureQueue::addDownload(std::string bytes, Decode decode)
{
    Want want = decode.want ? decode.want() : Want::Show;
    // The writer keeps up with the network unless the disk stalls; then only what a view
    // waits for is still taken.
    if (want != Want::Show && m_writerBytes + bytes.size() > kHeldBytes) {
        decode.done(std::unexpected(droppedPicture()));
        return;
    }
    if (!m_writer)
        m_writer = std::make_unique<kit::SerialQueue>("pictures-writer");
    auto held = std::make_shared<const std::string>(std::move(bytes));
    auto slot = std::make_shared<Slot>();
    slot->bytes = held->size();
    slot->generation = m_generation;
    m_writerBytes += held->size();
    ++m_writerTasks;
    std::uint64_t order = ++m_nextOrder;
    Work work { decode.file, decode.png, decode.size, decode.bound, decode.scale, held, true, 0 };
    picturesAway().emplace(order, std::move(decode));
    m_writer->async([work = std::move(work), slot = std::move(slot), order]() mutable {
        Stored result = storeDownload(work);
        kit::MainQueue::async(
            [slot = std::move(slot), bytes = std::move(work.bytes), result = std::move(result), order]() mutable {
                if (!slot->releaseCurrent())
                    return;
                Job back;
                back.bytes = result.written ? nullptr : std::move(bytes);
                back.order = order;
                PictureQueue::shared().stored(std::move(back), std::move(result));
            });
    });
}

void PictureQueue::stored(Job job, Stored result)
{
    if (!takeBack(job))
        return;
    if (!result.decodingBytes) {
        job.decode.done(std::unexpected(result.decodingBytes.error()));
        return;
    }
    job.downloaded = result.written;
    job.cost = *result.decodingBytes;
    m_jobs.push_back(std::move(job));
    schedulePump();
}

void PictureQueue::addRead(std::uint64_t fileBytes, Decode decode)
{
    Job job;
    // Until its header is read, a file is taken for one that decodes in rows into a picture
    // of the view's size (of the bound without a view); a worker that finds that it takes
    // more hands it back with what it takes.
    const auto& size = decode.size;
    std::uint64_t shown = size.coverWidth > 0 && size.coverHeight > 0
        ? pixelBytes({ size.coverWidth, size.coverHeight })
        : static_cast<std::uint64_t>(std::max<std::int64_t>(decode.bound.maxPixels, 0)) * 4;
    job.cost = std::min(fileBytes, CustomTools::kPictureFileMaxBytes) + shown + kSmallDecodeBytes;
    job.decode = std::move(decode);
    job.order = ++m_nextOrder;
    m_jobs.push_back(std::move(job));
    schedulePump();
}

void PictureQueue::addWrite(
    std::shared_ptr<const kit::Image> image, std::filesystem::path file, bool png, kit::DecodeSize bound)
{
    if (!image)
        return;
    std::uint64_t bytes = static_cast<std::uint64_t>(image->bytesPerRow()) * image->pixelHeight();
    // The oldest pictures waiting to be encoded give way to the newest.
    while (m_encodeBytes > 0 && m_encodeBytes + bytes > kHeldBytes) {
        auto oldest = std::ranges::find_if(m_jobs, [](const Job& job) { return job.kind == Job::Kind::Encode; });
        if (oldest == m_jobs.end())
            break;
        m_encodeBytes -= static_cast<std::uint64_t>(oldest->image->bytesPerRow()) * oldest->image->pixelHeight();
        m_jobs.erase(oldest);
    }
    Job job;
    job.kind = Job::Kind::Encode;
    job.decode.file = std::move(file);
    job.decode.png = png;
    job.decode.bound = bound;
    // The picture, its copy within the bound and the encoded bytes.
    auto kept = bound.pixelSizeFor(image->pixelWidth(), image->pixelHeight());
    job.cost = bytes + 2 * pixelBytes(kept);
    job.image = std::move(image);
    job.order = ++m_nextOrder;
    m_encodeBytes += bytes;
    m_jobs.push_back(std::move(job));
    schedulePump();
}

void PictureQueue::addClear(std::filesystem::path folder)
{
    if (!m_writer)
        m_writer = std::make_unique<kit::SerialQueue>("pictures-writer");
    auto slot = std::make_shared<Slot>();
    slot->generation = m_generation;
    ++m_writerTasks;
    m_writer->async([folder = std::move(folder), slot = std::move(slot)]() mutable {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        kit::MainQueue::async([slot = std::move(slot)] { slot->release(); });
    });
}

bool PictureQueue::isIdle() const
{
    return m_jobs.empty() && m_running == 0 && m_writerTasks == 0 && !m_pumpPosted;
}

void PictureQueue::resetForTesting()
{
    m_jobs.clear();
    picturesAway().clear();
    ++m_generation;
    m_pumpPosted = false;
    m_writerBytes = 0;
    m_writerTasks = 0;
    m_encodeBytes = 0;
    m_busy.assign(m_lanes.size(), false);
    m_running = 0;
    m_runningBytes = 0;
}

void PictureQueue::schedulePump()
{
    // Once per turn of the run loop, so that what a screen asks for in one turn is ordered
    // together before any of it starts.
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    std::uint64_t generation = m_generation;
    kit::MainQueue::async([generation] {
        auto& queue = PictureQueue::shared();
        if (generation == queue.m_generation)
            queue.pump();
    });
}

void PictureQueue::pump()
{
    m_pumpPosted = false;
    // What is wanted now, newest first; what nobody wants any more is dropped.
    std::vector<Completion> dropped;
    int cached = 0;
    for (auto it = m_jobs.end(); it != m_jobs.begin();) {
        --it;
        if (it->kind != Job::Kind::Decode)
            continue;
        it->want = it->decode.want ? it->decode.want() : Want::Show;
        if (it->want == Want::Show || (it->want == Want::Cache && ++cached <= kCachedBacklog))
            continue;
        dropped.push_back(std::move(it->decode.done));
        it = m_jobs.erase(it);
    }
    while (!m_jobs.empty()) {
        auto free = std::ranges::find(m_busy, false);
        if (free == m_busy.end())
            break;
        // The newest picture shown, else the oldest to encode, else the newest to keep.
        auto newest = [&](Want want) {
            auto found = std::find_if(m_jobs.rbegin(), m_jobs.rend(),
                [want](const Job& job) { return job.kind == Job::Kind::Decode && job.want == want; });
            return found == m_jobs.rend() ? m_jobs.end() : std::prev(found.base());
        };
        auto next = newest(Want::Show);
        if (next == m_jobs.end())
            next = std::ranges::find_if(m_jobs, [](const Job& job) { return job.kind == Job::Kind::Encode; });
        if (next == m_jobs.end())
            next = newest(Want::Cache);
        if (next == m_jobs.end())
            break;
        // What does not fit waits for the work under way; alone, anything runs.
        if (m_running > 0 && m_runningBytes + next->cost > kDecodingBytes)
            break;
        Job job = std::move(*next);
        m_jobs.erase(next);
        start(std::move(job), static_cast<int>(free - m_busy.begin()));
    }
    for (auto& done : dropped)
        done(std::unexpected(droppedPicture()));
}

void PictureQueue::start(Job job, int index)
{
    m_busy[static_cast<std::size_t>(index)] = true;
    ++m_running;
    m_runningBytes += job.cost;
    auto slot = std::make_shared<Slot>();
    slot->lane = index;
    slot->bytes = job.cost;
    slot->generation = m_generation;
    if (job.kind == Job::Kind::Encode) {
        m_encodeBytes -= static_cast<std::uint64_t>(job.image->bytesPerRow()) * job.image->pixelHeight();
        lane(index).async([image = std::move(job.image), file = job.decode.file, png = job.decode.png,
                              bound = job.decode.bound, slot = std::move(slot)]() mutable {
            lowerPictureThreadPriority();
            (void)writePictureFile(std::move(image), file, png, bound);
            kit::MainQueue::async([slot = std::move(slot)] { slot->release(); });
        });
        return;
    }
    Work work { job.decode.file, job.decode.png, job.decode.size, job.decode.bound, job.decode.scale, job.bytes,
        job.downloaded, job.cost };
    std::uint64_t order = job.order;
    picturesAway().emplace(order, std::move(job.decode));
    lane(index).async([work = std::move(work), slot = std::move(slot), order]() mutable {
        lowerPictureThreadPriority();
        Outcome outcome = decodePicture(work);
        kit::MainQueue::async(
            [slot = std::move(slot), outcome = std::move(outcome), work = std::move(work), order]() mutable {
                if (!slot->releaseCurrent())
                    return;
                Job back;
                back.order = order;
                back.bytes = std::move(work.bytes);
                back.downloaded = work.downloaded;
                PictureQueue::shared().finish(std::move(back), std::move(outcome));
            });
    });
}

void PictureQueue::finish(Job job, Outcome outcome)
{
    if (!takeBack(job))
        return;
    if (outcome.needs > 0) {
        // Back in its place among the others, for what it takes.
        job.cost = outcome.needs;
        auto place = std::ranges::find_if(m_jobs, [&](const Job& other) { return other.order > job.order; });
        m_jobs.insert(place, std::move(job));
        schedulePump();
        return;
    }
    auto done = std::move(job.decode.done);
    schedulePump();
    done(std::move(outcome.picture));
}

void PictureQueue::release(int index, std::uint64_t cost, std::uint64_t generation)
{
    if (generation != m_generation)
        return;
    m_busy[static_cast<std::size_t>(index)] = false;
    --m_running;
    m_runningBytes -= cost;
    schedulePump();
}

void PictureQueue::releaseHeld(std::uint64_t bytes, std::uint64_t generation)
{
    if (generation != m_generation)
        return;
    m_writerBytes -= bytes;
    --m_writerTasks;
}

}
