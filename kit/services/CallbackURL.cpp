/*
 * Splits a callback URL into a lower-cased scheme, a host and percent-decoded query items kept in
 * a map ordered by name. It writes such a URL back with every name and value escaped, and reads
 * single items as text or as whole decimal numbers.
 */
#include "kit/services/CallbackURL.h"

#include "kit/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kit {

std::optional<CallbackURL> CallbackURL::parse(std::string_view url)
{
    auto separator = url.find("://");
    // A separator at position 0 means an empty scheme, so "://auth" is refused.
    if (separator == std::string_view::npos || separator == 0)
        return std::nullopt;
    CallbackURL parsed;
    parsed.scheme = std::string(url.substr(0, separator));
    std::ranges::transform(
        parsed.scheme, parsed.scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto rest = url.substr(separator + 3);
    auto question = rest.find('?');
    parsed.host = std::string(rest.substr(0, question));
    if (auto slash = parsed.host.find('/'); slash != std::string::npos)
        parsed.host.resize(slash);
    if (question == std::string_view::npos)
        return parsed;
    auto query = rest.substr(question + 1);
    if (auto fragment = query.find('#'); fragment != std::string_view::npos)
        query = query.substr(0, fragment);
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pairs, as in "a=1&&b=2" or a trailing '&', are skipped.
        if (pair.empty())
            continue;
        auto equals = pair.find('=');
        auto name = percentDecode(pair.substr(0, equals));
        // A name with no '=' gets an empty value, so "?flag" stores flag as "".
        auto value = percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        // A repeated name keeps its last value.
        parsed.items[*name] = *value;
    }
    return parsed;
}

std::string CallbackURL::text() const
{
    std::string out = scheme + "://" + host;
    char separator = '?';
    // Items come out in the map's name order, so the written text can order items differently from
    // the text that was parsed.
    for (auto const& [name, value] : items) {
        out += separator;
        out += percentEscapeQueryValue(name) + "=" + percentEscapeQueryValue(value);
        separator = '&';
    }
    return out;
}

std::optional<std::string> CallbackURL::item(const std::string& name) const
{
    auto found = items.find(name);
    if (found == items.end())
        return std::nullopt;
    return found->second;
}

std::optional<long long> CallbackURL::number(const std::string& name) const
{
    auto value = item(name);
    if (!value || value->empty())
        return std::nullopt;
    long long number = 0;
    // from_chars takes a leading '-' but no '+' or spaces. Trailing text such as "12a" and values
    // beyond the range of long long give none.
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return number;
}

}
