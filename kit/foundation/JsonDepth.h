#pragma once
// Reading JSON from outside the process (server answers, channel packets) with a bound on
// how deeply lists and objects nest. The parser itself does not recurse, but copying,
// printing and reading a value into models do, so a value nested a hundred thousand
// levels deep would overflow the stack of whichever thread touches it next. No answer or
// event of the community nests anywhere near the bound.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

inline constexpr std::size_t kJsonMaxDepth = 64;

// Whether no list or object in `text` lies deeper than `limit` levels; brackets inside
// strings do not count. Text that is not JSON may pass: the parser refuses it.
[[nodiscard]] bool jsonDepthWithin(std::string_view text, std::size_t limit = kJsonMaxDepth);

// The parsed value, or a discarded value (is_discarded()) when `text` is not JSON or
// nests deeper than kJsonMaxDepth. Never throws.
[[nodiscard]] nlohmann::json parseBoundedJson(std::string_view text);

// The JSON text with every escape of half a surrogate pair that has no other half (a lone
// "\ud800") turned into U+FFFD, as a browser reads such a string; none when there is none.
[[nodiscard]] std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text);

// As parseBoundedJson, for what the client kept itself (its files): bytes that are not
// UTF-8 and escapes of half a surrogate pair read as U+FFFD, as every other text does,
// instead of making the whole value unreadable.
[[nodiscard]] nlohmann::json parseRepairedJson(std::string_view text);

}
