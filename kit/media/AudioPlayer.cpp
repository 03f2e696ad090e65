#include "kit/media/AudioPlayer.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>

namespace kit {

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

Result<std::unique_ptr<AudioPlayer>> AudioPlayer::create(const std::filesystem::path& url)
{
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        return fail("audio-player", 1, "the audio session is not active");
    std::unique_ptr<AudioPlayer> player(new AudioPlayer);
    State& s = *player->m_state;
    s.url = url;
    SDL_AudioSpec spec {};
    if (!SDL_LoadWAV(url.c_str(), &spec, &s.buffer, &s.length))
        return fail("audio-player", 2, std::string("cannot read the sound file: ") + SDL_GetError());
    spec.callback = &State::feed;
    spec.userdata = &s;
    spec.samples = 1024;
    SDL_AudioSpec obtained {};
    // SDL converts to whatever the device takes; the file's format stays the reference.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &spec, &obtained, 0);
    if (s.device == 0)
        return fail("audio-player", 3, std::string("no sound output: ") + SDL_GetError());
    s.bytesPerSecond = std::max(1, spec.freq * spec.channels * int(SDL_AUDIO_BITSIZE(spec.format) / 8));
    s.silence = obtained.silence;
    return player;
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
