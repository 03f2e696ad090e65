/*
 * Text helpers for URL percent-escaping and decoding, UTF-8 checking and repair, moving between
 * UTF-8 byte offsets and UTF-16 unit offsets, local-time date formatting and parsing by pattern
 * letters, and lenient reading of leading numbers. Every UTF-8 routine goes through decodeAt, and
 * unitsOf turns each decoded character into its UTF-16 count. A malformed byte is one character of
 * one unit, as toUtf16 writes a single U+FFFD for it. formatDate and parseDate split their pattern
 * with the same walkPattern, so both read letters, quotes and literals alike. Time stamps pass
 * through clampedTimeStamp before they reach the C time functions.
 */
#include "kit/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace kit {

namespace {

// Upper-case digits, so an escape always comes out as %2F and never as %2f.
constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Each byte the predicate rejects becomes %XX, so a character of several bytes becomes several
// escapes: é (C3 A9) gives %C3%A9. The reserve covers only the case where nothing is escaped.
template<typename Keep> std::string escape(std::string_view text, Keep keep)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// One character of UTF-8 text: its code point and its length in bytes. A byte that does
// not begin a well-formed sequence is a character of one byte with valid = false.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

// Requires at < text.size(). It rejects overlong forms through the minimum (C0 80 decodes to 0,
// below 0x80), surrogates, values above 0x10FFFF, sequences cut off by the end, lead bytes F8 to
// FF and stray continuation bytes. A rejected byte has length 1, so callers pick up again at the
// next byte.
Decoded decodeAt(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return { lead, 1, true };
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return { lead, 1, false };
    }
    if (at + length > text.size())
        return { lead, 1, false };
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char c = byte(at + i);
        if ((c & 0xC0) != 0x80)
            return { lead, 1, false };
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return { lead, 1, false };
    return { cp, length, true };
}

// A character above U+FFFF takes a surrogate pair; anything else, including a malformed byte,
// takes one unit.
std::size_t unitsOf(const Decoded& d)
{
    return d.valid && d.codePoint > 0xFFFF ? 2 : 1;
}

// Writes the shortest form for the code point's range; callers pass at most 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Skips leading blanks and a sign; whether the sign was a minus.
bool skipBlanksAndSign(std::string_view text, std::size_t& i)
{
    while (i < text.size() && isAsciiSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return text[i++] == '-';
    return false;
}

// Zeros go between the sign and the digits, so padded(-5, 3) gives -005. The width is a minimum:
// padded(2024, 2) stays 2024.
std::string padded(long value, std::size_t width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// Walks a date pattern: calls field(letter, count) for each run of a pattern letter and
// literal(text) for quoted or other text. Returns false when a callback does.
template<typename Field, typename Literal> bool walkPattern(std::string_view pattern, Field field, Literal literal)
{
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        // Outside quotes, a doubled quote is one literal apostrophe; inside quoted text it is an
        // apostrophe within the text.
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                if (!literal(std::string_view("'")))
                    return false;
                i += 2;
                continue;
            }
            // Quoted text runs to the closing quote, or to the end of the pattern when none
            // follows. For example, yyyy'年'MM gives field y×4, literal 年, field M×2.
            std::string text;
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += pattern[i++];
            }
            if (!literal(std::string_view(text)))
                return false;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // A run of one repeated letter is one field: yyyy is y with count 4. Any other byte
            // becomes a literal of its own.
            std::size_t count = 1;
            while (i + count < pattern.size() && pattern[i + count] == c)
                ++count;
            if (!field(c, count))
                return false;
            i += count;
        } else {
            if (!literal(pattern.substr(i, 1)))
                return false;
            ++i;
        }
    }
    return true;
}

}

