#pragma once
// The one reader of numbers in JSON values, in place of the phone's intValue, longLongValue
// and doubleValue on whatever a JSON map held. Servers write numbers as JSON numbers and
// as texts, so there are two forms:
//
// - lenient: a JSON number (a fraction dropped for whole numbers), a boolean as 0 or 1, or
//   a text by the number at its start (kit::leadingInteger, kit::leadingDouble); anything
//   else gives 0. Values beyond the result's range saturate, never wrap or go undefined.
// - strict: only a JSON number that is a whole number within range, or a text that is all
//   digits (one leading minus allowed) and fits; anything else gives none.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kit {

// Lenient, 64 bits.
[[nodiscard]] std::int64_t jsonInteger(const nlohmann::json& value);
// Lenient, saturated at the limits of 32 bits as the phone's intValue is.
[[nodiscard]] std::int32_t jsonInt32(const nlohmann::json& value);
// Lenient, read as a 64-bit integer and then taken as unsigned 32 bits: a negative value
// wraps around, as the phone's unsignedIntValue of a signed number does.
[[nodiscard]] std::uint32_t jsonUInt32(const nlohmann::json& value);
// Lenient, as a real number: a text by its leading decimal number (no exponent).
[[nodiscard]] double jsonDouble(const nlohmann::json& value);

// Strict, 64 bits. A real number counts only when it is whole and within ±9e15, where
// every whole number is exactly a double, so that 7.0 is 7 but 1e300 is nothing.
[[nodiscard]] std::optional<std::int64_t> jsonStrictInteger(const nlohmann::json& value);

}
