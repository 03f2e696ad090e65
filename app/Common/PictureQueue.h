#pragma once
// The work that remote pictures and the picture cache cost off the main thread, in one queue
// with bounds: downloaded bytes written into the cache as they came, cached pictures read
// and decoded for the views that show them, pictures given to the cache encoded into it, and
// the cache cleared. Main thread only; the work runs on threads of the queue's own.
//
// What waits is bounded in bytes. Downloaded bytes wait only for the writer, a thread that
// does nothing else, and at most kHeldBytes of them; past that a picture that no view waits
// for is dropped. Once written, a picture waits as its file, not in memory, and is decoded
// from there. Pictures given to the cache wait for encoding up to kHeldBytes, the oldest
// dropped past it.
//
// What runs is bounded too. Decodes run on a thread for each core the process may use (at
// most four), side by side only while what their headers say they take at once fits
// kDecodingBytes; a bigger one (a progressive JPEG of 25 megapixels takes 75 to 150 MB,
// whatever size it is decoded at) runs alone.
//
// What is done first: when a thread is free, the picture that a view waiting for it asked
// for last, which in a list being scrolled is the one on screen. A picture that no view
// waits for any more is decoded for the memory cache only after those, and only the
// kCachedBacklog newest such; the others stay in their files, from where the next view that
// asks reads them, and their completion gets kDroppedCode.
//
// A picture larger than the cache's bound is decoded at the bound, and that copy replaces its
// file (the bytes as downloaded until then), so that the cache keeps it no larger than the
// screen once it was shown, and a later read decodes no more than that.

#include "kit/foundation/Error.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class SerialQueue;
}

namespace zun {

class PictureQueue {
public:
    // How much a picture is still wanted when its turn comes: shown by a view that waits for
    // it, only kept in memory for a view that may ask again, or not at all.
    enum class Want { None, Cache, Show };
    using WantFunction = std::function<Want()>;
    using Completion = std::function<void(kit::Result<std::shared_ptr<kit::Image>>)>;

    // The error code ("zun.picture" domain) of a picture dropped because nobody wanted it
    // when its turn came, or the queue was full.
    static constexpr int kDroppedCode = 1;
    // The error code of a cached file that could not be read (a file past its bound, or
    // anything but a regular file, which the home's door sets aside).
    static constexpr int kUnreadableCode = 2;

    static constexpr std::uint64_t kHeldBytes = 32 * 1024 * 1024;
    static constexpr std::uint64_t kDecodingBytes = 96 * 1024 * 1024;
    static constexpr int kCachedBacklog = 8;
    static constexpr int kMaxThreads = 4;

    // A picture to decode, from its cache file.
    struct Decode {
        std::filesystem::path file;
        // How a copy shrunk to the bound is encoded: PNG, else JPEG at full quality.
        bool png = false;
        // The size the view shows it at, within the bound; and the bound of the cache.
        kit::DecodeSize size;
        kit::DecodeSize bound;
        double scale = 1;
        // Asked on the main thread whenever the queue orders its work; none: always shown.
        WantFunction want;
        // On the main thread: the picture at the view's size, or why there is none.
        Completion done;
    };

    [[nodiscard]] static PictureQueue& shared();

    // A downloaded picture: its bytes become its cache file as they came, when they hold a
    // picture the decoder takes (else nothing is written and done gets the decoder's error),
    // and it is then decoded as a cached file is.
    void addDownload(std::string bytes, Decode decode);
    // A cached picture, whose file was `fileBytes` long when it was looked at.
    void addRead(std::uint64_t fileBytes, Decode decode);
    // A picture for a cache file, shrunk to the bound when larger, encoded as PNG or JPEG at
    // full quality; failures are ignored.
    void addWrite(std::shared_ptr<const kit::Image> image, std::filesystem::path file, bool png, kit::DecodeSize bound);
    // Removes the cache folder after the downloads queued before it were written.
    void addClear(std::filesystem::path folder);

    // Whether nothing is queued, written or decoded.
    [[nodiscard]] bool isIdle() const;
    // Forgets what is queued, without calling anyone (between tests in one process).
    void resetForTesting();

private:
    PictureQueue();
    ~PictureQueue();

    struct Job;
    struct Work;
    struct Slot;
    struct Stored;
    struct Outcome;

    // On the writer: checks a download's bytes and writes them as the cache file.
    static Stored storeDownload(const Work& work);
    // On a decode thread: reads, decodes and, when larger than the bound, shrinks a file.
    static Outcome decodePicture(const Work& work);

    void schedulePump();
    void pump();
    void start(Job job, int lane);
    void finish(Job job, Outcome outcome);
    void stored(Job job, Stored result);
    // Takes the main thread's part of a job back from where it waited while its work ran
    // elsewhere; false when the queue was reset meanwhile.
    static bool takeBack(Job& job);
    void release(int lane, std::uint64_t cost, std::uint64_t generation);
    void releaseHeld(std::uint64_t bytes, std::uint64_t generation);
    [[nodiscard]] int threads() const;
    kit::SerialQueue& lane(int index);

    std::deque<Job> m_jobs;
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_generation = 0;
    bool m_pumpPosted = false;
    // Bytes waiting for the writer or for encoding.
    std::uint64_t m_writerBytes = 0;
    int m_writerTasks = 0;
    std::uint64_t m_encodeBytes = 0;
    // The decode threads, which of them are busy, and what their work takes.
    std::vector<std::unique_ptr<kit::SerialQueue>> m_lanes;
    std::vector<bool> m_busy;
    int m_running = 0;
    std::uint64_t m_runningBytes = 0;
    std::unique_ptr<kit::SerialQueue> m_writer;
};

}