// Keeps the characters that give a URL its structure (/ ? & = : @), so a whole URL can pass
// through without its parts running together. % and # are escaped, so text that is already escaped
// is escaped again: %20 becomes %2520.
std::string percentEscapeURL(std::string_view text)
{
    return escape(text, [](unsigned char c) {
        if (isAlnum(c))
            return true;
        switch (c) {
        case '-':
        case '_':
        case '.':
        case '!':
        case '~':
        case '*':
        case '\'':
        case '(':
        case ')':
        case ';':
        case '/':
        case '?':
        case ':':
        case '@':
        case '&':
        case '=':
        case '+':
        case '$':
        case ',':
            return true;
        default:
            return false;
        }
    });
}

// Keeps only letters, digits and - . _ ~. So & = + / inside a value cannot end it, and a space
// becomes %20, not +.
std::string percentEscapeQueryValue(std::string_view text)
{
    return escape(text, [](unsigned char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

// Accepts either case and returns -1 for any other byte.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns nullopt when a % has fewer than two bytes after it ("%4" at the end) or a byte that is
// not hex. A + stays a +.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexDigitValue(text[i + 1]);
        int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // The decoded bytes must form UTF-8: %C3%A9 passes as é, while %E9 alone gives nullopt.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (!d.valid)
            return false;
        i += d.length;
    }
    return true;
}

// Text that is already valid is copied unchanged. Otherwise each rejected byte becomes one U+FFFD:
// a sequence E2 82 cut off at the end gives two, because E2 fails for lack of length and 82 then
// fails as a stray continuation byte.
std::string repairedUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string repaired;
    repaired.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (d.valid)
            repaired.append(text.substr(i, d.length));
        else
            repaired.append("\xEF\xBF\xBD");
        i += d.length;
    }
    return repaired;
}

// The length as a UTF-16 string would count it: "a😀" is 5 bytes and 3 units.
std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        units += unitsOf(d);
        i += d.length;
    }
    return units;
}

// Returns the byte index where the character holding that unit starts, so an offset inside a
// surrogate pair rounds down. In "😀b", offset 1 gives 0. An offset at or past the end gives
// text.size().
std::size_t utf8OffsetOfUtf16(std::string_view text, std::size_t utf16Offset)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Decoded d = decodeAt(text, i);
        if (units + unitsOf(d) > utf16Offset)
            return i;
        units += unitsOf(d);
        i += d.length;
    }
    return text.size();
}

// A byte offset inside a character rounds down to the units before that character: in "é" (2
// bytes), offset 1 gives 0. An offset past the end gives the whole length.
std::size_t utf16OffsetOfUtf8(std::string_view text, std::size_t byteOffset)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Decoded d = decodeAt(text, i);
        if (i + d.length > byteOffset)
            return units;
        units += unitsOf(d);
        i += d.length;
    }
    return units;
}

// When location + length would wrap around size_t (length = SIZE_MAX), the range runs to the end.
// Both ends snap to character starts, so no UTF-8 sequence is split. A location past the end gives
// the empty text.
std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length)
{
    std::size_t begin = utf8OffsetOfUtf16(text, location);
    std::size_t end = length > std::numeric_limits<std::size_t>::max() - location
        ? text.size()
        : utf8OffsetOfUtf16(text, location + length);
    return std::string(text.substr(begin, end - begin));
}

// A rejected byte becomes U+FFFD. A code point above U+FFFF splits into a pair: 0x1F600 minus
// 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        char32_t cp = d.valid ? d.codePoint : 0xFFFD;
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += d.length;
    }
    return out;
}

// Only a high surrogate followed by a low one is joined. A high surrogate with no low one after
// it, or a lone low surrogate, becomes U+FFFD. The reserve is a lower bound, since most units take
// more than one byte.
std::string fromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

namespace {

// Each bound sits one day inside years 1 to 9999, so a local-time shift of under a day still gives
// a four-digit year.
constexpr double kEarliestTimeStamp = -62135510400.0; // 0001-01-02 00:00:00 UTC
constexpr double kLatestTimeStamp = 253402128000.0; // 9999-12-30 00:00:00 UTC

}

// NaN reads as 0, the epoch; infinities and values out of range move to the nearer bound.
double clampedTimeStamp(double secondsSince1970)
{
    if (std::isnan(secondsSince1970))
        return 0;
    return std::clamp(secondsSince1970, kEarliestTimeStamp, kLatestTimeStamp);
}

