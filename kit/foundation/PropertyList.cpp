#include "kit/foundation/PropertyList.h"

#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <vector>

namespace kit {

namespace {

constexpr const char* kPlistDomain = "plist";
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

// What a list may expand to once read: shared references in a binary list let a file of a
// hundred bytes name millions of values, and every reference is read as a copy. A saved
// list holds tens to hundreds of texts and the bundle's largest list about seven hundred
// values, so a few thousand is what any list of the app needs.
constexpr std::uint64_t kMaxValues = 4096;
constexpr std::uint64_t kMaxTextBytes = 1 << 20;
constexpr int kMaxDepth = 512;
// What a list may take as bytes before it is read at all: room for the values and texts
// above in XML, each text escaped.
constexpr std::uint64_t kMaxDataBytes = PropertyList::kMaxBytes;
// The elements an XML list may hold: a map's keys are elements of their own, and the
// "plist" element wraps the rest.
constexpr std::uint64_t kMaxXmlElements = 2 * kMaxValues + 1;
// The objects a binary list may declare: each value once and each key of a map once, which
// is all that a list within the bounds reaches; a writer puts nothing else in the table.
constexpr std::uint64_t kMaxBinaryObjects = 2 * kMaxValues + 1;
// The library reads each entity reference ("&amp;") of a text by moving the rest of that
// text forward, so a text of many references costs the square of its length: 2 MiB of
// "&amp;" held a reader for half a minute. The bytes those moves may take in all, which
// the markup shows before the library reads it; a list of a few hundred texts with the odd
// "&" in them takes a few kilobytes.
constexpr std::uint64_t kMaxEntityWork = 64 << 20;

// How much a value expands to: the values it holds, itself included, and the bytes of
// their texts (keys, strings, data as Base64), both stopping just past the limits.
struct Expansion {
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
    int height = 0;

    void add(const Expansion& part)
    {
        values = std::min(values + part.values, kMaxValues + 1);
        bytes = std::min(bytes + part.bytes, kMaxTextBytes + 1);
        height = std::max(height, part.height + 1);
    }
    [[nodiscard]] bool withinLimits() const
    {
        return values <= kMaxValues && bytes <= kMaxTextBytes && height <= kMaxDepth;
    }
};

Result<void> tooLarge()
{
    return fail(kPlistDomain, 7,
        "the property list expands past " + std::to_string(kMaxValues) + " values, " + std::to_string(kMaxTextBytes)
            + " bytes of text or " + std::to_string(kMaxDepth) + " levels");
}

// A binary property list read directly from its object table, without the library: the
// size of what it expands to is known, from the table alone, before a value is made, and
// every object is checked to lie within the file. Objects are found by the offsets of the
// table and may be referred to many times, so each is measured once.
class BinaryList {
public:
    explicit BinaryList(std::string_view data)
        : m_data(data)
    {
    }

    Result<nlohmann::json> read()
    {
        constexpr std::size_t kTrailer = 32;
        if (m_data.size() < 8 + kTrailer)
            return fail(kPlistDomain, 2, "not a property list");
        m_end = m_data.size() - kTrailer;
        m_offsetSize = static_cast<unsigned char>(m_data[m_end + 6]);
        m_refSize = static_cast<unsigned char>(m_data[m_end + 7]);
        m_count = bigEndian(m_data, m_end + 8, 8);
        std::uint64_t top = bigEndian(m_data, m_end + 16, 8);
        m_table = bigEndian(m_data, m_end + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 || top >= m_count
            || m_table < 8 || m_table > m_end || (m_end - m_table) / m_offsetSize < m_count)
            return fail(kPlistDomain, 2, "not a property list: its object table does not fit the file");
        // What is kept of each object while the list is measured is made for every object the
        // table declares, so a table that declares more than a list within the bounds holds
        // is refused before anything is made for it.
        if (m_count > kMaxBinaryObjects)
            return std::unexpected(tooLarge().error());
        m_measured.assign(static_cast<std::size_t>(m_count), {});
        m_state.assign(static_cast<std::size_t>(m_count), State::New);
        auto expansion = measure(top, 0);
        if (!expansion)
            return std::unexpected(expansion.error());
        if (!expansion->withinLimits())
            return std::unexpected(tooLarge().error());
        return make(top);
    }

private:
    enum class State : std::uint8_t { New, Measuring, Measured };

    // An object's marker, where its contents start, and its length (items of a list or a
    // map, bytes of data or ASCII text, UTF-16 units of a text).
    struct Object {
        unsigned kind = 0;
        unsigned info = 0;
        std::uint64_t from = 0;
        std::uint64_t length = 0;
    };

