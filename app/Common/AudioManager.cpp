#include "AudioManager.h"

#include "Common/SocketManager/ReceivedFile.h"
#include "Common/VoiceFileConverter.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/media/AmrCodec.h"
#include "kit/media/AudioPlayer.h"
#include "kit/media/AudioSession.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace zun {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAudioDirectory = "audio";

// The AMR bytes of the longest voice that is sent, as the receiving side bounds them.
constexpr std::uint64_t kMostAmrBytes = kit::AmrCodec::kFileMagic.size()
    + std::uint64_t(ReceivedFile::kLongestVoiceSeconds + 1) * kit::AmrCodec::kFramesPerSecond
        * kit::AmrCodec::kFrameBytes122;

// A bare file name: not empty, no directory part, not a reference to a directory.
bool isFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// A user id and a time stamp in seconds or milliseconds are at most 20 digits (the width
// of an unsigned 64-bit number). A longer name passes no file system's limit on a name's
// length, so its write would fail after the check had accepted it.
constexpr std::size_t kMaxNameDigits = 20;

bool isDigits(std::string_view text)
{
    return !text.empty() && text.size() <= kMaxNameDigits
        && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}

AudioManager& AudioManager::sharedInstance()
{
    static AudioManager shared;
    return shared;
}

AudioManager::AudioManager()
{
    (void)kit::AudioSession::sharedInstance().setCategory(kit::AudioSession::Category::Playback);
}

AudioManager::~AudioManager() = default;

void AudioManager::setAudioPlayer(std::unique_ptr<kit::AudioPlayer> player)
{
    m_audioPlayer = std::move(player);
}

void AudioManager::playAudioWithPath(const std::optional<std::string>& name)
{
    if (!name || !isFileName(*name))
        return;
    auto path = getAudioPathWithName(*name);
    if (m_audioPlayer && m_audioPlayer->url() == path) {
        if (m_audioPlayer->isPlaying())
            m_audioPlayer->pause();
        else
            m_audioPlayer->play();
        return;
    }
    m_audioPlayer.reset();
    // The recorder leaves the session inactive when it stops; playing needs it active.
    auto& session = kit::AudioSession::sharedInstance();
    if (!session.isActive()) {
        (void)session.setCategory(kit::AudioSession::Category::Playback);
        if (auto active = session.setActive(true); !active) {
            kit::log("audio: ", active.error().message);
            return;
        }
    }
    auto player = kit::AudioPlayer::create(path);
    if (!player) {
        kit::log("audio: cannot play ", *name, ": ", player.error().message);
        return;
    }
    m_audioPlayer = std::move(*player);
    m_audioPlayer->prepareToPlay();
    m_audioPlayer->play();
}

fs::path AudioManager::getAudioPathWithName(const std::string& name)
{
    // The voices are the user's, so their folder is owner-only.
    return kit::makeOwnerOnlyDirectory(kit::Directories::documents() / kAudioDirectory) / name;
}

std::optional<fs::path> AudioManager::saveAudiofromPath(const fs::path& source, const std::string& name)
{
    if (!isFileName(name))
        return std::nullopt;
    auto destination = getAudioPathWithName(name);
    std::error_code ec;
    fs::rename(source, destination, ec);
    if (ec) {
        kit::log("audio: cannot move a voice file into the store as ", name, ": ", ec.message());
        return std::nullopt;
    }
    return destination;
}

std::optional<fs::path> AudioManager::saveAudioData(std::string_view data, const std::string& name)
{
    if (!isFileName(name))
        return std::nullopt;
    auto path = getAudioPathWithName(name);
    if (!kit::writeHomeFile(path, data))
        return std::nullopt;
    return path;
}

void AudioManager::deleteAudioWithName(const std::string& name)
{
    if (isFileName(name))
        kit::removeQuietly(getAudioPathWithName(name));
}

fs::path AudioManager::recordingPath()
{
    return kit::Directories::tmp() / "record.wav";
}

std::optional<fs::path> AudioManager::makeTemporaryPath(std::string_view extension)
{
    // The writer's process number in the name tells the start-up sweep whose file it is.
    std::string pattern = (kit::Directories::tmp() / ("voice-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    pattern += extension;
    int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size()));
    if (fd < 0) {
        kit::log("audio: cannot make a temporary file");
        return std::nullopt;
    }
    ::close(fd);
    return fs::path(pattern);
}

std::size_t AudioManager::removeLeftoverTemporaryFiles()
{
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(kit::Directories::tmp(), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        // "voice-<pid>-XXXXXX<extension>"
        std::string name = it->path().filename().string();
        if (!name.starts_with("voice-"))
            continue;
        std::string_view rest = std::string_view(name).substr(6);
        auto dash = rest.find('-');
        pid_t pid = 0;
        auto [end, failed] = std::from_chars(rest.data(), rest.data() + std::min(dash, rest.size()), pid);
        if (dash == std::string_view::npos || failed != std::errc() || end != rest.data() + dash || pid <= 0
            || pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM)
            continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && fs::remove(it->path(), ignored))
            ++removed;
    }
    return removed;
}

bool AudioManager::isValidReceivedFileName(std::string_view uid, std::string_view time, std::string_view extension)
{
    return isDigits(uid) && isDigits(time) && (extension == ".png" || extension == ".amr");
}

bool AudioManager::isValidReceivedNamePart(std::string_view part)
{
    return isDigits(part);
}

std::optional<std::string> AudioManager::saveReceivedAudio(std::string_view amrData, const std::string& amrName)
{
    if (!saveAudioData(amrData, amrName))
        return std::nullopt;
    return decodeReceivedAudio(amrName);
}

std::optional<std::string> AudioManager::saveReceivedAudioFile(const fs::path& amrFile, const std::string& amrName)
{
    if (!saveAudiofromPath(amrFile, amrName)) {
        kit::removeQuietly(amrFile);
        return std::nullopt;
    }
    return decodeReceivedAudio(amrName);
}

// The size of a WAV file that holds its header and no sound.
constexpr std::uintmax_t kWavHeaderOnlyBytes = 48;

std::optional<std::string> AudioManager::decodeReceivedAudio(const std::string& amrName)
{
    auto amrPath = getAudioPathWithName(amrName);
    std::string name = fs::path(amrName).replace_extension(".wav").string();
    std::optional<std::string> wavName;
    // A temporary file of its own, so that the conversion never meets a recording or
    // another conversion; a failed conversion or move keeps no name.
    if (auto temporary = makeTemporaryPath(".wav")) {
        // A voice without one whole frame plays nothing: it is not kept as a 0'' voice.
        std::error_code error;
        if (name != amrName && VoiceFileConverter::convertAmrToWav(amrPath, *temporary)
            && fs::file_size(*temporary, error) > kWavHeaderOnlyBytes && !error && saveAudiofromPath(*temporary, name))
            wavName = name;
        kit::removeQuietly(*temporary);
    }
    deleteAudioWithName(amrName);
    return wavName;
}

std::optional<std::string> AudioManager::amrDataForWavPath(const fs::path& wavPath)
{
    auto temporary = makeTemporaryPath(".amr");
    if (!temporary)
        return std::nullopt;
    std::optional<std::string> data;
    if (VoiceFileConverter::convertWavToAmr(wavPath, *temporary))
        data = kit::readRegularFile(*temporary, kMostAmrBytes);
    kit::removeQuietly(*temporary);
    return data;
}

}
