/*
 * Builds each emoji category once, on first use, as UTF-8 strings made from inclusive code-point
 * ranges, and all joins the four cached lists in a fixed order. The references returned stay valid
 * for the whole run of the program.
 */
#include "kit/ui/EmojiList.h"

#include <initializer_list>
#include <utility>

namespace kit {

namespace {

// Always writes the four-byte UTF-8 form, so it holds only for code points from 0x10000 to
// 0x10FFFF; for 0x1F600 it gives the bytes F0 9F 98 80.
std::string utf8(char32_t c)
{
    std::string out;
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
    return out;
}

// Inclusive ranges of code points that are all emoji shown in colour by default.
std::vector<std::string> list(std::initializer_list<std::pair<char32_t, char32_t>> ranges)
{
    std::vector<std::string> out;
    for (auto [first, last] : ranges)
        for (char32_t c = first; c <= last; ++c)
            out.push_back(utf8(c));
    return out;
}

}

const std::vector<std::string>& EmojiList::emoticons()
{
    static const auto emoji = list({ { 0x1F600, 0x1F64F } });
    return emoji;
}

const std::vector<std::string>& EmojiList::mapSymbols()
{
    static const auto emoji = list({ { 0x1F5FB, 0x1F5FF } });
    return emoji;
}

const std::vector<std::string>& EmojiList::pictographs()
{
    static const auto emoji = list({ { 0x1F300, 0x1F320 }, { 0x1F32D, 0x1F335 }, { 0x1F337, 0x1F37C },
        { 0x1F37E, 0x1F393 }, { 0x1F3A0, 0x1F3CA }, { 0x1F3CF, 0x1F3D3 }, { 0x1F3E0, 0x1F3F0 }, { 0x1F3F8, 0x1F43E } });
    return emoji;
}

const std::vector<std::string>& EmojiList::transport()
{
    static const auto emoji = list({ { 0x1F680, 0x1F6C5 } });
    return emoji;
}

const std::vector<std::string>& EmojiList::all()
{
    // This list is built after the four category lists; each of them is created on its first call
    // here if it was not created before.
    static const auto emoji = [] {
        std::vector<std::string> out;
        for (const auto* part : { &emoticons(), &mapSymbols(), &pictographs(), &transport() })
            out.insert(out.end(), part->begin(), part->end());
        return out;
    }();
    return emoji;
}

}