    Result<Object> object(std::uint64_t index) const
    {
        std::uint64_t at = bigEndian(m_data, static_cast<std::size_t>(m_table + index * m_offsetSize), m_offsetSize);
        if (at < 8 || at >= m_table)
            return fail(kPlistDomain, 2, "not a property list: an object lies outside the file");
        auto marker = static_cast<unsigned char>(m_data[at]);
        Object found { static_cast<unsigned>(marker >> 4), static_cast<unsigned>(marker & 0xF), at + 1, 0 };
        // Scalars are as long as their marker says; the others give their length in it, or
        // in an integer object after it when it is 15 or more.
        switch (found.kind) {
        case 0x0:
            // Null, false, true and fill.
            if (found.info != 0x0 && found.info != 0x8 && found.info != 0x9 && found.info != 0xF)
                return fail(kPlistDomain, 2, "not a property list: an object of an unknown kind");
            break;
        case 0x1:
        case 0x2:
            if (found.info > 4)
                return fail(kPlistDomain, 2, "not a property list: a number of an unknown size");
            found.length = std::uint64_t { 1 } << found.info;
            break;
        case 0x3:
            found.length = 8;
            break;
        case 0x8:
            found.length = found.info + 1;
            break;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xA:
        case 0xD:
            found.length = found.info;
            if (found.info == 0xF) {
                if (found.from >= m_table || static_cast<unsigned char>(m_data[found.from]) >> 4 != 0x1)
                    return fail(kPlistDomain, 2, "not a property list: a length that is not an integer");
                std::size_t size = std::size_t { 1 } << (static_cast<unsigned char>(m_data[found.from]) & 0xF);
                if (size > 8 || found.from + 1 + size > m_table)
                    return fail(kPlistDomain, 2, "not a property list: a length past the end");
                found.length = bigEndian(m_data, static_cast<std::size_t>(found.from + 1), size);
                found.from += 1 + size;
            }
            break;
        default:
            return fail(kPlistDomain, 2, "not a property list: an object of an unknown kind");
        }
        // What the contents take: references for lists (and twice for maps), two bytes a
        // UTF-16 unit, one byte otherwise.
        std::uint64_t unit = found.kind == 0xA ? m_refSize
            : found.kind == 0xD                ? 2 * m_refSize
            : found.kind == 0x6                ? 2
                                               : 1;
        if (found.from > m_table || found.length > (m_table - found.from) / unit)
            return fail(kPlistDomain, 2, "not a property list: an object runs past the end");
        return found;
    }

    std::uint64_t reference(const Object& container, std::uint64_t i) const
    {
        return bigEndian(m_data, static_cast<std::size_t>(container.from + i * m_refSize), m_refSize);
    }

    Result<Expansion> measure(std::uint64_t index, int depth)
    {
        // Deeper than the limit is refused at once, before the walk itself runs that deep.
        if (depth > kMaxDepth)
            return fail(
                kPlistDomain, 7, "the property list nests deeper than " + std::to_string(kMaxDepth) + " levels");
        if (index >= m_count)
            return fail(kPlistDomain, 2, "not a property list: a reference to no object");
        auto& state = m_state[static_cast<std::size_t>(index)];
        if (state == State::Measured)
            return m_measured[static_cast<std::size_t>(index)];
        if (state == State::Measuring)
            return fail(kPlistDomain, 2, "not a property list: an object holds itself");
        auto found = object(index);
        if (!found)
            return std::unexpected(found.error());
        state = State::Measuring;
        Expansion expansion { 1, 0, 0 };
        if (found->kind == 0x4)
            expansion.bytes = (found->length + 2) / 3 * 4;
        else if (found->kind == 0x5)
            expansion.bytes = found->length;
        else if (found->kind == 0x6)
            expansion.bytes = found->length * 3;
        if (found->kind == 0xA || found->kind == 0xD) {
            std::uint64_t references = found->kind == 0xD ? 2 * found->length : found->length;
            for (std::uint64_t i = 0; i < references && expansion.withinLimits(); ++i) {
                // A map's keys are texts, whose bytes count; they are no values of their own.
                auto part = measure(reference(*found, i), depth + 1);
                if (!part)
                    return part;
                if (found->kind == 0xD && i < found->length)
                    part->values = 0;
                expansion.add(*part);
            }
        }
        state = State::Measured;
        m_measured[static_cast<std::size_t>(index)] = expansion;
        return expansion;
    }

