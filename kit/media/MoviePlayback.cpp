#include "kit/media/MoviePlayback.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/FFmpegSupport.h"
#include "kit/media/PictureConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kit {

namespace {

// How much the decode thread keeps ready ahead of the presentation. Pictures are large
// (a 640 x 1136 picture is 2.9 MB), so few of them; sound is small, so a second of it.
constexpr std::size_t kMaxFrames = 16;
constexpr std::size_t kEnoughFrames = 8;
// A file whose sound lies far from its pictures needs more pictures read ahead to reach
// the sound; this bounds them (120 MB at 640 x 1136).
constexpr std::size_t kHardMaxFrames = 40;
constexpr double kMaxAudioSeconds = 1.0;
constexpr double kEnoughAudioSeconds = 0.5;
// A network read that gets nothing for this long fails instead of hanging.
constexpr const char* kNetworkTimeoutMicroseconds = "10000000";
constexpr int kAudioBufferFrames = 1024;

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct SwrFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

struct DecodedFrame {
    double pts = 0;
    std::uint64_t serial = 0;
    std::shared_ptr<Image> image;
};

struct AudioChunk {
    double pts = 0;
    std::uint64_t serial = 0;
    std::vector<std::int16_t> samples; // interleaved
    std::size_t offset = 0; // samples already played
};

bool isNetworkURL(const std::string& url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

// The path of a file URL, or the address of a network one; an error for anything else.
Result<std::string> sourceOf(const std::string& url)
{
    if (isNetworkURL(url))
        return url;
    if (url.starts_with("file://")) {
        std::string rest = url.substr(7);
        // "file://localhost/path" names the same file as "file:///path".
        if (rest.starts_with("localhost/"))
            rest = rest.substr(9);
        auto path = percentDecode(rest);
        if (!path || path->empty() || path->front() != '/')
            return fail("movie-player", 1, "not a file URL: " + url);
        return *path;
    }
    return fail("movie-player", 2, "only file, http and https movies are played: " + url);
}

}

struct MoviePlayback::State {
    // Set once before the thread starts.
    std::string source;
    bool network = false;
    Listener listener;

    // Main thread only.
    MovieInfo info;
    bool opened = false;
    bool running = false;
    double wallBase = 0; // steady time at which the presentation was at mediaBase
    double mediaBase = 0;
    double shownTime = 0;
    bool seekPending = false;
    bool pendingFrameShown = false;
    double seekTarget = 0;
    std::int64_t shown = 0;
    std::int64_t dropped = 0;
    SDL_AudioDeviceID device = 0;
    bool audioSubsystem = false;

    // Shared with the decode thread and the sound callback, under the mutex.
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::uint64_t serial = 0;
    bool seekRequested = false;
    double requestedSeek = 0;
    std::deque<DecodedFrame> frames;
    std::deque<AudioChunk> audio;
    std::size_t audioSamplesQueued = 0; // interleaved samples
    bool endOfFile = false;
    // Why the thread ended before the end, for a caller that waits on the queue itself.
    std::optional<Error> failure;
    int sampleRate = 0;
    int channels = 0;
    // The sound clock: the time of the first sample handed to the device at the last
    // callback, and when that was.
    double audioClock = -1;
    double audioClockWall = 0;

    std::atomic<bool> interrupt = false;
    std::thread thread;

    [[nodiscard]] double audioSecondsQueued() const
    {
        if (sampleRate <= 0 || channels <= 0)
            return 0;
        return double(audioSamplesQueued) / channels / sampleRate;
    }

    // Whether the thread should read more: until each stream has enough ready.
    [[nodiscard]] bool wantsMore(bool hasVideo, bool hasAudio) const
    {
        if (endOfFile)
            return false;
        bool videoFull = !hasVideo || frames.size() >= kMaxFrames;
        bool audioFull = !hasAudio || audioSecondsQueued() >= kMaxAudioSeconds;
        // A badly interleaved file must not stall on one full queue while the other starves.
        if (hasVideo && hasAudio)
            return !(videoFull && audioSecondsQueued() >= kEnoughAudioSeconds)
                && !(audioFull && frames.size() >= kEnoughFrames) && frames.size() < kHardMaxFrames;
        return !(videoFull && audioFull);
    }