// Rounds down, not toward zero: -0.5 gives -1, the second the instant falls in.
std::time_t calendarSeconds(double secondsSince1970)
{
    return static_cast<std::time_t>(std::floor(clampedTimeStamp(secondsSince1970)));
}

// Formats in the local time zone, with Chinese names for months written as MMM or longer, weekdays
// and the half of the day. Letters with no case in the switch are copied as they stand.
std::string formatDate(double secondsSince1970, std::string_view pattern)
{
    double seconds = clampedTimeStamp(secondsSince1970);
    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    std::time_t time = calendarSeconds(seconds);
    std::tm tm {};
    ::localtime_r(&time, &tm);
    static constexpr const char* kWeekdays[] = { "日", "一", "二", "三", "四", "五", "六" };

    std::string out;
    walkPattern(
        pattern,
        [&](char letter, std::size_t count) {
            switch (letter) {
            case 'y':
                // yy gives the last two digits (2024 gives 24); any other count pads the full
                // year.
                out += count == 2 ? padded((tm.tm_year + 1900) % 100, 2) : padded(tm.tm_year + 1900, count);
                break;
            case 'M':
                // M gives 3 and MM gives 03, while MMM or longer gives 3月 with no padding.
                out += count >= 3 ? std::to_string(tm.tm_mon + 1) + "月" : padded(tm.tm_mon + 1, count);
                break;
            case 'd':
                out += padded(tm.tm_mday, count);
                break;
            case 'H':
                out += padded(tm.tm_hour, count);
                break;
            case 'h':
                // 0 o'clock shows as 12, and 13 shows as 1.
                out += padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, count);
                break;
            case 'm':
                out += padded(tm.tm_min, count);
                break;
            case 's':
                out += padded(tm.tm_sec, count);
                break;
            case 'S': {
                // Truncated, as the phone's formatter shows fractions of a second.
                std::string digits;
                double rest = fraction;
                // One truncated digit per letter: a fraction of 0.25 with SSS gives 2, then 5,
                // then 0, so 250.
                for (std::size_t i = 0; i < count; ++i) {
                    rest *= 10;
                    int digit = std::min(9, static_cast<int>(rest));
                    digits += static_cast<char>('0' + digit);
                    rest -= digit;
                }
                out += digits;
                break;
            }
            case 'a':
                out += tm.tm_hour < 12 ? "上午" : "下午";
                break;
            case 'E':
                // EEEE or longer gives 星期 before the day's name; E to EEE gives 周.
                out += (count >= 4 ? "星期" : "周");
                out += kWeekdays[tm.tm_wday];
                break;
            default:
                out.append(count, letter);
            }
            return true;
        },
        [&](std::string_view text) {
            out += text;
            return true;
        });
    return out;
}