    // A text object: ASCII (any byte, repaired into UTF-8) or UTF-16 (an unpaired surrogate
    // reads as U+FFFD, as everywhere else). A NUL inside a text is refused, as the library
    // refused it.
    Result<std::string> text(const Object& found) const
    {
        auto bytes = m_data.substr(static_cast<std::size_t>(found.from),
            static_cast<std::size_t>(found.kind == 0x6 ? 2 * found.length : found.length));
        if (found.kind == 0x5) {
            if (bytes.find('\0') != std::string_view::npos)
                return fail(kPlistDomain, 6, "a text of the property list holds a NUL character");
            return repairedUtf8(bytes);
        }
        std::u16string units;
        units.reserve(static_cast<std::size_t>(found.length));
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            auto unit = static_cast<char16_t>(
                static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
            if (unit == 0)
                return fail(kPlistDomain, 6, "a text of the property list holds a NUL character");
            units.push_back(unit);
        }
        return fromUtf16(units);
    }

    // The value of an object that was measured, and so is known to be whole and within the
    // limits.
    Result<nlohmann::json> make(std::uint64_t index) const
    {
        auto found = object(index);
        if (!found)
            return std::unexpected(found.error());
        auto at = static_cast<std::size_t>(found->from);
        switch (found->kind) {
        case 0x0:
            if (found->info == 0x8 || found->info == 0x9)
                return nlohmann::json(found->info == 0x9);
            return nlohmann::json(nullptr);
        case 0x1: {
            // Integers of 1, 2 and 4 bytes are unsigned, of 8 bytes signed; of 16 bytes the low
            // 8 bytes are kept, as the library kept them.
            std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(found->length, 8));
            at += static_cast<std::size_t>(found->length) - size;
            return nlohmann::json(static_cast<std::int64_t>(bigEndian(m_data, at, size)));
        }
        case 0x2: {
            if (found->length == 4) {
                auto bits = static_cast<std::uint32_t>(bigEndian(m_data, at, 4));
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return nlohmann::json(static_cast<double>(value));
            }
            if (found->length != 8)
                return fail(kPlistDomain, 2, "not a property list: a real of an unknown size");
            std::uint64_t bits = bigEndian(m_data, at, 8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return nlohmann::json(value);
        }
        case 0x3: {
            std::uint64_t bits = bigEndian(m_data, at, 8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value))
                return fail(kPlistDomain, 2, "not a property list: a date that is not a number");
            return nlohmann::json(kSecondsFrom1970To2001 + value);
        }
        case 0x4:
            return nlohmann::json(Digest::base64Encode(m_data.substr(at, static_cast<std::size_t>(found->length))));
        case 0x5:
        case 0x6: {
            auto value = text(*found);
            if (!value)
                return std::unexpected(value.error());
            return nlohmann::json(std::move(*value));
        }
        case 0x8:
            // A reference of a keyed archive: nothing the app reads.
            return nlohmann::json(nullptr);
        case 0xA: {
            nlohmann::json list = nlohmann::json::array();
            for (std::uint64_t i = 0; i < found->length; ++i) {
                auto item = make(reference(*found, i));
                if (!item)
                    return item;
                list.push_back(std::move(*item));
            }
            return list;
        }
        default: {
            nlohmann::json map = nlohmann::json::object();
            for (std::uint64_t i = 0; i < found->length; ++i) {
                auto key = object(reference(*found, i));
                if (!key)
                    return std::unexpected(key.error());
                if (key->kind != 0x5 && key->kind != 0x6)
                    return fail(kPlistDomain, 2, "not a property list: a key that is not a text");
                auto name = text(*key);
                if (!name)
                    return std::unexpected(name.error());
                auto value = make(reference(*found, found->length + i));
                if (!value)
                    return value;
                map[*name] = std::move(*value);
            }
            return map;
        }
        }
    }

