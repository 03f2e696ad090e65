#include "kit/ui/SavedPhotosAlbum.h"

#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/Asset.h"
#include "kit/ui/ImagePickerController.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkSize = 1 << 20;

SavedPhotosAlbum::FreeSpace& freeSpaceFunction()
{
    static SavedPhotosAlbum::FreeSpace function;
    return function;
}

std::uint64_t fileSystemFreeSpace(const fs::path& folder)
{
    std::error_code ec;
    auto space = fs::space(folder, ec);
    return ec ? 0 : static_cast<std::uint64_t>(space.available);
}

Error albumError(SavedPhotosAlbum::ErrorCode code, std::string message)
{
    return Error { SavedPhotosAlbum::kErrorDomain, code, std::move(message) };
}

// The first name of the library that no item has yet: the movie's own, then "name-1",
// "name-2", ... before its extension.
fs::path freeItemPath(const fs::path& folder, const fs::path& movie)
{
    std::error_code ec;
    fs::path candidate = folder / movie.filename();
    for (int n = 1; fs::exists(candidate, ec); ++n)
        candidate = folder / (movie.stem().string() + "-" + std::to_string(n) + movie.extension().string());
    return candidate;
}

// Runs on a background thread; reports through the main queue only.
Result<fs::path> copyIntoLibrary(const fs::path& movie, const SavedPhotosAlbum::FreeSpace& freeSpace,
    const std::function<void(std::uint64_t, std::uint64_t)>& report)
{
    // Through the home's door: what is not a regular file within a movie's bound is never
    // waited on or read without end, and one of the home's is set aside.
    auto source = openHomeFile(movie, kMaxMovieFileBytes);
    if (!source.isOpen())
        return std::unexpected(albumError(SavedPhotosAlbum::MissingFile, "no movie to read at " + movie.string()));
    std::uint64_t size = source.size();

    std::error_code ec;
    fs::path folder = ImagePickerController::libraryDirectory();
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return std::unexpected(albumError(SavedPhotosAlbum::WriteFailed, "no library folder at " + folder.string()));
    std::uint64_t room = freeSpace ? freeSpace(folder) : fileSystemFreeSpace(folder);
    if (room < size)
        return std::unexpected(albumError(SavedPhotosAlbum::NotEnoughSpace,
            "the library has room for " + std::to_string(room) + " of " + std::to_string(size) + " bytes"));

    // Written under a temporary name without a movie's extension, so that the picker never
    // offers the partial copy; it takes the first free name of the library once it is whole.
    auto target = HomeFileWriter::create(folder / movie.filename(), HomeFileWriter::Durability::Disposable);
    auto failed = [&](std::string message) {
        int error = target.error();
        auto code = error == ENOSPC ? SavedPhotosAlbum::NotEnoughSpace : SavedPhotosAlbum::WriteFailed;
        return std::unexpected(albumError(code, message + (error ? std::string(": ") + std::strerror(error) : "")));
    };
    if (!target.isOpen())
        return failed("cannot create a copy in " + folder.string());
    std::vector<char> buffer(kChunkSize);
    std::uint64_t copied = 0;
    report(0, size);
    while (copied < size) {
        auto read = source.read(buffer);
        if (!read || *read == 0)
            return std::unexpected(
                albumError(SavedPhotosAlbum::MissingFile, "the movie ended early at " + std::to_string(copied)));
        if (!target.write(std::string_view(buffer.data(), *read)))
            return failed("cannot write the copy");
        copied += *read;
        report(copied, size);
    }
    fs::path item = freeItemPath(folder, movie);
    if (!target.commitAs(item))
        return failed("cannot put the copy in the library");
    return item;
}

}

void SavedPhotosAlbum::setFreeSpaceFunction(FreeSpace freeSpace)
{
    freeSpaceFunction() = std::move(freeSpace);
}

void SavedPhotosAlbum::saveVideo(const fs::path& moviePath, Completion completion, Progress progress)
{
    // The worker gets copies of everything it uses; the callbacks are only touched again
    // on the main thread.
    auto callbacks = std::make_shared<std::pair<Completion, Progress>>(std::move(completion), std::move(progress));
    BackgroundQueue::async([moviePath, freeSpace = freeSpaceFunction(), callbacks]() mutable {
        int lastPercent = -1;
        auto report = [&](std::uint64_t copied, std::uint64_t total) {
            // A report per whole percent is enough for a progress text.
            int percent = total == 0 ? 100 : static_cast<int>(copied * 100 / total);
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            MainQueue::async([callbacks, copied, total] {
                if (callbacks->second)
                    callbacks->second(copied, total);
            });
        };
        auto result = copyIntoLibrary(moviePath, freeSpace, report);
        if (!result)
            log("photo album: ", result.error().message);
        // The worker hands its reference over, so that what the callbacks hold (a screen)
        // is released on the main thread.
        MainQueue::async([callbacks = std::move(callbacks), result = std::move(result)] {
            if (callbacks->first)
                callbacks->first(result);
        });
    });
}

}
