#pragma once
// The published emoji lists, in place of the phone's emoji category lists: four
// categories in a fixed order (emoticons, map symbols, pictographs, transport), each emoji
// one character outside the basic plane (two UTF-16 units) that the colour emoji font
// draws in colour by default, without a variation selector.

#include <string>
#include <vector>

namespace kit {

class EmojiList {
public:
    [[nodiscard]] static const std::vector<std::string>& emoticons();
    [[nodiscard]] static const std::vector<std::string>& mapSymbols();
    [[nodiscard]] static const std::vector<std::string>& pictographs();
    [[nodiscard]] static const std::vector<std::string>& transport();
    // The four lists one after the other, in that order.
    [[nodiscard]] static const std::vector<std::string>& all();
};

}
