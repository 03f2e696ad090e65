// A chat message as the channel or a login's offline messages deliver it: the reading
// rule, the received-name check, and the keeping of its picture or voice (decoding the
// AMR voice into WAV). A bad message is read without its file; nothing lands outside the
// picture and voice folders.

#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/SocketManager/ReceivedFile.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/JsonNumber.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

const std::filesystem::path& home()
{
    static const std::filesystem::path path = [] {
        auto made = std::filesystem::temp_directory_path() / ("zun-fuzz-chat-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        kit::Directories::setHome(made);
        return made;
    }();
    return path;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)home();
    auto message = kit::parseBoundedJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (message.is_discarded())
        return 0;
    auto item = zun::ChatWireMessage::readReceived(message);
    if (item && item->status == 1) {
        auto buffer = zun::ChatWireMessage::textOf(message, "buffer").value_or("");
        auto claimedSeconds = message.contains("duration") ? kit::jsonInt32(message["duration"]) : 0;
        (void)zun::ReceivedFile::keepNow(item->uid.value_or(""), item->time.value_or(""), item->ext.value_or(""),
            item->type == 2, zun::ReceivedFile::Base64 { buffer }, zun::ReceivedFile::Bounds::ofThisClient(),
            claimedSeconds);
    }
    // Kept files are removed again, so that the folder does not grow over a long run and
    // every input meets the same free names.
    std::error_code error;
    std::filesystem::remove_all(kit::Directories::documents(), error);
    (void)zun::ChatWireMessage::acknowledgementValue(message);
    (void)item;
    return 0;
}
