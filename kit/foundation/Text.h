#pragma once
// Text helpers in place of the phone's string and date-formatter facilities: the three
// percent-escapings the app uses, UTF-16 lengths and offsets (the phone counts text in
// UTF-16 units, so an emoji counts 2), local-time date formats with the phone's patterns,
// the "%.f" time stamp, and reading the number at the start of a text.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Escapes what may not stand in an address, keeping its syntax: letters, digits,
// "-_.!~*'()" and ";/?:@&=+$," stay, everything else (space, "%", "#", "[", "]", quotes,
// non-ASCII bytes) becomes %XX of its UTF-8 bytes. Used on whole addresses of pictures
// and videos, so an address already escaped gets escaped again, as on the phone.
[[nodiscard]] std::string percentEscapeURL(std::string_view text);

// Escapes a value that goes into a query or a form: only letters, digits and "-._~" stay,
// so "&", "=", "+", "#", "/", "?" and spaces inside the value cannot end or split it.
// Digit ids are unchanged by it.
[[nodiscard]] std::string percentEscapeQueryValue(std::string_view text);

// Decodes %XX escapes ("+" stays "+"). None when an escape is malformed or the result is
// not valid UTF-8, as the phone's decoder gives no text then.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text);
// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
[[nodiscard]] int hexDigitValue(char c);

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);
// The text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string repairedUtf8(std::string_view text);

// The length of the text in UTF-16 units: characters beyond U+FFFF count 2. A byte that
// is not part of well-formed UTF-8 counts 1.
[[nodiscard]] std::size_t utf16Length(std::string_view text);
// The byte offset in the UTF-8 text of a UTF-16 offset; an offset inside a surrogate pair
// goes back to the start of its character, one past the end gives the text's size.
[[nodiscard]] std::size_t utf8OffsetOfUtf16(std::string_view text, std::size_t utf16Offset);
// The UTF-16 offset of a byte offset; a byte offset inside a character counts that
// character as not reached.
[[nodiscard]] std::size_t utf16OffsetOfUtf8(std::string_view text, std::size_t byteOffset);
// The part of the text from UTF-16 location for UTF-16 length (both clamped to the text).
[[nodiscard]] std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length);
[[nodiscard]] std::u16string toUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string fromUtf16(std::u16string_view text);

// A time stamp (seconds since 1970) kept within the years 1 to 9999 in every time zone:
// one from a server, a peer or a file far outside (up to 2^63 and beyond, infinite) is the
// nearest end of that range, and one that is not a number is 1970. Every conversion of a
// time stamp to whole seconds or to the calendar goes through this, so that none overflows.
[[nodiscard]] double clampedTimeStamp(double secondsSince1970);
// The clamped time stamp's whole seconds, rounded down, for the calendar functions.
[[nodiscard]] std::time_t calendarSeconds(double secondsSince1970);

// Formats seconds since 1970 in the local time zone with a date pattern of the phone:
// y, yyyy (year), yy, M, MM (month), d, dd, H, HH, h, hh, m, mm, s, ss, S... (fraction),
// a ("上午"/"下午"), E... (weekday "周日".."周六"), text in single quotes, "''" for a quote.
// Other letters are written as they stand.
[[nodiscard]] std::string formatDate(double secondsSince1970, std::string_view pattern);
// Reads a local-time date written with a numeric pattern (the fields above but a and E);
// none when the text does not fit the pattern.
[[nodiscard]] std::optional<double> parseDate(std::string_view text, std::string_view pattern);

// Seconds written with "%.f": rounded to a whole number (halves to even), no decimals.
[[nodiscard]] std::string timeStamp(double seconds);

// The integer at the start of a text: leading blanks skipped, an optional sign, digits;
// 0 when there is none. Saturates at the limits of 64 bits.
[[nodiscard]] std::int64_t leadingInteger(std::string_view text);
// The same for 32 bits, saturating as the phone's intValue does.
[[nodiscard]] std::int32_t leadingInt32(std::string_view text);
// The decimal number at the start of a text: leading blanks, an optional sign, digits and
// an optional fraction ("3.7", ".5", "-2."); 0 when there is none.
[[nodiscard]] double leadingDouble(std::string_view text);

}