    void report(std::function<void(State&)> task)
    {
        std::weak_ptr<State> weak = self;
        MainQueue::async([weak, task = std::move(task)] {
            if (auto strong = weak.lock())
                task(*strong);
        });
    }

    std::weak_ptr<State> self;

    // The sound plays only while the presentation runs and is not waiting for a seek's
    // first pictures, so that the sound clock cannot run ahead of the picture.
    void updateDevice() const
    {
        if (device)
            SDL_PauseAudioDevice(device, running && !seekPending ? 0 : 1);
    }

    // Whether the sound clock leads: a movie with sound played through a device.
    [[nodiscard]] bool soundLeads() const { return device != 0 && info.hasAudio; }

    void decodeLoop();
    static void audioCallback(void* user, Uint8* stream, int length);
};

void MoviePlayback::State::audioCallback(void* user, Uint8* stream, int length)
{
    auto& s = *static_cast<State*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    std::size_t wanted = std::size_t(length) / sizeof(std::int16_t);
    std::size_t written = 0;
    std::lock_guard lock(s.mutex);
    bool stamped = false;
    while (written < wanted && !s.audio.empty()) {
        auto& chunk = s.audio.front();
        if (chunk.serial != s.serial) {
            s.audioSamplesQueued -= chunk.samples.size() - chunk.offset;
            s.audio.pop_front();
            continue;
        }
        if (!stamped) {
            s.audioClock = chunk.pts + double(chunk.offset) / s.channels / s.sampleRate;
            s.audioClockWall = steadySeconds();
            stamped = true;
        }
        std::size_t n = std::min(wanted - written, chunk.samples.size() - chunk.offset);
        std::memcpy(out + written, chunk.samples.data() + chunk.offset, n * sizeof(std::int16_t));
        written += n;
        chunk.offset += n;
        s.audioSamplesQueued -= n;
        if (chunk.offset == chunk.samples.size())
            s.audio.pop_front();
    }
    if (written < wanted)
        std::memset(out + written, 0, (wanted - written) * sizeof(std::int16_t));
    s.wake.notify_all();
}

void MoviePlayback::State::decodeLoop()
{
    ffmpeg::quietLibraryLogs();
    auto failWith = [this](Error error) {
        {
            std::lock_guard lock(mutex);
            failure = error;
        }
        wake.notify_all();
        report([error](State& s) {
            if (s.listener.failed)
                s.listener.failed(error);
        });
    };

    // A local movie comes in through the home's door: the interrupt below cannot end an open
    // that waits on a FIFO, and stopping would then wait for ever on this thread.
    if (!network) {
        if (auto admitted = ffmpeg::admitInputFile(source); !admitted) {
            failWith(admitted.error());
            return;
        }
    }
    AVFormatContext* raw = avformat_alloc_context();
    raw->interrupt_callback.callback
        = [](void* opaque) -> int { return static_cast<State*>(opaque)->interrupt.load() ? 1 : 0; };
    raw->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    if (network) {
        // Redirects are followed by the http protocol itself; the list keeps them (and
        // anything the server names) to the network protocols.
        av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
        av_dict_set(&options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
    } else {
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    // The movie's index names its streams already; reading seconds of media to guess
    // more would only delay the first picture (and, on a slow network, by a lot).
    av_dict_set(&options, "analyzeduration", "200000", 0);
    int rc = avformat_open_input(&raw, source.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (!interrupt)
            failWith(ffmpeg::failure("cannot open the movie", rc).error());
        return;
    }
    ffmpeg::InputPtr input(raw);
    if (rc = avformat_find_stream_info(input.get(), nullptr); rc < 0) {
        if (!interrupt)
            failWith(ffmpeg::failure("cannot read the movie's streams", rc).error());
        return;
    }

    int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    auto openDecoder = [&](int index, bool threads) -> ffmpeg::CodecPtr {
        if (index < 0)
            return nullptr;
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return nullptr;
        ffmpeg::CodecPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
            return nullptr;
        // Pictures decode on as many threads as the machine has, as the reference tool does.
        decoder->thread_count = threads ? 0 : 1;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return nullptr;
        return decoder;
    };
    ffmpeg::CodecPtr video = openDecoder(videoIndex, true);
    ffmpeg::CodecPtr sound = openDecoder(audioIndex, false);
    if (!video)
        videoIndex = -1;
    if (!sound)
        audioIndex = -1;
    if (!video && !sound) {
        failWith(Error { "movie-player", 3, "the movie has no picture or sound that can be played" });
        return;
    }

    MovieInfo found;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        found.duration = double(input->duration) / AV_TIME_BASE;
    found.hasVideo = video != nullptr;
    found.hasAudio = sound != nullptr;
    if (video) {
        found.width = video->width;
        found.height = video->height;
        AVStream* stream = input->streams[videoIndex];
        if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
            found.preferredTransform = transformFromDisplayMatrix(reinterpret_cast<const std::int32_t*>(matrix));
        found.preferredTransform.tx = 0;
        found.preferredTransform.ty = 0;
    }

    std::unique_ptr<SwrContext, SwrFreer> resampler;
    int outChannels = 0;
    if (sound) {
        outChannels = std::min(sound->ch_layout.nb_channels, 2);
        AVChannelLayout outLayout {};
        av_channel_layout_default(&outLayout, outChannels);
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, sound->sample_rate, &sound->ch_layout,
                sound->sample_fmt, sound->sample_rate, 0, nullptr)
                < 0
            || swr_init(swr) < 0) {
            swr_free(&swr);
            failWith(Error { "movie-player", 4, "cannot convert the movie's sound" });
            return;
        }
        resampler.reset(swr);
        std::lock_guard lock(mutex);
        sampleRate = sound->sample_rate;
        channels = outChannels;
    }
    report([found](State& s) {
        if (s.listener.opened)
            s.listener.opened(found);
    });

    PictureConverter converter;
    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    double dropBefore = 0;
    bool hasVideo = video != nullptr;
    bool hasAudio = sound != nullptr;
    AVRational videoBase = hasVideo ? input->streams[videoIndex]->time_base : AVRational { 1, 1 };
    AVRational audioBase = hasAudio ? input->streams[audioIndex]->time_base : AVRational { 1, 1 };
    std::uint64_t currentSerial = 0;

    {
        std::lock_guard lock(mutex);
        if (seekRequested) {
            // The start position given at open is the first seek.
            seekRequested = false;
            dropBefore = requestedSeek;
            if (requestedSeek > 0)
                avformat_seek_file(input.get(), -1, INT64_MIN, std::int64_t(requestedSeek * AV_TIME_BASE),
                    std::int64_t(requestedSeek * AV_TIME_BASE), 0);
        }
        currentSerial = serial;
    }

    // A picture that cannot be converted (no memory for it) ends playback with an error.
    auto pushVideo = [&](AVFrame& decoded) -> Result<void> {
        std::int64_t stamp = decoded.best_effort_timestamp;
        double pts = stamp == AV_NOPTS_VALUE ? 0 : stamp * av_q2d(videoBase);
        if (pts + 1e-3 < dropBefore)
            return {};
        auto image = converter.convert(decoded);
        if (!image)
            return std::unexpected(image.error());
        {
            std::lock_guard lock(mutex);
            if (currentSerial == serial)
                frames.push_back({ pts, currentSerial, std::move(*image) });
        }
        // Whoever waits for pictures (the benchmark; the presentation polls) takes it now.
        wake.notify_all();
        return {};
    };
    auto pushAudio = [&](AVFrame& decoded) {
        std::int64_t stamp = decoded.best_effort_timestamp;
        double pts = stamp == AV_NOPTS_VALUE ? 0 : stamp * av_q2d(audioBase);
        double length = double(decoded.nb_samples) / decoded.sample_rate;
        if (pts + length <= dropBefore)
            return;
        int capacity = swr_get_out_samples(resampler.get(), decoded.nb_samples);
        std::vector<std::int16_t> samples(std::size_t(std::max(capacity, 0)) * outChannels);
        std::uint8_t* out[1] = { reinterpret_cast<std::uint8_t*>(samples.data()) };
        int converted = swr_convert(resampler.get(), out, capacity,
            const_cast<const std::uint8_t**>(decoded.extended_data), decoded.nb_samples);
        if (converted <= 0)
            return;
        samples.resize(std::size_t(converted) * outChannels);
        std::size_t skip = 0;
        if (pts < dropBefore) {
            skip = std::size_t((dropBefore - pts) * decoded.sample_rate) * outChannels;
            skip = std::min(skip, samples.size());
            pts = dropBefore;
        }
        std::lock_guard lock(mutex);
        if (currentSerial != serial)
            return;
        audioSamplesQueued += samples.size() - skip;
        audio.push_back({ pts, currentSerial, std::move(samples), skip });
    };
    // Sends a packet (none drains) and hands over every frame the decoder has; false on
    // an error that ends playback.
    auto decode = [&](AVCodecContext* decoder, AVPacket* sent, bool picture) -> Result<void> {
        int sendRc = avcodec_send_packet(decoder, sent);
        // Damaged data is skipped, as a phone's player carries on over a broken slice.
        if (sendRc < 0 && sendRc != AVERROR(EAGAIN) && sendRc != AVERROR_INVALIDDATA && sendRc != AVERROR_EOF)
            return ffmpeg::failure("cannot decode the movie", sendRc);
        while (true) {
            int receiveRc = avcodec_receive_frame(decoder, frame.get());
            if (receiveRc == AVERROR(EAGAIN) || receiveRc == AVERROR_EOF)
                return {};
            if (receiveRc == AVERROR_INVALIDDATA)
                continue;
            if (receiveRc < 0)
                return ffmpeg::failure("cannot decode the movie", receiveRc);
            Result<void> pushed;
            if (picture)
                pushed = pushVideo(*frame);
            else
                pushAudio(*frame);
            av_frame_unref(frame.get());
            if (!pushed)
                return pushed;
        }
    };

    while (true) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop || seekRequested || wantsMore(hasVideo, hasAudio); });
            if (stop)
                return;
            if (seekRequested) {
                seekRequested = false;
                dropBefore = requestedSeek;
                currentSerial = serial;
                endOfFile = false;
                lock.unlock();
                auto target = std::int64_t(dropBefore * AV_TIME_BASE);
                avformat_seek_file(input.get(), -1, INT64_MIN, target, target, 0);
                if (video)
                    avcodec_flush_buffers(video.get());
                if (sound)
                    avcodec_flush_buffers(sound.get());
                continue;
            }
        }
        rc = av_read_frame(input.get(), packet.get());
        if (interrupt)
            return;
        if (rc == AVERROR_EOF || (rc < 0 && input->pb && avio_feof(input->pb))) {
            // A file cut short ends where its data ends: what was read still plays. Only a
            // picture that cannot be converted ends it with an error.
            if (video) {
                if (auto drained = decode(video.get(), nullptr, true);
                    !drained && drained.error().domain == PictureConverter::kErrorDomain) {
                    failWith(drained.error());
                    return;
                }
            }
            if (sound)
                (void)decode(sound.get(), nullptr, false);
            if (video)
                avcodec_flush_buffers(video.get());
            if (sound)
                avcodec_flush_buffers(sound.get());
            {
                std::lock_guard lock(mutex);
                if (currentSerial == serial)
                    endOfFile = true;
            }
            wake.notify_all();
            continue;
        }
        if (rc < 0) {
            failWith(ffmpeg::failure("cannot read the movie", rc).error());
            return;
        }
        Result<void> decoded;
        if (packet->stream_index == videoIndex)
            decoded = decode(video.get(), packet.get(), true);
        else if (packet->stream_index == audioIndex)
            decoded = decode(sound.get(), packet.get(), false);
        av_packet_unref(packet.get());
        if (!decoded) {
            failWith(decoded.error());
            return;
        }
    }
}