    std::string_view m_data;
    std::size_t m_end = 0;
    std::size_t m_offsetSize = 0;
    std::size_t m_refSize = 0;
    std::uint64_t m_count = 0;
    std::uint64_t m_table = 0;
    std::vector<Expansion> m_measured;
    std::vector<State> m_state;
};

bool startsElementName(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return std::isalpha(byte) || c == '_' || c == ':' || byte >= 0x80;
}

// Walks the markup of an XML list before the library reads it, since the library builds and
// frees its tree recursively: a list nested a few hundred thousand levels deep would
// exhaust the stack before any bound applied to the tree. Counts how deep the elements nest,
// skipping comments, declarations and CDATA as an XML reader does; and, whatever a reader
// skips, how many start tags the text holds at all, which bounds the nesting of any reading
// of it.
Result<void> checkXmlMarkup(std::string_view data)
{
    std::uint64_t anywhere = 0;
    for (std::size_t at = data.find('<'); at != std::string_view::npos; at = data.find('<', at + 1))
        if (at + 1 < data.size() && startsElementName(data[at + 1]) && ++anywhere > kMaxXmlElements)
            return tooLarge();
    int depth = 0;
    std::size_t at = 0;
    // Where the text after the last markup starts, and what reading the entity references of
    // the texts so far costs the library: each reference moves at most the whole text.
    std::size_t textFrom = 0;
    std::uint64_t entityWork = 0;
    auto skipPast = [&](std::string_view end) {
        auto found = data.find(end, at);
        at = found == std::string_view::npos ? data.size() + 1 : found + end.size();
    };
    while ((at = data.find('<', at)) != std::string_view::npos) {
        auto text = data.substr(textFrom, at - textFrom);
        auto references = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '&'));
        entityWork += references * text.size();
        if (entityWork > kMaxEntityWork)
            return fail(kPlistDomain, 7,
                "the property list holds more entity references than it may (" + std::to_string(references)
                    + " in a text of " + std::to_string(text.size()) + " bytes)");
        auto rest = data.substr(at);
        if (rest.starts_with("<!--")) {
            at += 4;
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            skipPast("?>");
        } else if (rest.starts_with("<!")) {
            // A document type with an internal subset may declare entities; no list of the
            // app has one.
            auto end = data.find('>', at);
            if (end != std::string_view::npos && data.substr(at, end - at).find('[') != std::string_view::npos)
                return fail(kPlistDomain, 2, "not a property list: a document type with declarations");
            skipPast(">");
        } else if (rest.starts_with("</")) {
            // End tags with nothing open never make room for deeper nesting later.
            depth = std::max(depth - 1, 0);
            skipPast(">");
        } else {
            // A start tag counts as one that closes itself only when nothing in it is quoted,
            // so that no reading of its attributes can hide a level from this count.
            auto end = data.find('>', at);
            if (end == std::string_view::npos)
                return fail(kPlistDomain, 2, "not a property list: a tag that does not end");
            auto tag = data.substr(at, end - at);
            bool closesItself = tag.ends_with('/') && tag.find_first_of("\"'") == std::string_view::npos;
            if (!closesItself && ++depth > kMaxDepth + 1)
                return tooLarge();
            at = end + 1;
        }
        if (at > data.size())
            return fail(kPlistDomain, 2, "not a property list: markup that does not end");
        textFrom = at;
    }
    return {};
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The value of a node of an XML list; `budget` counts down the values and bytes of text
// that may still be made, and a list past it is refused by the caller.
nlohmann::json toJson(plist_t node, int depth, Expansion& budget)
{
    budget.values += 1;
    budget.height = std::max(budget.height, depth);
    if (!budget.withinLimits())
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
        budget.bytes += text.size();
        return repairedUtf8(text.substr(0, text.find('\0')));
    }
    case PLIST_KEY: {
        char* value = nullptr;
        plist_get_key_val(node, &value);
        std::string text = repairedUtf8(value ? value : "");
        std::free(value);
        budget.bytes += text.size();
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
        budget.bytes += encoded.size();
        return encoded;
    }
    case PLIST_ARRAY: {
        nlohmann::json list = nlohmann::json::array();
        std::uint32_t size = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < size && budget.withinLimits(); ++i)
            list.push_back(toJson(plist_array_get_item(node, i), depth + 1, budget));
        return list;
    }
    case PLIST_DICT: {
        nlohmann::json map = nlohmann::json::object();
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (iter && budget.withinLimits()) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key || !value) {
                std::free(key);
                break;
            }
            budget.bytes += std::strlen(key);
            map[repairedUtf8(key)] = toJson(value, depth + 1, budget);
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
    if (data.empty() || data.size() > kMaxDataBytes)
        return fail(
            kPlistDomain, 1, "an empty property list or one larger than " + std::to_string(kMaxDataBytes) + " bytes");
    // Binary lists are read here, so that what they expand to is known before it is made;
    // the library reads the XML ones, which hold each value once, once their markup is known
    // to nest no deeper than the bound.
    if (data.substr(0, 8) == "bplist00")
        return BinaryList(data).read();
    if (auto markup = checkXmlMarkup(data); !markup)
        return std::unexpected(markup.error());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    if (!root)
        return fail(kPlistDomain, 2, "not a property list");
    PlistPtr owner(root);
    Expansion budget;
    auto value = toJson(root, 0, budget);
    if (!budget.withinLimits())
        return std::unexpected(tooLarge().error());
    return value;
}

Result<nlohmann::json> PropertyList::read(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    // A file larger than its caller's lists may be is not read; one that is no regular file
    // (a FIFO among the resources) is not waited on.
    auto data = readRegularFile(path, std::min<std::uint64_t>(maxBytes, kMaxDataBytes));
    if (!data)
        return fail(kPlistDomain, kUnreadable, "cannot read " + path.string());
    return parse(*data);
}

Result<std::string> PropertyList::toXML(const nlohmann::json& value)
{
    PlistPtr root(fromJson(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    if (!xml)
        return fail(kPlistDomain, 4, "cannot write the property list");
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
        return fail(kPlistDomain, 5, "cannot write " + path.string());
    return {};
}

}
