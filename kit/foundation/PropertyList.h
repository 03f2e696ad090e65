#pragma once
// Property lists, in place of the phone's property-list reading and writing: the bundle's
// lists (XML or binary) and the saved lists under Documents/"dataList" (XML). XML goes
// through libplist once its markup is known to nest within the bounds; binary lists are read
// here from their object table, so that what they expand to is bounded before it is made.
// Values travel as JSON: dictionaries become objects, arrays arrays, strings strings,
// booleans, integers and reals numbers; dates become seconds since 1970 and data its
// Base64 text. Writing takes objects, arrays, strings, booleans and numbers; a null is
// written as the empty string, since a property list has no null.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace kit {

class PropertyList {
public:
    // The error code of read() when the file itself cannot be read (missing, unreadable), as
    // opposed to a file that is not a sound property list.
    static constexpr int kUnreadable = 3;
    // The most bytes a list may take, XML or binary; a file of a list is bounded by it.
    static constexpr std::uint64_t kMaxBytes = 8 << 20;

    // Reads an XML or binary property list from memory. A list larger than 8 MiB, one that
    // would expand past 4,096 values or 1 MiB of text (a binary list may name one value many
    // times, and its table may declare no more objects than such a list holds), or one that
    // nests deeper than 512 levels is refused with an error before it is expanded; an XML
    // list's nesting, and what its entity references cost, are known from its markup before
    // the library reads it.
    [[nodiscard]] static Result<nlohmann::json> parse(std::string_view data);
    // Reads a list of the bundle from a file of at most `maxBytes` bytes (kMaxBytes at most);
    // the saved lists of the home are read through readHomeFile (HomeFile.h) and parsed.
    [[nodiscard]] static Result<nlohmann::json> read(
        const std::filesystem::path& path, std::uint64_t maxBytes = kMaxBytes);

    // The value as an XML property list.
    [[nodiscard]] static Result<std::string> toXML(const nlohmann::json& value);
    // Writes the value as an XML property list atomically: a crash leaves the old or the new file.
    static Result<void> write(const std::filesystem::path& path, const nlohmann::json& value);
};

}
