#pragma once
// The MD5 extension of texts: the digest of a text as 32 lowercase hexadecimal digits. The
// picture cache names its files with it, so that any address maps to a short, safe name.

#include <string>
#include <string_view>

namespace zun {

class Md5Tools {
public:
    // The MD5 of the text's UTF-8 bytes up to its first zero byte, as "%02x" per byte.
    [[nodiscard]] static std::string MD5Hash(std::string_view text);
};

}
