#include "kit/foundation/PropertyList.h"

#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"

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
    case PLIST_STRING:
    case PLIST_KEY: {
        char* value = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &value);
        else
            plist_get_key_val(node, &value);
        std::string text = value ? value : "";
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
            map[key] = toJson(value, depth + 1);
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
