#pragma once
// The voice files of the chat: WAV files under Documents/"audio" named by partner and
// time, the recording file, and the temporary files of the conversions between WAV (on
// the phone) and AMR (on the wire). Every conversion gets a temporary file of its own, so
// that a voice received during a recording, or two conversions in a row, never write
// into each other's files. Names given here are bare file names; any other text is
// refused.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {
class AudioPlayer;
}

namespace zun {

class AudioManager {
public:
    [[nodiscard]] static AudioManager& sharedInstance();
    ~AudioManager();

    // Plays the voice file Documents/"audio"/name. The voice that is loaded pauses when it
    // plays and resumes (or starts again after its end) when it does not; any other voice
    // replaces it and plays from its start, so that one voice plays at a time. A missing
    // name or a file that cannot be played plays nothing.
    void playAudioWithPath(const std::optional<std::string>& name);
    // The player of the voice tapped last; none before the first and after a failure.
    [[nodiscard]] kit::AudioPlayer* audioPlayer() const { return m_audioPlayer.get(); }
    void setAudioPlayer(std::unique_ptr<kit::AudioPlayer> player);

    // Documents/"audio"/name; the directory is made when missing.
    [[nodiscard]] static std::filesystem::path getAudioPathWithName(const std::string& name);
    // Moves the file at source to Documents/"audio"/name; the destination, or none when
    // the move failed (the caller then keeps no path for the message).
    static std::optional<std::filesystem::path> saveAudiofromPath(
        const std::filesystem::path& source, const std::string& name);
    // Writes the bytes as Documents/"audio"/name (no bytes make an empty file); none when
    // the file could not be written.
    static std::optional<std::filesystem::path> saveAudioData(std::string_view data, const std::string& name);
    // Removes Documents/"audio"/name; nothing for an empty name, failures ignored.
    static void deleteAudioWithName(const std::string& name);

    // The file a voice recording is written to, apart from every conversion's files.
    [[nodiscard]] static std::filesystem::path recordingPath();
    // A new, empty temporary file with that extension (".wav", ".amr"), unique to the
    // caller; none when the temporary directory cannot be written.
    [[nodiscard]] static std::optional<std::filesystem::path> makeTemporaryPath(std::string_view extension);
    // Removes the temporary files of makeTemporaryPath that a run which is gone left
    // behind (one killed during a download); those of running processes stay. Returns how
    // many went.
    static std::size_t removeLeftoverTemporaryFiles();

    // The name parts of a received chat file: the sender's id and the time in decimal
    // digits only, the extension ".png" or ".amr". A message that fails keeps no file.
    [[nodiscard]] static bool isValidReceivedFileName(
        std::string_view uid, std::string_view time, std::string_view extension);
    // Whether a user id or a time of a received message is 1 to 20 decimal digits, as
    // every id and time the server gives is.
    [[nodiscard]] static bool isValidReceivedNamePart(std::string_view part);
    // Keeps a received voice under a name the caller has checked and found free (see
    // ChatWireMessage::keepReceivedFile): the AMR bytes are written under that name,
    // decoded into a WAV of the same stem, and the AMR file is removed again. The WAV
    // name, or none when the name is no bare file name or nothing playable could be kept.
    static std::optional<std::string> saveReceivedAudio(std::string_view amrData, const std::string& amrName);
    // The same for AMR bytes already in a file (a download into the app's temporary
    // folder): the file is moved into the voice store under amrName and then handled as
    // above; it is gone afterwards in every case.
    static std::optional<std::string> saveReceivedAudioFile(
        const std::filesystem::path& amrFile, const std::string& amrName);
    // The AMR bytes of a WAV file, for sending; none when it could not be encoded.
    [[nodiscard]] static std::optional<std::string> amrDataForWavPath(const std::filesystem::path& wavPath);

private:
    AudioManager();
    // Decodes Documents/"audio"/amrName into the WAV of the same stem and removes the AMR.
    static std::optional<std::string> decodeReceivedAudio(const std::string& amrName);
    std::unique_ptr<kit::AudioPlayer> m_audioPlayer;
};

}
