/*
 * Wraps OpenSSL to give MD5 hex digests, of bytes or of a file read in 64 KB chunks, and Base64
 * through its block functions. Decoding tolerates whitespace and missing padding, but rejects
 * foreign characters and misplaced '='.
 */
#include "kit/foundation/Digest.h"

#include "kit/foundation/HomeFile.h"

#include <array>
#include <memory>
#include <openssl/evp.h>

namespace kit {

namespace {

std::string toHex(const unsigned char* bytes, unsigned int size)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // Each byte becomes two lowercase hex digits, high nibble first: 0xA7 gives "a7".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}

std::string Digest::md5Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    return toHex(digest, size);
}

std::optional<std::string> Digest::md5HexOfFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    // Through the home's door: a FIFO or a device in the file's place is never waited on or
    // read without end.
    auto file = openHomeFile(path, maxBytes);
    if (!file.isOpen())
        return std::nullopt;
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    std::array<char, 64 * 1024> buffer;
    while (true) {
        auto n = file.read(buffer);
        // A read error drops the whole digest rather than hashing part of the file; a read of zero
        // bytes marks the end.
        if (!n)
            return std::nullopt;
        if (*n == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), *n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    return toHex(digest, size);
}

std::string Digest::base64Encode(std::string_view bytes)
{
    // Every started group of 3 bytes becomes 4 characters, so 5 bytes give 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> Digest::base64Decode(std::string_view text)
{
    // OpenSSL's block decoder wants whole, padded groups; strip blanks and pad first.
    std::string clean;
    clean.reserve(text.size() + 3);
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/' || c == '=';
        if (!alphabet)
            return std::nullopt;
        clean += c;
    }
    std::size_t padding = 0;
    while (padding < clean.size() && clean[clean.size() - 1 - padding] == '=')
        ++padding;
    // More than two trailing '=', or an '=' anywhere before them, is rejected.
    if (padding > 2 || clean.find('=') < clean.size() - padding)
        return std::nullopt;
    clean.resize(clean.size() - padding);
    // Without padding, a length of 4k + 1 leaves one lone character, which can hold no whole byte.
    if (clean.size() % 4 == 1)
        return std::nullopt;
    // Padding is restored to whole groups: "QQ" gets two '=' to become "QQ==", which decodes to 3
    // bytes; the 2 padding zeros are cut below, leaving 1.
    std::size_t missing = (4 - clean.size() % 4) % 4;
    clean.append(missing, '=');
    std::string out(clean.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    // EVP_DecodeBlock returns a negative count for input it cannot decode.
    if (written < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes; drop them.
    out.resize(static_cast<std::size_t>(written) - missing);
    return out;
}

}
