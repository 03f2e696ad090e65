#include "Category/Md5Tools.h"

#include "kit/foundation/Digest.h"

namespace zun {

std::string Md5Tools::MD5Hash(std::string_view text)
{
    // The digest is taken of the text as a C string, so a zero byte ends it.
    return kit::Digest::md5Hex(text.substr(0, text.find('\0')));
}

}
