/*
 * Tests of the text helpers: percent escaping and decoding, UTF-16 lengths and offsets over UTF-8
 * text, date formatting and parsing in local time, rounding of time stamps, and reading a number
 * at the start of a text. The fixture pins the time zone in SetUp and restores the caller's own in
 * TearDown, so that every local-time case gives the same text on any machine.
 */
#include "kit/foundation/Text.h"
#include "support/Fixture.h"

#include <cstdlib>
#include <ctime>
#include <limits>

using namespace kit;

namespace {

class TextTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // China Standard Time, without daylight saving, so that local times are fixed.
        const char* tz = std::getenv("TZ");
        // TZ may be unset; nullopt records that, so that TearDown unsets it instead of leaving an
        // empty value behind.
        m_savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
    void TearDown() override
    {
        // tzset is called again after restoring, or later local times in the process would keep
        // using the fixed zone.
        if (m_savedTz)
            ::setenv("TZ", m_savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        Fixture::TearDown();
    }

private:
    std::optional<std::string> m_savedTz;
};

TEST_F(TextTest, TheThreeEscapings)
{
    struct Case {
        const char* input;
        const char* address;
        const char* queryValue;
    };
    // The address form keeps the URL's own separators (& = + : / ?) but escapes '#', brackets and
    // quoting characters; the query-value form escapes everything except letters, digits and -._~.
    // Decoding the query form must give back the input exactly.
    const Case cases[] = {
        { "12345", "12345", "12345" },
        { "a b", "a%20b", "a%20b" },
        { "a&b=c+d#e", "a&b=c+d%23e", "a%26b%3Dc%2Bd%23e" },
        { "中", "%E4%B8%AD", "%E4%B8%AD" },
        { "100%", "100%25", "100%25" },
        { "-._~", "-._~", "-._~" },
        { "http://h:8/p/a b?x=1&y=[2]", "http://h:8/p/a%20b?x=1&y=%5B2%5D",
            "http%3A%2F%2Fh%3A8%2Fp%2Fa%20b%3Fx%3D1%26y%3D%5B2%5D" },
        { "!*'();@$,", "!*'();@$,", "%21%2A%27%28%29%3B%40%24%2C" },
        { "\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D" },
        { "😀", "%F0%9F%98%80", "%F0%9F%98%80" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(percentEscapeURL(c.input), c.address);
        EXPECT_EQ(percentEscapeQueryValue(c.input), c.queryValue);
        EXPECT_EQ(percentDecode(c.queryValue), c.input);
    }
}

TEST_F(TextTest, DecodingRejectsMalformedEscapesAndKeepsPlus)
{
    EXPECT_EQ(percentDecode(""), "");
    EXPECT_EQ(percentDecode("a+b%20c"), "a+b c");
    EXPECT_EQ(percentDecode("%e4%b8%ad"), "中");
    // A lone or short escape, non-hex digits, and escapes that decode to bytes that are not UTF-8
    // ("%FF", or "%E4%B8" cut off before the third byte) all give nullopt instead of a partial
    // text.
    for (const char* bad : { "%", "%4", "abc%zz", "%FF", "%E4%B8" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(percentDecode(bad));
    }
}

TEST_F(TextTest, Utf16LengthsAndOffsets)
{
    struct Case {
        const char* text;
        std::size_t units;
    };
    // A character outside the Basic Multilingual Plane takes two UTF-16 units: "😀" is 4 bytes but
    // 2 units, and "👍🏻" is two such characters, so 4 units.
    const Case cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "中文", 2 },
        { "é", 1 },
        { "😀", 2 },
        { "a😀b", 4 },
        { "👍🏻", 4 },
        { "\xff", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf16Length(c.text), c.units);
        EXPECT_EQ(toUtf16(c.text).size(), c.units);
    }

    // Bytes: 'a' at 0, the emoji at 1..4, 'b' at 5, '中' at 6..8, 9 in all; units: 'a' 0, the pair
    // 1..2, 'b' 3, '中' 4, 5 in all. Unit 6, past the end, gives 9.
    const std::string text = "a😀b中";
    // UTF-16 offsets 0..5 to bytes: an offset inside the surrogate pair goes back to its start.
    const std::size_t bytes[] = { 0, 1, 1, 5, 6, 9, 9 };
    for (std::size_t unit = 0; unit < std::size(bytes); ++unit)
        EXPECT_EQ(utf8OffsetOfUtf16(text, unit), bytes[unit]) << unit;
    EXPECT_EQ(utf16OffsetOfUtf8(text, 0), 0u);
    // Byte 3 lies inside the emoji, so it maps to the start of its pair, unit 1.
    EXPECT_EQ(utf16OffsetOfUtf8(text, 3), 1u);
    EXPECT_EQ(utf16OffsetOfUtf8(text, 5), 3u);
    EXPECT_EQ(utf16OffsetOfUtf8(text, 9), 5u);
    // Start and length are in UTF-16 units; a length past the end is clipped, even the largest
    // size_t, and a start past the end gives an empty text.
    EXPECT_EQ(utf16Substring(text, 1, 2), "😀");
    EXPECT_EQ(utf16Substring(text, 3, 100), "b中");
    EXPECT_EQ(utf16Substring(text, 9, 1), "");
    EXPECT_EQ(utf16Substring(text, 0, std::numeric_limits<std::size_t>::max()), text);

    EXPECT_EQ(fromUtf16(toUtf16(text)), text);
    // A high surrogate with no low one after it becomes U+FFFD instead of failing the conversion.
    EXPECT_EQ(fromUtf16(std::u16string { u'a', char16_t(0xD83D), u'b' }),
        "a\xEF\xBF\xBD"
        "b");
}

TEST_F(TextTest, DatesInLocalTimeWithThePhonesPatterns)
{
    const double time = 1418000000.25; // 2014-12-08 00:53:20.25 UTC, a Monday
    struct Case {
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        { "yyyy-MM-dd HH:mm:ss", "2014-12-08 08:53:20" },
        { "yyyy-MM-dd HH:mm", "2014-12-08 08:53" },
        { "yyyy-MM-dd", "2014-12-08" },
        { "MM-dd", "12-08" },
        { "HH:mm", "08:53" },
        { "yyyy", "2014" },
        { "yy/M/d H:m:s", "14/12/8 8:53:20" },
        { "yyyy年M月d日", "2014年12月8日" },
        { "h:mm a", "8:53 上午" },
        { "EEE", "周一" },
        { "EEEE", "星期一" },
        { "HH:mm:ss.SSS", "08:53:20.250" },
        { "'at' HH 'o''clock'", "at 08 o'clock" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatDate(time, c.pattern), c.text);
    }
    // Twelve hours later it is 20:53 local, which "hh" shows as 08 with the afternoon marker.
    EXPECT_EQ(formatDate(time + 12 * 3600, "hh:mm a"), "08:53 下午");

    // Parsed text is local time: 08:53:20 at UTC+8 is 1418000000; the date alone is local
    // midnight, 32000 seconds earlier, 1417968000.
    EXPECT_EQ(parseDate("2014-12-08 08:53:20", "yyyy-MM-dd HH:mm:ss"), 1418000000.0);
    EXPECT_EQ(parseDate("2014-12-08", "yyyy-MM-dd"), 1417968000.0);
    EXPECT_FALSE(parseDate("2014-13-08", "yyyy-MM-dd"));
    EXPECT_FALSE(parseDate("2014/12/08", "yyyy-MM-dd"));
    EXPECT_FALSE(parseDate("2014-12-08 extra", "yyyy-MM-dd"));
}

TEST_F(TextTest, TimeStampsRoundLikePrintf)
{
    // Halves go to the even neighbour, as printf's "%.0f" does: 0.5 gives 0, 1.5 and 2.5 both give
    // 2.
    const std::pair<double, const char*> cases[] = {
        { 0, "0" },
        { 0.5, "0" },
        { 1.5, "2" },
        { 2.5, "2" },
        { 1418000000.4, "1418000000" },
        { 1418000000.6, "1418000001" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(timeStamp(seconds), text) << seconds;
}

TEST_F(TextTest, NumbersAtTheStartOfAText)
{
    struct Case {
        const char* text;
        std::int32_t integer;
        double real;
    };
    // Leading whitespace is skipped, one sign is taken, and reading stops at the first character
    // that does not fit: the integer stops at '.', the real reads no exponent ("1e3" is 1), and a
    // space after the sign gives 0. Values beyond 32 bits saturate the integer while the real
    // keeps them.
    const Case cases[] = {
        { "12", 12, 12 },
        { "3.7", 3, 3.7 },
        { "  -5x", -5, -5 },
        { "\n\t+7", 7, 7 },
        { ".5", 0, 0.5 },
        { "-2.", -2, -2 },
        { "1e3", 1, 1 },
        { "abc", 0, 0 },
        { "", 0, 0 },
        { "- 3", 0, 0 },
        { "99999999999", std::numeric_limits<std::int32_t>::max(), 99999999999.0 },
        { "-99999999999", std::numeric_limits<std::int32_t>::min(), -99999999999.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leadingInt32(c.text), c.integer);
        EXPECT_DOUBLE_EQ(leadingDouble(c.text), c.real);
    }
    // The 64-bit reader saturates the same way, and its exact minimum is read without overflow.
    EXPECT_EQ(leadingInteger("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(leadingInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
}

}
