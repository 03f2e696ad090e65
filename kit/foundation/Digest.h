#pragma once
// Digests and Base64 on OpenSSL, in place of the phone's digest library and data
// encoding: MD5 as lowercase hexadecimal (picture-cache file names) and Base64 (chat files).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Digest {
public:
    // The MD5 of the bytes as 32 lowercase hexadecimal digits.
    [[nodiscard]] static std::string md5Hex(std::string_view bytes);
    // The MD5 of a file of at most `maxBytes` bytes, read in pieces through the home's door
    // (HomeFile.h); none when it cannot be read.
    [[nodiscard]] static std::optional<std::string> md5HexOfFile(
        const std::filesystem::path& path, std::uint64_t maxBytes);

    // Standard Base64 with padding, no line breaks.
    [[nodiscard]] static std::string base64Encode(std::string_view bytes);
    // Decodes standard Base64; blanks and line breaks are skipped, missing padding is
    // accepted. None for any other character or a bad length.
    [[nodiscard]] static std::optional<std::string> base64Decode(std::string_view text);
};

}
