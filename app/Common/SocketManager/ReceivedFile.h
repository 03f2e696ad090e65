#pragma once
// The one way by which a received picture or voice becomes a file of the app, for a
// message of the channel (the file's Base64 text inside the message) and for an offline
// message of a login (a download in the temporary folder) alike. The message is stored
// first with its file still coming (status 1); the file is then checked, measured and kept
// on a queue of its own, one file after the other, and its end comes back on the main
// thread in the order the files were handed over, where the caller stores it (status 0
// with its path, or 2 when the file was refused).
//
// A file is refused when it is more than a person can send with this client: the chat
// sends a picked picture scaled to fit the screen, and stops a voice recording at its
// longest. A picture's size is read from its header before anything is decoded, and a
// voice's length from its frames, so that neither the sizes claimed beside a file nor a
// bomb inside it costs more than a glance; what is stored is what was measured, except
// that a voice keeps the seconds its sender counted when the frames bear them out.
//
// Which received files are stored at all is decided here too, by one rule for both ways
// in, so that the same file gives the same row whichever way it came.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zun {

class MessageItem;

class ReceivedFile {
public:
    // The longest voice the chat records, in seconds; the recorder stops there.
    static constexpr std::int32_t kLongestVoiceSeconds = 60;

    // What the queue of files being kept holds at most: files handed over whose end has not
    // come back to the main thread yet, and the bytes of their text held in memory (a
    // download waits on disk and counts none). A file past either bound waits on the main
    // thread, in the order the files came, until the queue has room; one larger than the
    // bytes goes alone. While files wait or the queue is full, whoever hands files over is
    // held back (the channel reads no further), so that a peer that sends files faster than
    // they are kept is held in the network rather than in memory.
    static constexpr std::size_t kMostQueuedFiles = 4;
    static constexpr std::size_t kMostQueuedBytes = 8 * 1024 * 1024;
    struct Load {
        std::size_t files = 0;
        std::size_t bytes = 0;
    };
    // Main thread: what the queue holds now, and how many files wait to enter it.
    [[nodiscard]] static Load queued();
    [[nodiscard]] static std::size_t waiting();
    // Main thread, called when a file finds the queue full: a hold on whoever hands the files
    // over, kept until the queue has room again and no file waits.
    using HoldBack = std::function<std::shared_ptr<void>()>;

    // What a received file may be at most.
    struct Bounds {
        // Width x height of a picture, and its longer side, in pixels.
        std::int64_t pixels = 0;
        std::int32_t side = 0;
        // Frames of a voice (20 ms each).
        std::int64_t voiceFrames = 0;
        // The bounds of what this client sends: the screen of the device profile in pixels
        // (a picture fits it, turned either way), and the longest recording with the second
        // that its last tick may run over. Read on the main thread.
        [[nodiscard]] static Bounds ofThisClient();
    };

    // The Base64 text of a file carried by a message of the channel.
    struct Base64 {
        std::string text;
    };
    // A file as it arrived: in a message, or downloaded into a file of the app's home, which
    // is gone afterwards in every case.
    using Source = std::variant<Base64, std::filesystem::path>;

    // What became of a file: the name the message points at (the picture's, or the voice's
    // WAV) with the measured size or length, or no name when the file was refused.
    struct Kept {
        std::optional<std::string> path;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t duration = 0;
        // Puts the end into the message: path, status (0 kept, 2 refused) and the measures.
        void applyTo(MessageItem& message) const;
    };

    // Makes a received picture (type 1) or voice (type 2) ready to be stored: status 1 when
    // its file is to be kept, or 2 (failed) when its extension is not the one of its kind,
    // since its file would land in the other kind's folder; the size and length claimed
    // beside it are cleared, to be measured. False when the sender id or the time is not
    // what the server gives (decimal digits): such a message belongs to no conversation and
    // its file could not be named, so it is not stored at all.
    [[nodiscard]] static bool admit(MessageItem& message);

    // The length a received voice is stored with, in whole seconds, from the seconds its
    // sender claims and the frames it holds. The sender counts the whole seconds the button
    // was held, which its recording matches to within a second, so a claim within one
    // second of the frames is kept and both sides show the same number; any other claim,
    // or none (0 or less), gives the frames' whole seconds, rounded down as the sender
    // counts them, and at least one. Both ways in read the claim by the models' number rule.
    [[nodiscard]] static std::int32_t voiceSeconds(std::int32_t claimedSeconds, std::size_t frames);

    // Keeps the file of an admitted picture or voice of the sender message.uid at
    // message.time with the extension message.ext, off the main thread; done runs on the
    // main thread, after the done of every file handed over before. claimedSeconds is the
    // length the sender gave a voice (0 for none); holdBack, when given, is asked for a hold
    // when the file finds the queue full or files waiting (kMostQueuedFiles).
    static void keep(const MessageItem& message, Source source, std::int32_t claimedSeconds,
        std::function<void(Kept)> done, HoldBack holdBack = {});
    // Tests: the queue keeps no file while the returned hold lives (the files handed over
    // stay queued), so that a test sees the queue fill whatever the machine's speed.
    [[nodiscard]] static std::shared_ptr<void> holdQueueForTesting();
    // Where the file of an offline message is fetched from. The login's answer carries a
    // path on the chat-media host, which the message's model completes with the
    // chatMediaBaseURL setting. A download that a quit cut off is made again at a later
    // start, when the setting may name another host, so what is kept for it is the path the
    // message carried (carriedAddress: the part after the current base when the address
    // lies under it, else the address as it is), resolved against the setting of each try.
    [[nodiscard]] static std::string carriedAddress(const std::string& address);
    // The addresses to fetch a file from, in order, for an address as a message carried it,
    // as its model completed it, or as a pending download kept it. A path goes under the
    // current base, and an address that holds the current base is used as it is, as the
    // model does. A full address on another host is what earlier versions kept for a
    // pending download, completed against the setting of their day: it is tried on the
    // current chat-media host first, with the same path, and then where it was, so that a
    // file still served by either is not lost. None for an empty address.
    [[nodiscard]] static std::vector<std::string> addressesToFetch(const std::string& address);

    // The work itself on the calling thread: a free name of the file's kind, the bounds,
    // the decoding check, and the file moved, written or decoded into place.
    [[nodiscard]] static Kept keepNow(const std::string& uid, const std::string& time, const std::string& ext,
        bool voice, Source source, const Bounds& bounds, std::int32_t claimedSeconds);
};

}