// Reads text written by a pattern in the local time zone; fields the pattern leaves out keep
// 1970-01-01 00:00:00. tm_isdst = -1 leaves daylight time to mktime. The whole text must be used
// up, or nullopt comes back.
std::optional<double> parseDate(std::string_view text, std::string_view pattern)
{
    std::tm tm {};
    tm.tm_mday = 1;
    tm.tm_year = 70;
    tm.tm_isdst = -1;
    int hour12 = -1;
    double fraction = 0;
    std::size_t at = 0;

    auto readNumber = [&](std::size_t count, long& value, std::size_t& digits) {
        // A field of one letter takes as many digits as there are; a longer one takes at
        // most as many digits as letters (but a year takes all).
        std::size_t limit = count == 1 ? 10 : count;
        digits = 0;
        value = 0;
        while (at < text.size() && isDigit(text[at]) && digits < limit) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        return digits > 0;
    };

    bool fits = walkPattern(
        pattern,
        [&](char letter, std::size_t count) {
            long value = 0;
            std::size_t digits = 0;
            // A year other than yy takes up to 10 digits. Every field needs at least one digit, so
            // the letters a and E, which formatDate writes as words, never parse.
            if (!readNumber(letter == 'y' && count != 2 ? 10 : count, value, digits))
                return false;
            switch (letter) {
            case 'y':
                // yy maps into 2000 to 2099: 24 gives 2024.
                tm.tm_year = static_cast<int>((count == 2 ? 2000 + value : value) - 1900);
                return true;
            case 'M':
                tm.tm_mon = static_cast<int>(value - 1);
                return value >= 1 && value <= 12;
            case 'd':
                tm.tm_mday = static_cast<int>(value);
                return value >= 1 && value <= 31;
            case 'H':
                tm.tm_hour = static_cast<int>(value);
                return value <= 23;
            case 'h':
                hour12 = static_cast<int>(value);
                return value >= 1 && value <= 12;
            case 'm':
                tm.tm_min = static_cast<int>(value);
                return value <= 59;
            case 's':
                tm.tm_sec = static_cast<int>(value);
                return value <= 60;
            case 'S':
                // The fraction is scaled by the digits actually read: 5 gives 0.5, and 050 gives
                // 0.05.
                fraction = static_cast<double>(value) / std::pow(10.0, static_cast<double>(digits));
                return true;
            default:
                return false;
            }
        },
        [&](std::string_view literal) {
            if (text.substr(at, literal.size()) != literal)
                return false;
            at += literal.size();
            return true;
        });
    if (!fits || at != text.size())
        return std::nullopt;
    // 12 on the h scale becomes hour 0. No half-of-day marker is read, so afternoon hours need H.
    if (hour12 >= 0)
        tm.tm_hour = hour12 % 12;
    std::time_t time = std::mktime(&tm);
    // -1 is both mktime's error and a real time one second before the epoch, so a result that
    // falls on 31 December 1969 is kept.
    if (time == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
        return std::nullopt;
    return static_cast<double>(time) + fraction;
}

std::string timeStamp(double seconds)
{
    char buffer[400];
    // %.f rounds to whole seconds with no decimal point. 400 bytes hold even the largest double,
    // which has 309 digits.
    std::snprintf(buffer, sizeof buffer, "%.f", seconds);
    return buffer;
}

// Reads blanks, a sign and digits from the start, and ignores what follows: "  -12abc" gives -12,
// and text with no digits gives 0.
std::int64_t leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    bool negative = skipBlanksAndSign(text, i);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The limit is one larger for negatives, so -9223372036854775808 can be read. Twenty nines go
    // past the limit at the nineteenth digit and give INT64_MAX.
    std::uint64_t limit = negative ? static_cast<std::uint64_t>(kMax) + 1 : static_cast<std::uint64_t>(kMax);
    std::uint64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > limit) {
            value = limit;
            // Further digits only keep it at the limit.
            while (i < text.size() && isDigit(text[i]))
                ++i;
            break;
        }
    }
    if (!negative)
        return static_cast<std::int64_t>(value);
    // 2^63 cannot be negated as int64, so the minimum is returned directly.
    return value == static_cast<std::uint64_t>(kMax) + 1 ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(value);
}

// Narrows the 64-bit reading by clamping: 3000000000 gives INT32_MAX.
std::int32_t leadingInt32(std::string_view text)
{
    std::int64_t value = leadingInteger(text);
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double leadingDouble(std::string_view text)
{
    std::size_t i = 0;
    bool negative = skipBlanksAndSign(text, i);
    std::string number;
    while (i < text.size() && isDigit(text[i]))
        number += text[i++];
    std::string fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            fraction += text[i++];
    }
    if (number.empty() && fraction.empty())
        return 0;
    // Every missing part is filled with 0, so from_chars always sees digits.digits.
    std::string normalised = (number.empty() ? "0" : number) + "." + (fraction.empty() ? "0" : fraction);
    double value = 0;
    auto [end, error] = std::from_chars(normalised.data(), normalised.data() + normalised.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity; too small gives 0.
        bool large = number.find_first_not_of('0') != std::string::npos;
        value = large ? std::numeric_limits<double>::infinity() : 0;
    }
    return negative ? -value : value;
}

}
