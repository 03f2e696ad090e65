/*
 * Guards JSON read from outside before nlohmann::json parses it. jsonDepthWithin makes one pass
 * over the text, counting brackets outside strings, and parseBoundedJson refuses text nested too
 * deep before calling the parser in its non-throwing form. parseRepairedJson first tries the text
 * unchanged; only when that fails does it repair the UTF-8 and lone surrogate escapes and try the
 * bounded parse again.
 */
#include "kit/foundation/JsonDepth.h"

#include "kit/foundation/Text.h"

namespace kit {

namespace {

// The value of the four hex digits at `at`, or none when fewer than four characters remain or one
// is not a hex digit; 16 marks a non-digit.
std::optional<unsigned> hexQuad(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0')
            : c >= 'a' && c <= 'f'            ? unsigned(c - 'a' + 10)
            : c >= 'A' && c <= 'F'            ? unsigned(c - 'A' + 10)
                                              : 16u;
        if (digit == 16)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

}

std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text)
{
    std::string out;
    bool replaced = false;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i++];
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        auto unit = hexQuad(text, i + 2);
        // Only the backslash and the u are copied; the four characters after them are copied one
        // at a time on the next passes.
        if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (*unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u") {
            auto low = hexQuad(text, i + 8);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
        }
        out += "\\ufffd";
        replaced = true;
        i += 6;
    }
    if (!replaced)
        return std::nullopt;
    return out;
}

bool jsonDepthWithin(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With limit 1, "[[1]]" reaches depth 2 here and is refused.
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            // A closing bracket with nothing open is not counted below zero; the parser refuses
            // such text.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

nlohmann::json parseBoundedJson(std::string_view text)
{
    if (!jsonDepthWithin(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::json parseRepairedJson(std::string_view text)
{
    auto value = parseBoundedJson(text);
    if (!value.is_discarded())
        return value;
    // A repair changes no bracket, so a value nested too deep stays refused.
    std::string repaired = isValidUtf8(text) ? std::string(text) : repairedUtf8(text);
    if (auto withoutLoneHalves = withLoneSurrogatesReplaced(repaired))
        repaired = std::move(*withoutLoneHalves);
    return parseBoundedJson(repaired);
}

}
