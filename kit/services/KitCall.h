#pragma once
// One call that the app made of a stand-in service kit, as the kit recorded it for tests:
// the operation's name and its values as texts, in the order given.

#include <string>
#include <vector>

namespace kit {

struct KitCall {
    std::string kind;
    std::vector<std::string> values;
    friend bool operator==(const KitCall&, const KitCall&) = default;
};

}
