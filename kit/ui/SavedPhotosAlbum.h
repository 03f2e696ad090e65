#pragma once
// Saving a movie into the photo library, in place of the phone's save-video-to-album
// function: the movie is copied into the library folder that the image picker shows
// (ImagePickerController::libraryDirectory(), ZUN_HOME/PhotoLibrary) on a background
// queue, with its progress and its end reported on the main thread. The movie itself is
// only read: whatever goes wrong, it stays as it was. The copy is written under a hidden
// name and renamed when it is whole, so the library never shows half a movie, and it never
// replaces an item already there.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kit {

class SavedPhotosAlbum {
public:
    static constexpr const char* kErrorDomain = "photo-album";
    enum ErrorCode : int {
        // The movie file is not there (or cannot be read).
        MissingFile = 1,
        // The library's file system has less room than the movie needs.
        NotEnoughSpace = 2,
        // Writing the copy failed for another reason.
        WriteFailed = 3,
    };

    // Bytes copied so far and the movie's size.
    using Progress = std::function<void(std::uint64_t copied, std::uint64_t total)>;
    // The new item of the library, or why there is none.
    using Completion = std::function<void(Result<std::filesystem::path>)>;
    // Free bytes of the file system that holds the folder.
    using FreeSpace = std::function<std::uint64_t(const std::filesystem::path& folder)>;

    SavedPhotosAlbum() = delete;

    // Starts the copy and returns at once; progress and completion (either may be empty)
    // run on the main thread. Main thread only.
    static void saveVideo(const std::filesystem::path& moviePath, Completion completion = {}, Progress progress = {});

    // Replaces how the free space is measured (tests try a full disk); empty for the file
    // system's own answer. Main thread only; a copy already running keeps the one it took.
    static void setFreeSpaceFunction(FreeSpace freeSpace);
};

}
