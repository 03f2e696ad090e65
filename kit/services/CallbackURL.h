#pragma once
// A URL with which a provider app (QQ, WeChat, Weibo) opens this app again, split into its
// scheme, its host and its decoded query items. The social kits read the answers of the
// provider apps from it and tests build such URLs with it to play the provider's side.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct CallbackURL {
    std::string scheme;
    std::string host;
    std::map<std::string, std::string> items;

    // None when the text is no "scheme://host[?query]" or an item cannot be decoded; the
    // scheme is compared in lower case, as the system does.
    [[nodiscard]] static std::optional<CallbackURL> parse(std::string_view url);
    // The URL text, every item value escaped.
    [[nodiscard]] std::string text() const;
    // The item's value; none when the URL lacks it.
    [[nodiscard]] std::optional<std::string> item(const std::string& name) const;
    // The item read as a whole decimal number; none when missing or not a number.
    [[nodiscard]] std::optional<long long> number(const std::string& name) const;
};

}