MoviePlayback::MoviePlayback() = default;

Result<std::unique_ptr<MoviePlayback>> MoviePlayback::open(
    const std::string& url, double startSeconds, Listener listener)
{
    auto source = sourceOf(url);
    if (!source)
        return std::unexpected(source.error());
    std::unique_ptr<MoviePlayback> playback(new MoviePlayback());
    auto state = std::make_shared<State>();
    state->self = state;
    state->source = *source;
    state->network = isNetworkURL(url);
    state->listener = std::move(listener);
    state->requestedSeek = std::max(0.0, startSeconds);
    state->seekRequested = true;
    state->mediaBase = state->requestedSeek;
    state->shownTime = state->requestedSeek;
    state->seekPending = true;
    state->seekTarget = state->requestedSeek;
    State* raw = state.get();

    // The sound device follows the header, which names the sound's rate and channels.
    auto opened = std::move(state->listener.opened);
    state->listener.opened = [raw, opened = std::move(opened)](const MovieInfo& info) {
        raw->info = info;
        raw->opened = true;
        if (info.hasAudio) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                raw->audioSubsystem = true;
                SDL_AudioSpec wanted {};
                {
                    std::lock_guard lock(raw->mutex);
                    wanted.freq = raw->sampleRate;
                    wanted.channels = static_cast<Uint8>(raw->channels);
                }
                wanted.format = AUDIO_S16SYS;
                wanted.samples = kAudioBufferFrames;
                wanted.callback = &State::audioCallback;
                wanted.userdata = raw;
                SDL_AudioSpec obtained {};
                raw->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
            }
            // Without a sound device the movie still plays, silently, on the steady clock.
            if (!raw->device)
                log("movie player: no sound device (", SDL_GetError(), "); playing without sound");
            raw->updateDevice();
        }
        if (opened)
            opened(info);
    };
    state->thread = std::thread([raw] { raw->decodeLoop(); });
    playback->m_state = std::move(state);
    return playback;
}

