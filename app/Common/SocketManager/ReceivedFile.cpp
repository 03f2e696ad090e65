#include "Common/SocketManager/ReceivedFile.h"

#include "Common/AudioManager.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Model/Base/FieldTable.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/AmrCodec.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

namespace zun {

namespace {

// One queue for every received file: the free names are chosen against the files on
// disk, so two files must not be kept at once, and one after the other their ends come
// back in the order they were handed over. It is never destroyed, so that a quit does not
// wait for the file in hand.
kit::SerialQueue& fileQueue()
{
    static auto* queue = new kit::SerialQueue("ReceivedFile");
    return *queue;
}

// What the queue holds, the files that wait to enter it in the order they came, and the
// hold on whoever hands files over while it is full. Main thread only; never destroyed,
// as the queue is not.
struct QueueState {
    struct Waiting {
        std::size_t bytes = 0;
        std::function<void()> enter;
    };
    ReceivedFile::Load load;
    std::deque<Waiting> waiting;
    std::shared_ptr<void> hold;
};

QueueState& queueState()
{
    static auto* state = new QueueState;
    return *state;
}

bool hasRoomFor(const ReceivedFile::Load& load, std::size_t bytes)
{
    return load.files == 0
        || (load.files < ReceivedFile::kMostQueuedFiles && load.bytes + bytes <= ReceivedFile::kMostQueuedBytes);
}

bool isFull(const ReceivedFile::Load& load)
{
    return load.files >= ReceivedFile::kMostQueuedFiles || load.bytes >= ReceivedFile::kMostQueuedBytes;
}

// A file's end is back on the main thread: the files that wait enter while there is room,
// and once none waits and the queue is not full, whoever hands files over goes on.
void fileLeftQueue(std::size_t bytes)
{
    auto& state = queueState();
    --state.load.files;
    state.load.bytes -= bytes;
    while (!state.waiting.empty() && hasRoomFor(state.load, state.waiting.front().bytes)) {
        auto next = std::move(state.waiting.front());
        state.waiting.pop_front();
        next.enter();
    }
    if (state.waiting.empty() && !isFull(state.load))
        state.hold.reset();
}

// A voice file holds at most this many bytes for its frames: every frame is at most as
// long as a 12.2 kbit/s one. A longer file holds more frames than allowed or bytes that
// no decoder plays, and is refused unread.
std::uint64_t mostVoiceBytes(const ReceivedFile::Bounds& bounds)
{
    return kit::AmrCodec::kFileMagic.size()
        + static_cast<std::uint64_t>(std::max<std::int64_t>(bounds.voiceFrames, 0)) * kit::AmrCodec::kFrameBytes122;
}

ReceivedFile::Kept refused(const char* why, bool voice)
{
    kit::log("chat: a received ", voice ? "voice" : "picture", " is refused: ", why);
    return {};
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// The bytes of the file, at most `most` of them; none when they cannot be had or are more.
// A downloaded file stays where it is.
std::optional<std::string> bytesOf(ReceivedFile::Source& source, std::uint64_t most)
{
    if (auto* base64 = std::get_if<ReceivedFile::Base64>(&source)) {
        // Base64 takes four characters for three bytes.
        if (base64->text.size() / 4 * 3 > most + 3)
            return std::nullopt;
        return kit::Digest::base64Decode(base64->text);
    }
    // A download that is not a regular file, or is longer than allowed, is refused unread;
    // it is removed with every download that is not kept.
    return kit::readRegularFile(std::get<std::filesystem::path>(source), most);
}

ReceivedFile::Kept keepPicture(
    const std::string& name, ReceivedFile::Source& source, const ReceivedFile::Bounds& bounds)
{
    // A picture is read into memory to be decoded, so it may be as long as a picture
    // downloaded into memory may be.
    auto bytes = bytesOf(source, kit::kHttpMaxDownloadBytes);
    if (!bytes)
        return refused("its bytes cannot be read or are too many", false);
    auto size = kit::Image::pixelSizeFromHeader(bytesOf(*bytes));
    if (!size)
        return refused("no picture header", false);
    auto [width, height] = *size;
    if (static_cast<std::int64_t>(width) * height > bounds.pixels || std::max(width, height) > bounds.side)
        return refused("larger than a picture this client sends", false);
    // Only a picture that decodes is kept: a message never points at a file that no screen
    // can show, and the picture folder holds no other kind of file, so that a peer cannot
    // leave arbitrary bytes there under a picture's name. A JPEG is checked at the smallest
    // size its decoder offers, which still reads its whole stream.
    constexpr int kCheckCover = 1;
    if (!kit::Image::fromData(bytesOf(*bytes), 1, kCheckCover))
        return refused("it does not decode", false);
    auto target = ChatWireMessage::imageDirectory() / name;
    if (auto* file = std::get_if<std::filesystem::path>(&source)) {
        std::error_code error;
        std::filesystem::rename(*file, target, error);
        if (error)
            return refused("it cannot be moved into place", false);
    } else if (!kit::writeHomeFile(target, *bytes)) {
        return refused("it cannot be written", false);
    }
    return { name, width, height, 0 };
}

ReceivedFile::Kept keepVoice(const std::string& name, ReceivedFile::Source& source, const ReceivedFile::Bounds& bounds,
    std::int32_t claimedSeconds)
{
    auto bytes = bytesOf(source, mostVoiceBytes(bounds));
    if (!bytes)
        return refused("its bytes cannot be read or are longer than the longest voice", true);
    auto frames = kit::AmrCodec::countFrames(bytesOf(*bytes));
    if (!frames || *frames == 0)
        return refused("no whole AMR frame", true);
    if (static_cast<std::int64_t>(*frames) > bounds.voiceFrames)
        return refused("longer than the longest voice", true);
    std::optional<std::string> wav;
    if (auto* file = std::get_if<std::filesystem::path>(&source))
        wav = AudioManager::saveReceivedAudioFile(*file, name);
    else
        wav = AudioManager::saveReceivedAudio(*bytes, name);
    if (!wav)
        return refused("it cannot be decoded into place", true);
    return { wav, 0, 0, ReceivedFile::voiceSeconds(claimedSeconds, *frames) };
}

// Where the path of a full address ("scheme://host:port/path?query") starts: after its
// scheme and authority. None for an address without a scheme, which is a path itself.
std::size_t addressPathStart(std::string_view address)
{
    auto scheme = address.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return std::string_view::npos;
    for (char c : address.substr(0, scheme))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::string_view::npos;
    auto path = address.find_first_of("/?#", scheme + 3);
    return path == std::string_view::npos ? address.size() : path;
}

}

ReceivedFile::Bounds ReceivedFile::Bounds::ofThisClient()
{
    const auto& profile = kit::Device::currentDevice().profile();
    auto width = static_cast<std::int64_t>(std::ceil(profile.screenSize.width * profile.scale));
    auto height = static_cast<std::int64_t>(std::ceil(profile.screenSize.height * profile.scale));
    Bounds bounds;
    bounds.pixels = width * height;
    bounds.side = static_cast<std::int32_t>(std::max(width, height));
    bounds.voiceFrames = static_cast<std::int64_t>(kLongestVoiceSeconds + 1) * kit::AmrCodec::kFramesPerSecond;
    return bounds;
}

void ReceivedFile::Kept::applyTo(MessageItem& message) const
{
    message.path = path;
    message.status = path ? 0 : 2;
    message.width = width;
    message.height = height;
    message.duration = duration;
}

bool ReceivedFile::admit(MessageItem& message)
{
    if (!AudioManager::isValidReceivedNamePart(message.uid.value_or(""))
        || !AudioManager::isValidReceivedNamePart(message.time.value_or(""))) {
        kit::log("chat: a received file without a usable sender id or time is dropped");
        return false;
    }
    // What is measured later replaces these; until then the message shows its file coming.
    message.width = 0;
    message.height = 0;
    message.duration = 0;
    message.path.reset();
    bool voice = message.type == 2;
    // The folder follows the message's kind, so a picture named ".amr" would land among the
    // voices; the message stays, to show that something came which could not be kept.
    if (message.ext != (voice ? ".amr" : ".png")) {
        kit::log("chat: a received ", voice ? "voice" : "picture", " whose extension is not one of its kind failed");
        message.status = 2;
        return true;
    }
    message.status = 1;
    return true;
}

std::int32_t ReceivedFile::voiceSeconds(std::int32_t claimedSeconds, std::size_t frames)
{
    constexpr std::uint64_t kPerSecond = kit::AmrCodec::kFramesPerSecond;
    const std::uint64_t measured = frames;
    // Compared in frames: |claimed - measured| is at most one second. A claim past the
    // frames by more than that fails the first test before it is multiplied.
    if (claimedSeconds > 0) {
        auto claimed = static_cast<std::uint64_t>(claimedSeconds);
        if (claimed <= measured / kPerSecond + 1 && claimed * kPerSecond + kPerSecond >= measured)
            return claimedSeconds;
    }
    // A voice of a few frames is a second long.
    auto whole = std::clamp<std::uint64_t>(measured / kPerSecond, 1, std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(whole);
}

ReceivedFile::Kept ReceivedFile::keepNow(const std::string& uid, const std::string& time, const std::string& ext,
    bool voice, Source source, const Bounds& bounds, std::int32_t claimedSeconds)
{
    Kept kept;
    // The folder follows the message's kind, so a picture named ".amr" would land among
    // the voices; such a mismatch is refused.
    auto name = ext == (voice ? ".amr" : ".png") ? ChatWireMessage::freeReceivedFileName(uid, time, ext, voice)
                                                 : std::nullopt;
    if (!name)
        kept = refused("its name parts are unusable", voice);
    else
        kept = voice ? keepVoice(*name, source, bounds, claimedSeconds) : keepPicture(*name, source, bounds);
    // A download that was not moved or decoded into place goes now.
    if (auto* file = std::get_if<std::filesystem::path>(&source))
        kit::removeQuietly(*file);
    return kept;
}

std::string ReceivedFile::carriedAddress(const std::string& address)
{
    const auto& base = chatMediaBaseURL();
    if (!base.empty() && address.starts_with(base) && address.size() > base.size())
        return address.substr(base.size());
    return address;
}

std::vector<std::string> ReceivedFile::addressesToFetch(const std::string& address)
{
    if (address.empty())
        return {};
    const auto& base = chatMediaBaseURL();
    if (base.empty() || address.find(base) != std::string::npos)
        return { address };
    auto path = addressPathStart(address);
    if (path == std::string_view::npos)
        return { base + address };
    return { base + address.substr(path), address };
}

ReceivedFile::Load ReceivedFile::queued()
{
    return queueState().load;
}

std::size_t ReceivedFile::waiting()
{
    return queueState().waiting.size();
}

void ReceivedFile::keep(const MessageItem& message, Source source, std::int32_t claimedSeconds,
    std::function<void(Kept)> done, HoldBack holdBack)
{
    auto* base64 = std::get_if<Base64>(&source);
    const std::size_t bytes = base64 ? base64->text.size() : 0;
    auto enter = [uid = message.uid.value_or(""), time = message.time.value_or(""), ext = message.ext.value_or(""),
                     voice = message.type == 2, source = std::move(source), bounds = Bounds::ofThisClient(),
                     claimedSeconds, bytes, done = std::move(done)]() mutable {
        auto& state = queueState();
        ++state.load.files;
        state.load.bytes += bytes;
        fileQueue().async(
            [uid = std::move(uid), time = std::move(time), ext = std::move(ext), voice, source = std::move(source),
                bounds, claimedSeconds, bytes, done = std::move(done)]() mutable {
                auto kept = keepNow(uid, time, ext, voice, std::move(source), bounds, claimedSeconds);
                kit::MainQueue::async([kept = std::move(kept), bytes, done = std::move(done)] {
                    fileLeftQueue(bytes);
                    done(kept);
                });
            });
    };
    auto& state = queueState();
    if (state.waiting.empty() && hasRoomFor(state.load, bytes))
        enter();
    else
        state.waiting.push_back({ bytes, std::move(enter) });
    if (holdBack && !state.hold && (!state.waiting.empty() || isFull(state.load)))
        state.hold = holdBack();
}

std::shared_ptr<void> ReceivedFile::holdQueueForTesting()
{
    auto release = std::make_shared<std::promise<void>>();
    fileQueue().async([held = release->get_future().share()] { held.wait(); });
    return { release.get(), [release](void*) { release->set_value(); } };
}

}
