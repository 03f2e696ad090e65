/*
 * Tests the number readers from JsonNumber against tables of JSON values. Each row holds one value
 * and what every reader must return for it, and a loop checks them all. The lenient readers
 * jsonInteger, jsonInt32, jsonUInt32 and jsonDouble turn any value into a number: they clamp at
 * their type's bounds and give zero where there is no number. jsonStrictInteger returns nullopt
 * unless the value is a whole number that fits in int64, or a text of an optional minus and
 * digits.
 */
#include "kit/foundation/JsonNumber.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

using namespace kit;
using json = nlohmann::json;

namespace {

// The readers return these bounds when a value lies beyond their type. The rows show this for
// numbers, texts and infinities alike.
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kInt32Min = std::numeric_limits<std::int32_t>::min();
// NaN reads as zero in every lenient form, while the infinities clamp like any number past the
// range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every kind of value through both forms, so that a case which one form takes and the
// other refuses shows up side by side.
TEST(JsonNumberTest, IntegersInBothForms)
{
    struct Case {
        json value;
        std::int64_t lenient;
        std::int32_t int32;
        // Expected to be the lenient result taken modulo 2^32. For example, -12 gives 4294967296 −
        // 12 = 4294967284, kInt64Max gives 0xFFFFFFFF, and kInt64Min gives 0.
        std::uint32_t uint32;
        // nullopt wherever the strict form refuses. Whole reals such as 7.0 and 9.0e15 are taken,
        // yet 9.5e15 is refused, as is every text with a sign, space, fraction or overflow.
        std::optional<std::int64_t> strict;
    };
    const Case cases[] = {
        // JSON numbers.
        { 12, 12, 12, 12, 12 },
        { -12, -12, -12, 4294967284u, -12 },
        { 99999999999LL, 99999999999LL, kInt32Max, static_cast<std::uint32_t>(99999999999LL), 99999999999LL },
        { -99999999999LL, -99999999999LL, kInt32Min, static_cast<std::uint32_t>(-99999999999LL), -99999999999LL },
        { static_cast<std::uint64_t>(kInt64Max), kInt64Max, kInt32Max, 0xFFFFFFFFu, kInt64Max },
        { std::numeric_limits<std::uint64_t>::max(), kInt64Max, kInt32Max, 0xFFFFFFFFu, std::nullopt },
        // Real numbers: the fraction is dropped by the lenient form and refused by the strict one.
        { 7.0, 7, 7, 7, 7 },
        { 3.7, 3, 3, 3, std::nullopt },
        { -3.7, -3, -3, 4294967293u, std::nullopt },
        { 9.0e15, 9000000000000000LL, kInt32Max, static_cast<std::uint32_t>(9000000000000000LL), 9000000000000000LL },
        { -9.0e15, -9000000000000000LL, kInt32Min, static_cast<std::uint32_t>(-9000000000000000LL),
            -9000000000000000LL },
        { 9.5e15, 9500000000000000LL, kInt32Max, static_cast<std::uint32_t>(9500000000000000LL), std::nullopt },
        { 1e30, kInt64Max, kInt32Max, 0xFFFFFFFFu, std::nullopt },
        { -1e30, kInt64Min, kInt32Min, 0, std::nullopt },
        { 9223372036854775808.0, kInt64Max, kInt32Max, 0xFFFFFFFFu, std::nullopt },
        { -9223372036854775808.0, kInt64Min, kInt32Min, 0, std::nullopt },
        { kNaN, 0, 0, 0, std::nullopt },
        { kInfinity, kInt64Max, kInt32Max, 0xFFFFFFFFu, std::nullopt },
        { -kInfinity, kInt64Min, kInt32Min, 0, std::nullopt },
        // Booleans are numbers to the lenient form only.
        { true, 1, 1, 1, std::nullopt },
        { false, 0, 0, 0, std::nullopt },
        // Texts: the lenient form reads the number at the start, the strict one only digits.
        { "12", 12, 12, 12, 12 },
        { "-7", -7, -7, 4294967289u, -7 },
        { "007", 7, 7, 7, 7 },
        { "+8", 8, 8, 8, std::nullopt },
        { " 7", 7, 7, 7, std::nullopt },
        { "\t\n-5 apples", -5, -5, 4294967291u, std::nullopt },
        { "7a", 7, 7, 7, std::nullopt },
        { "3.7", 3, 3, 3, std::nullopt },
        { "7.0", 7, 7, 7, std::nullopt },
        { "1e3", 1, 1, 1, std::nullopt },
        { "abc", 0, 0, 0, std::nullopt },
        { "", 0, 0, 0, std::nullopt },
        { "-", 0, 0, 0, std::nullopt },
        { "- 5", 0, 0, 0, std::nullopt },
        { "9223372036854775807", kInt64Max, kInt32Max, 0xFFFFFFFFu, kInt64Max },
        { "99999999999999999999", kInt64Max, kInt32Max, 0xFFFFFFFFu, std::nullopt },
        { "-9223372036854775808", kInt64Min, kInt32Min, 0, kInt64Min },
        { "-99999999999999999999", kInt64Min, kInt32Min, 0, std::nullopt },
        // Other kinds are no number.
        { nullptr, 0, 0, 0, std::nullopt },
        { json::array({ 1 }), 0, 0, 0, std::nullopt },
        { json::object({ { "a", 1 } }), 0, 0, 0, std::nullopt },
    };
    for (const auto& c : cases) {
        // Names the failing row by its JSON text, since the rows have no names of their own.
        SCOPED_TRACE(c.value.dump());
        // EXPECT rather than ASSERT, so that every reader and every row is reported in one run.
        EXPECT_EQ(jsonInteger(c.value), c.lenient);
        EXPECT_EQ(jsonInt32(c.value), c.int32);
        EXPECT_EQ(jsonUInt32(c.value), c.uint32);
        EXPECT_EQ(jsonStrictInteger(c.value), c.strict);
    }
}

TEST(JsonNumberTest, RealNumbers)
{
    // jsonDouble reads the decimal number at the start of a text, including a leading sign, space
    // and a bare point. It stops before any exponent, so "1e3" reads as 1.
    struct Case {
        json value;
        double real;
    };
    const Case cases[] = {
        { 2.25, 2.25 },
        { 7, 7 },
        { -7, -7 },
        { std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0 },
        { true, 1 },
        { false, 0 },
        { "3.75", 3.75 },
        { " +2.5s", 2.5 },
        { "-.5", -0.5 },
        { "12.", 12 },
        // No exponent and no words: the text's number ends before them.
        { "1e3", 1 },
        { "inf", 0 },
        { "nan", 0 },
        { ".", 0 },
        { "", 0 },
        { nullptr, 0 },
        { json::array({ 2.5 }), 0 },
        { json::object(), 0 },
    };
    // The comparison is exact, not within a tolerance, so each expected value must be the very
    // double the reader returns.
    for (const auto& c : cases)
        EXPECT_EQ(jsonDouble(c.value), c.real) << c.value.dump();
}

}
