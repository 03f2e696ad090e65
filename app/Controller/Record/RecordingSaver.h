#pragma once
// Puts a finished movie into the recordings library, for the record page (a recording or a
// movie picked from the album) and for the recordings list's album import: the movie moves
// into the video store under the current time stamp ("1418000000.mov"), its duration and
// size are read and a thumbnail from its middle is stored beside ("1418000000.png").
//
// The file work runs on a background queue; the completion comes back on the main thread
// with the new record, not yet stored, or with none when the move failed, in which case the
// movie is still where it was. A time stamp that a recording already has (two saves in the
// same second) moves on to the next free second, so that no recording ever replaces
// another's movie.

#include <functional>
#include <memory>
#include <string>

namespace zun {

class RecordObject;

class RecordingSaver {
public:
    using Completion = std::function<void(std::shared_ptr<RecordObject> record)>;

    RecordingSaver() = delete;

    // Main thread only. The record's title and time are its time stamp, its status 0, its
    // orientation 1 when the thumbnail is wider than high and 0 otherwise (also without a
    // thumbnail).
    static void saveMovie(const std::string& fromPath, Completion completion);
};

}
