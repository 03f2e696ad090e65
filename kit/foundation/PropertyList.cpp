#include "kit/foundation/PropertyList.h"

#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <plist/plist.h>

namespace kit {

namespace {

constexpr const char* kDomain = "plist";
// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Reads a big-endian unsigned number of `size` bytes (1 to 8) at `at`.
std::uint64_t bigEndian(std::string_view data, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// Whether every string object of a binary property list is free of NUL characters. The
// property-list library stops the whole process on such a string (its C length and stored
// length differ) when its value is read, so a list holding one is refused before it is
// parsed. Anything malformed is left for the library to refuse.
bool binaryStringsAreClean(std::string_view data)
{
    constexpr std::size_t kTrailer = 32;
    if (data.size() < 8 + kTrailer || data.substr(0, 6) != "bplist")
        return true;
    std::size_t end = data.size() - kTrailer;
    std::size_t offsetSize = static_cast<unsigned char>(data[end + 6]);
    std::uint64_t count = bigEndian(data, end + 8, 8);
    std::uint64_t table = bigEndian(data, end + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || count > end || table > end || (end - table) / offsetSize < count)
        return true;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t at = bigEndian(data, static_cast<std::size_t>(table + i * offsetSize), offsetSize);
        if (at >= end)
            continue;
        auto marker = static_cast<unsigned char>(data[at]);
        unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6)
            continue;
        std::uint64_t length = marker & 0xF;
        std::uint64_t from = at + 1;
        if (length == 0xF) {
            // The length follows as an integer object of 1, 2, 4 or 8 bytes.
            if (from >= end || static_cast<unsigned char>(data[from]) >> 4 != 0x1)
                continue;
            std::size_t size = std::size_t { 1 } << (static_cast<unsigned char>(data[from]) & 0xF);
            if (size > 8 || from + 1 + size > end)
                continue;
            length = bigEndian(data, static_cast<std::size_t>(from + 1), size);
            from += 1 + size;
        }
        std::uint64_t unit = kind == 0x5 ? 1 : 2;
        if (length > (end - std::min<std::uint64_t>(from, end)) / unit)
            continue;
        std::string_view bytes = data.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length * unit));
        for (std::size_t c = 0; c < bytes.size(); c += unit) {
            if (bytes[c] == '\0' && (unit == 1 || bytes[c + 1] == '\0'))
                return false;
        }
    }
    return true;
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

nlohmann::json toJson(plist_t node, int depth)
{
    if (depth > 512)
        return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // libplist keeps negative integers as their two's complement, so the bits read
        // back as a signed value give them their sign again.
        return static_cast<std::int64_t>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        // Read with its stored length: the copying reader aborts on a length mismatch.
        std::uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        // A list from disk may hold any bytes; what is handed on is always UTF-8 text, as
        // JSON and every use of a text expect. A text ends at a NUL byte, as it is written
        // and as keys are read, so that what is read is saved and read again unchanged.
        if (!value)
            return std::string();
        std::string_view text(value, static_cast<std::size_t>(length));
        return repairedUtf8(text.substr(0, text.find('\0')));
    }
    case PLIST_KEY: {
        char* value = nullptr;
        plist_get_key_val(node, &value);
        std::string text = repairedUtf8(value ? value : "");
        std::free(value);
        return text;
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        return kSecondsFrom1970To2001 + seconds + micros / 1e6;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::string encoded = Digest::base64Encode(std::string_view(bytes ? bytes : "", bytes ? length : 0));
        std::free(bytes);
        return encoded;
    }
    case PLIST_ARRAY: {
        nlohmann::json list = nlohmann::json::array();
        std::uint32_t size = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < size; ++i)
            list.push_back(toJson(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        nlohmann::json map = nlohmann::json::object();
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (iter) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key || !value) {
                std::free(key);
                break;
            }
            map[repairedUtf8(key)] = toJson(value, depth + 1);
            std::free(key);
        }
        std::free(iter);
        return map;
    }
    default:
        return nullptr;
    }
}

plist_t fromJson(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : value.items())
            plist_dict_set_item(dict, key.c_str(), fromJson(item));
        return dict;
    }
    case nlohmann::json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& item : value)
            plist_array_append_item(array, fromJson(item));
        return array;
    }
    case nlohmann::json::value_t::string:
        return plist_new_string(value.get_ref<const std::string&>().c_str());
    case nlohmann::json::value_t::boolean:
        return plist_new_bool(value.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
        return plist_new_uint(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
        return plist_new_uint(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return plist_new_real(value.get<double>());
    default:
        return plist_new_string("");
    }
}

}

Result<nlohmann::json> PropertyList::parse(std::string_view data)
{
    if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max())
        return fail(kDomain, 1, "empty or oversized property list");
    if (!binaryStringsAreClean(data))
        return fail(kDomain, 6, "a text of the property list holds a NUL character");
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    if (!root)
        return fail(kDomain, 2, "not a property list");
    PlistPtr owner(root);
    return toJson(root, 0);
}

Result<nlohmann::json> PropertyList::read(const std::filesystem::path& path)
{
    auto data = readFile(path);
    if (!data)
        return fail(kDomain, 3, "cannot read " + path.string());
    return parse(*data);
}

Result<std::string> PropertyList::toXML(const nlohmann::json& value)
{
    PlistPtr root(fromJson(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    if (!xml)
        return fail(kDomain, 4, "cannot write the property list");
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

Result<void> PropertyList::write(const std::filesystem::path& path, const nlohmann::json& value)
{
    auto xml = toXML(value);
    if (!xml)
        return std::unexpected(xml.error());
    if (!writeFileAtomically(path, *xml))
        return fail(kDomain, 5, "cannot write " + path.string());
    return {};
}

}
