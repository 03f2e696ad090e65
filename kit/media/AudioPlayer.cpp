#include "kit/media/AudioPlayer.h"

#include "kit/foundation/HomeFile.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kit {

namespace {

// The player reads its sound whole; the app's voices last a minute at most, under a
// megabyte at 8 kHz.
constexpr std::uint64_t kMaxSoundFileBytes = 16 << 20;

std::uint32_t readLe32(const Uint8* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putLe32(Uint8* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<Uint8>(value >> (8 * i));
}

// The bytes of a sound file, with every RIFF chunk size that claims more than the file
// holds cut down to what is there. A recorder stopped abruptly leaves the largest value in
// the data size, and SDL's reader reserves what the header claims before it reads, which
// would be 4 GiB for one short voice. Anything that is no RIFF file is left as it is, for
// SDL to refuse. SDL also takes a file that begins at "WAVE", without the RIFF header;
// its chunks are cut down the same way.
std::optional<std::vector<Uint8>> readSoundFile(const std::filesystem::path& path)
{
    // Through the home's door: a FIFO or a device in a voice's place is never waited on or
    // read for ever, and is set aside.
    auto file = readHomeFile(path, kMaxSoundFileBytes);
    if (!file.isRead())
        return std::nullopt;
    std::vector<Uint8> bytes(file.bytes.begin(), file.bytes.end());
    std::uint64_t size = bytes.size();
    std::uint64_t at = 0;
    if (size >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
        putLe32(bytes.data() + 4,
            static_cast<std::uint32_t>(std::min<std::uint64_t>(readLe32(bytes.data() + 4), size - 8)));
        at = 12;
    } else if (size >= 4 && std::memcmp(bytes.data(), "WAVE", 4) == 0) {
        at = 4;
    } else {
        return bytes;
    }
    while (at + 8 <= size) {
        std::uint64_t left = size - at - 8;
        std::uint32_t length = readLe32(bytes.data() + at + 4);
        if (length > left) {
            length = static_cast<std::uint32_t>(left);
            putLe32(bytes.data() + at + 4, length);
        }
        // Chunks are padded to an even size.
        at += 8 + std::uint64_t(length) + (length & 1);
    }
    return bytes;
}

}

struct AudioPlayer::State {
    std::filesystem::path url;
    SDL_AudioDeviceID device = 0;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    int bytesPerSecond = 1;
    Uint8 silence = 0;
    // Written by the device thread while it plays, read by the main thread; the main
    // thread sets it only while the device is paused and locked.
    std::atomic<Uint32> position { 0 };
    bool started = false;

    static void feed(void* context, Uint8* stream, int wanted)
    {
        auto* state = static_cast<State*>(context);
        auto size = static_cast<Uint32>(wanted);
        Uint32 at = state->position.load();
        Uint32 count = at < state->length ? std::min(size, state->length - at) : 0;
        if (count > 0)
            std::memcpy(stream, state->buffer + at, count);
        if (count < size)
            std::memset(stream + count, state->silence, size - count);
        state->position.store(at + count);
    }

    ~State()
    {
        if (device)
            SDL_CloseAudioDevice(device);
        if (buffer)
            SDL_FreeWAV(buffer);
    }
};

AudioPlayer::AudioPlayer()
    : m_state(std::make_unique<State>())
{
}

AudioPlayer::~AudioPlayer() = default;

namespace {

// The samples of a sound file as SDL reads them, freed with SDL_FreeWAV.
struct LoadedSound {
    SDL_AudioSpec spec {};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
};

Result<LoadedSound> loadSound(const std::filesystem::path& url)
{
    auto bytes = readSoundFile(url);
    if (!bytes)
        return fail("audio-player", 2, "cannot read the sound file " + url.string());
    LoadedSound sound;
    SDL_RWops* source
        = SDL_RWFromConstMem(bytes->data(), static_cast<int>(std::min<std::size_t>(bytes->size(), INT32_MAX)));
    if (!source || !SDL_LoadWAV_RW(source, 1, &sound.spec, &sound.buffer, &sound.length))
        return fail("audio-player", 2, std::string("cannot read the sound file: ") + SDL_GetError());
    return sound;
}

// Bytes of samples per second of sound; at least 1, so that nothing divides by zero.
int bytesPerSecondOf(const SDL_AudioSpec& spec)
{
    std::int64_t bytes = std::int64_t(spec.freq) * spec.channels * (SDL_AUDIO_BITSIZE(spec.format) / 8);
    return static_cast<int>(std::clamp<std::int64_t>(bytes, 1, INT32_MAX));
}

}

Result<std::unique_ptr<AudioPlayer>> AudioPlayer::create(const std::filesystem::path& url)
{
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        return fail("audio-player", 1, "the audio session is not active");
    std::unique_ptr<AudioPlayer> player(new AudioPlayer);
    State& s = *player->m_state;
    s.url = url;
    auto sound = loadSound(url);
    if (!sound)
        return std::unexpected(sound.error());
    s.buffer = sound->buffer;
    s.length = sound->length;
    SDL_AudioSpec spec = sound->spec;
    spec.callback = &State::feed;
    spec.userdata = &s;
    spec.samples = 1024;
    SDL_AudioSpec obtained {};
    // SDL converts to whatever the device takes; the file's format stays the reference.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &spec, &obtained, 0);
    if (s.device == 0)
        return fail("audio-player", 3, std::string("no sound output: ") + SDL_GetError());
    s.bytesPerSecond = bytesPerSecondOf(spec);
    s.silence = obtained.silence;
    return player;
}

Result<double> AudioPlayer::durationOfFile(const std::filesystem::path& url)
{
    auto sound = loadSound(url);
    if (!sound)
        return std::unexpected(sound.error());
    double seconds = double(sound->length) / bytesPerSecondOf(sound->spec);
    SDL_FreeWAV(sound->buffer);
    return seconds;
}

bool AudioPlayer::prepareToPlay()
{
    return m_state->device != 0;
}

bool AudioPlayer::play()
{
    State& s = *m_state;
    if (!s.device)
        return false;
    if (s.position.load() >= s.length) {
        SDL_LockAudioDevice(s.device);
        s.position.store(0);
        SDL_UnlockAudioDevice(s.device);
    }
    SDL_PauseAudioDevice(s.device, 0);
    s.started = true;
    return true;
}

void AudioPlayer::pause()
{
    State& s = *m_state;
    if (s.device)
        SDL_PauseAudioDevice(s.device, 1);
    s.started = false;
}

void AudioPlayer::stop()
{
    pause();
    State& s = *m_state;
    if (s.device) {
        SDL_LockAudioDevice(s.device);
        s.position.store(0);
        SDL_UnlockAudioDevice(s.device);
    }
}

bool AudioPlayer::isPlaying() const
{
    return m_state->started && m_state->position.load() < m_state->length;
}

const std::filesystem::path& AudioPlayer::url() const
{
    return m_state->url;
}

double AudioPlayer::duration() const
{
    return double(m_state->length) / m_state->bytesPerSecond;
}

double AudioPlayer::currentTime() const
{
    return double(std::min(m_state->position.load(), m_state->length)) / m_state->bytesPerSecond;
}

}