MoviePlayback::~MoviePlayback()
{
    auto& s = *m_state;
    if (s.device)
        SDL_CloseAudioDevice(s.device);
    if (s.audioSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.interrupt = true;
    s.wake.notify_all();
    if (s.thread.joinable())
        s.thread.join();
}

void MoviePlayback::setRunning(bool running)
{
    auto& s = *m_state;
    if (running == s.running)
        return;
    if (running) {
        s.wallBase = steadySeconds();
        s.mediaBase = s.shownTime;
        std::lock_guard lock(s.mutex);
        s.audioClock = -1;
    } else {
        s.mediaBase = s.shownTime;
    }
    s.running = running;
    s.updateDevice();
}

bool MoviePlayback::isRunning() const
{
    return m_state->running;
}

void MoviePlayback::seek(double seconds)
{
    auto& s = *m_state;
    seconds = std::max(0.0, seconds);
    {
        std::lock_guard lock(s.mutex);
        ++s.serial;
        s.seekRequested = true;
        s.requestedSeek = seconds;
        s.frames.clear();
        s.audio.clear();
        s.audioSamplesQueued = 0;
        s.endOfFile = false;
        s.audioClock = -1;
    }
    s.wake.notify_all();
    s.seekPending = true;
    s.pendingFrameShown = false;
    s.updateDevice();
    s.seekTarget = seconds;
    s.shownTime = seconds;
    s.mediaBase = seconds;
    s.wallBase = steadySeconds();
}

MoviePlayback::Tick MoviePlayback::tick()
{
    auto& s = *m_state;
    Tick result;
    std::unique_lock lock(s.mutex);
    bool hasVideo = s.info.hasVideo;
    bool hasAudio = s.info.hasAudio && s.device != 0;
    bool audioLeft = hasAudio && s.audioSamplesQueued > 0;
    bool videoLeft = hasVideo && !s.frames.empty();
    result.bufferedEnough = s.endOfFile
        || (s.opened && (!hasVideo || s.frames.size() >= kEnoughFrames)
            && (!hasAudio || s.audioSecondsQueued() >= kEnoughAudioSeconds));
    // Either stream running dry before the end is a stall: the picture must not freeze
    // while the sound plays on, nor the sound stop under a moving picture.
    result.starving = s.opened && !s.endOfFile && ((hasAudio && !audioLeft) || (hasVideo && !videoLeft));

    double now = steadySeconds();
    double time = s.shownTime;
    if (s.running) {
        if (s.soundLeads() && s.audioClock >= 0) {
            // The sample heard now left the queue about one device buffer ago.
            double buffer = double(kAudioBufferFrames) / std::max(s.sampleRate, 1);
            time = s.audioClock + std::min(now - s.audioClockWall, buffer) - buffer;
            time = std::max(time, s.shownTime);
        } else if (!s.soundLeads()) {
            time = s.mediaBase + (now - s.wallBase);
        }
    }
    if (s.seekPending) {
        // Until the first picture at the target arrives, the presentation waits there;
        // that wait is loading, not running dry.
        result.starving = false;
        // The first picture shows as soon as it is there; the clock starts once enough
        // follows it (a decoder on several threads hands out its first pictures late).
        if (hasVideo && !s.frames.empty() && !s.pendingFrameShown) {
            result.frame = s.frames.front().image;
            s.pendingFrameShown = true;
        }
        if (!result.bufferedEnough) {
            result.time = s.seekTarget;
            return result;
        }
        s.seekPending = false;
        if (hasVideo && !s.frames.empty()) {
            time = std::max(s.seekTarget, s.frames.front().pts);
            s.frames.pop_front();
            ++s.shown;
        }
        s.mediaBase = time;
        s.wallBase = now;
        s.shownTime = time;
        s.audioClock = -1;
        result.time = time;
        s.updateDevice();
        return result;
    }

    while (!s.frames.empty() && s.frames.front().pts <= time) {
        if (result.frame)
            ++s.dropped;
        result.frame = s.frames.front().image;
        s.frames.pop_front();
    }
    if (result.frame)
        ++s.shown;
    if (s.running && result.starving && !s.soundLeads()) {
        // The steady clock must not run on past pictures that have not arrived yet.
        s.mediaBase = time;
        s.wallBase = now;
    }
    if (s.info.duration > 0)
        time = std::min(time, s.info.duration);
    s.shownTime = std::max(0.0, time);
    result.time = s.shownTime;
    result.ended = s.endOfFile && s.frames.empty() && (!hasAudio || s.audioSamplesQueued == 0);
    lock.unlock();
    s.wake.notify_all();
    return result;
}

double MoviePlayback::currentTime() const
{
    const auto& s = *m_state;
    return s.seekPending ? s.seekTarget : s.shownTime;
}

const MovieInfo& MoviePlayback::info() const
{
    return m_state->info;
}

std::int64_t MoviePlayback::framesShown() const
{
    return m_state->shown;
}

std::int64_t MoviePlayback::framesDropped() const
{
    return m_state->dropped;
}

Result<std::int64_t> MoviePlayback::decodeAllPictures(const std::string& path)
{
    // The player's own decode thread reads the file, and this thread takes each picture off
    // the queue as soon as it is there and drops it, as a presentation that never has to
    // wait would; the sound is dropped the same way.
    auto state = std::make_shared<State>();
    state->self = state;
    state->source = path;
    state->seekRequested = true;
    State& s = *state;
    s.thread = std::thread([&s] { s.decodeLoop(); });
    std::int64_t count = 0;
    std::optional<Error> failure;
    std::deque<DecodedFrame> taken;
    std::unique_lock lock(s.mutex);
    while (true) {
        s.wake.wait(lock, [&] { return !s.frames.empty() || !s.audio.empty() || s.endOfFile || s.failure; });
        if (s.frames.empty() && (s.endOfFile || s.failure)) {
            failure = s.failure;
            break;
        }
        count += static_cast<std::int64_t>(s.frames.size());
        taken.swap(s.frames);
        s.audio.clear();
        s.audioSamplesQueued = 0;
        lock.unlock();
        s.wake.notify_all();
        taken.clear();
        lock.lock();
    }
    s.stop = true;
    lock.unlock();
    s.interrupt = true;
    s.wake.notify_all();
    s.thread.join();
    if (failure)
        return std::unexpected(*failure);
    return count;
}

}
