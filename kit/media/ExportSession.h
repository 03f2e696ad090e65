#pragma once
// The export session, in place of the phone's: writes a composition into a QuickTime or
// MPEG-4 file under a preset, off the main thread, and reports its status and error on the
// main thread. The tracks' packets are carried over with their times mapped through the
// composition (scaled ranges stretch the time stamps) and the video track's preferred
// transform becomes the file's rotation matrix; the 640 x 480 preset re-encodes a larger
// picture to fit in 640 x 480. Under the two quality presets the sound is encoded as AAC
// (44.1 kHz, the source's channels) unless it is AAC already; the pass-through preset
// copies it. The pass-through preset copies the tracks that begin at the composition's
// start exactly from the chosen time on: the picture from the key frame before that time,
// the sound from the packet that holds it, both written before time zero and hidden by the
// file's edit list, which players and libavformat honour. Otherwise a track cut out of the
// middle of its source is copied only when the cut begins on a key frame; else, and for a
// source that reorders its frames, the picture is encoded again with the video settings, so
// that the file never starts with pictures that cannot be decoded.

#include "kit/foundation/Error.h"
#include "kit/media/MutableComposition.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

inline constexpr const char* kExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
inline constexpr const char* kExportPreset640x480 = "AVAssetExportPreset640x480";
inline constexpr const char* kExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr const char* kFileTypeQuickTimeMovie = "com.apple.quicktime-movie";
inline constexpr const char* kFileTypeMPEG4 = "public.mpeg-4";

// How a picture is encoded when it must be encoded again (the 640 x 480 preset, or a cut
// that a copy cannot carry). The defaults are the 640 x 480 preset's.
struct ExportVideoSettings {
    std::int64_t averageBitRate = 1'500'000;
    int maxKeyFrameInterval = 24;
    int framesPerSecond = 24;
    std::string speedPreset = "fast";
};

class ExportSession : public std::enable_shared_from_this<ExportSession> {
public:
    enum class Status { Unknown, Waiting, Exporting, Completed, Failed, Cancelled };

    // None for a preset name that is not known.
    [[nodiscard]] static std::shared_ptr<ExportSession> create(
        MutableComposition composition, const std::string& preset);

    void setOutputURL(const std::filesystem::path& url) { m_outputURL = url; }
    void setOutputFileType(const std::string& type) { m_outputFileType = type; }
    void setShouldOptimizeForNetworkUse(bool optimize) { m_optimizeForNetwork = optimize; }
    void setVideoSettings(ExportVideoSettings settings) { m_videoSettings = std::move(settings); }
    // Runs on the main thread whenever the export has written another whole percent of the
    // composition (and at its end with 1). Set it before the export starts.
    void setProgressHandler(std::function<void(float)> handler) { m_progressHandler = std::move(handler); }

    // Starts the export on a background queue; the completion runs on the main thread,
    // when status() and error() hold the result.
    void exportAsynchronously(std::function<void()> completion);
    // Stops a running export at its next packet; it ends as cancelled, its file removed.
    void cancelExport() { m_cancelled = true; }
    // 0 to 1: how much of the composition has been written.
    [[nodiscard]] float progress() const { return m_progress; }

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] const std::optional<Error>& error() const { return m_error; }
    [[nodiscard]] const std::string& presetName() const { return m_preset; }

    // Runs the export on the calling thread (the asynchronous export's body).
    Result<void> exportNow();

private:
    friend class SharedFactory;
    ExportSession(MutableComposition composition, std::string preset);
    void reportProgress(float progress);

    MutableComposition m_composition;
    std::string m_preset;
    std::filesystem::path m_outputURL;
    std::string m_outputFileType = kFileTypeQuickTimeMovie;
    bool m_optimizeForNetwork = false;
    std::atomic<bool> m_cancelled = false;
    std::atomic<Status> m_status = Status::Unknown;
    ExportVideoSettings m_videoSettings;
    std::function<void(float)> m_progressHandler;
    std::atomic<float> m_progress = 0;
    std::optional<Error> m_error;
};

}
