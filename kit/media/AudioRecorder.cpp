/*
 * Records from the default capture device into a sound file. create() checks the settings, opens
 * the SDL capture device paused with deliver as its callback, deletes any file at the path and
 * makes an AudioFileWriter for it. record() unpauses the device; SDL's thread then appends each
 * buffer through deliver, optionally capped by the frame limit set by recordForDuration(). stop(),
 * which the destructor also runs, closes the device before it finishes and releases the writer.
 * After a stop, record() fails because both the device and the writer are gone.
 */
#include "kit/media/AudioRecorder.h"

#include "kit/foundation/Log.h"
#include "kit/media/AudioFileWriter.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace kit {

struct AudioRecorder::State {
    std::filesystem::path url;
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<AudioFileWriter> writer;
    bool recording = false;
    // Set on the device thread after a failed append; from then on every buffer is dropped.
    bool failedWrite = false;
    int channels = 1;
    int sampleRate = 0;
    // The most frames the file takes (none: no limit), and those taken so far. Set while
    // the device is locked; read and counted on the device thread.
    std::optional<std::uint64_t> frameLimit;
    std::uint64_t framesTaken = 0;

    // SDL's device thread. The writer is touched here only while the device runs; stop()
    // closes the device, which waits for this callback, before it finishes the file.
    static void deliver(void* context, Uint8* stream, int length)
    {
        auto* state = static_cast<State*>(context);
        if (state->failedWrite)
            return;
        // Samples are 16-bit, so 4096 bytes of stereo give 2048 samples and 1024 frames.
        auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
        std::uint64_t frames = samples / static_cast<std::size_t>(state->channels);
        if (state->frameLimit) {
            // Example: a limit of 80000 (10 s at 8 kHz) with 79500 frames taken and 1024 delivered
            // leaves room for 500. The log fires only on that crossing buffer; afterwards room is
            // 0 and every buffer returns at frames == 0.
            std::uint64_t room = *state->frameLimit - std::min(*state->frameLimit, state->framesTaken);
            if (frames > room && room > 0)
                kit::log("audio recorder: the recording reached its longest length of ",
                    double(*state->frameLimit) / state->sampleRate, " s; what the device delivers after it is dropped");
            frames = std::min(frames, room);
        }
        if (frames == 0)
            return;
        // Counted before the append, so frames from a failed append still count against the limit.
        state->framesTaken += frames;
        if (auto written = state->writer->append(reinterpret_cast<const std::int16_t*>(stream), frames); !written) {
            state->failedWrite = true;
            kit::log("audio recorder: ", written.error().message);
        }
    }

    ~State()
    {
        if (device)
            SDL_CloseAudioDevice(device);
    }
};

AudioRecorder::AudioRecorder()
    : m_state(std::make_unique<State>())
{
}

AudioRecorder::~AudioRecorder()
{
    // Ensures the file is finished even when no stop() came.
    stop();
}

Result<std::unique_ptr<AudioRecorder>> AudioRecorder::create(const std::filesystem::path& url, const Settings& settings)
{
    // Mono or stereo only, and a rate from 8 kHz to 192 kHz.
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 2 || settings.sampleRate < 8000
        || settings.sampleRate > 192000)
        return fail("audio-recorder", 1, "unsupported recorder settings");
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        return fail("audio-recorder", 2, "the audio session is not active");
    std::unique_ptr<AudioRecorder> recorder(new AudioRecorder);
    State& s = *recorder->m_state;
    s.url = url;
    s.channels = settings.numberOfChannels;
    s.sampleRate = static_cast<int>(settings.sampleRate);

    SDL_AudioSpec wanted {};
    wanted.freq = static_cast<int>(settings.sampleRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(settings.numberOfChannels);
    wanted.samples = 1024;
    wanted.callback = &State::deliver;
    wanted.userdata = &s;
    SDL_AudioSpec obtained {};
    // The device must deliver exactly what the file is made for; SDL converts otherwise.
    s.device = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    if (s.device == 0)
        return fail("audio-recorder", 3, std::string("no microphone: ") + SDL_GetError());

    std::error_code ignored;
    // Errors are ignored, for example when no file exists yet.
    std::filesystem::remove(url, ignored);
    auto writer = AudioFileWriter::create(url, wanted.freq, settings.numberOfChannels);
    if (!writer)
        return std::unexpected(writer.error());
    s.writer = std::move(*writer);
    return recorder;
}

bool AudioRecorder::prepareToRecord()
{
    return m_state->device != 0;
}

bool AudioRecorder::record()
{
    State& s = *m_state;
    if (!s.device || !s.writer)
        return false;
    SDL_PauseAudioDevice(s.device, 0);
    s.recording = true;
    return true;
}

bool AudioRecorder::recordForDuration(double duration)
{
    State& s = *m_state;
    // The negated comparison also rejects NaN.
    if (!s.device || !s.writer || !(duration >= 0))
        return false;
    SDL_LockAudioDevice(s.device);
    // The duration is capped at one day; 2.5 s at 44100 Hz gives 110250 frames. framesTaken is
    // never reset, so the limit counts every frame taken since creation.
    s.frameLimit = static_cast<std::uint64_t>(std::llround(std::min(duration, 86400.0) * s.sampleRate));
    SDL_UnlockAudioDevice(s.device);
    return record();
}

void AudioRecorder::stop()
{
    State& s = *m_state;
    if (s.device) {
        SDL_CloseAudioDevice(s.device);
        // Zeroed so that a later stop(), for example from the destructor, does nothing; the writer
        // is reset for the same reason.
        s.device = 0;
    }
    s.recording = false;
    if (s.writer) {
        if (auto finished = s.writer->finish(); !finished)
            kit::log("audio recorder: ", finished.error().message);
        s.writer.reset();
    }
}

bool AudioRecorder::isRecording() const
{
    // Stays true after the frame limit is reached; only stop() clears it.
    return m_state->recording;
}

const std::filesystem::path& AudioRecorder::url() const
{
    return m_state->url;
}

}
