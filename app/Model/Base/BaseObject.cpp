#include "Model/Base/BaseObject.h"

#include "Model/Base/FieldTable.h"
#include "Model/Base/ModelRegistry.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/Settings.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The media base addresses as this thread last read them. A page of stored messages
// builds a model per row, and a settings read per model (a lock, an environment
// search, a map search) cost as much as the mapping itself; the settings change
// only through Settings::set and reload, which change the generation.
struct MediaBases {
    std::uint64_t generation = 0;
    std::string media;
    std::string chatMedia;
};
thread_local MediaBases t_mediaBases;

const MediaBases& mediaBases()
{
    auto generation = kit::Settings::generation();
    if (t_mediaBases.generation != generation) {
        t_mediaBases.media = kit::Settings::string("mediaBaseURL");
        t_mediaBases.chatMedia = kit::Settings::string("chatMediaBaseURL");
        t_mediaBases.generation = generation;
    }
    return t_mediaBases;
}

// The order of two keys; most keys of a model differ in their first letter, which
// is compared here before the library's comparison is called.
int compareKeys(std::string_view a, std::string_view b)
{
    if (!a.empty() && !b.empty() && a.front() != b.front())
        return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front()) ? -1 : 1;
    return a.compare(b);
}

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

template<typename T> void appendNumber(std::string& out, T value)
{
    std::array<char, 32> buffer {};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error == std::errc())
        out.append(buffer.data(), end);
}

}

std::int32_t integerValue(const nlohmann::json& value)
{
    // Whole numbers saturate at the 32-bit bounds, as the server's ids and counts never
    // come near them and a wrapped value would be misleading.
    return kit::jsonInt32(value);
}

std::uint32_t unsignedValue(const nlohmann::json& value)
{
    return kit::jsonUInt32(value);
}

double realValue(const nlohmann::json& value)
{
    return kit::jsonDouble(value);
}

std::optional<std::string> textValue(const nlohmann::json& value)
{
    std::string text;
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::number_integer:
        appendNumber(text, value.get<std::int64_t>());
        return text;
    case nlohmann::json::value_t::number_unsigned:
        appendNumber(text, value.get<std::uint64_t>());
        return text;
    case nlohmann::json::value_t::number_float:
        appendNumber(text, value.get<double>());
        return text;
    case nlohmann::json::value_t::boolean:
        return std::string(value.get<bool>() ? "1" : "0");
    case nlohmann::json::value_t::null:
        return std::string();
    default:
        return std::nullopt;
    }
}

void storeValue(std::optional<std::string>& field, const nlohmann::json& value)
{
    if (value.is_string()) {
        // The common case, assigned in place so that the text's storage is reused.
        field = value.get_ref<const std::string&>();
        return;
    }
    // An object or a list cannot be a text; the field keeps what it had.
    if (auto text = textValue(value))
        field = std::move(*text);
}

// An object or a list is no number either; number fields keep what they had, as texts do.
void storeValue(std::int32_t& field, const nlohmann::json& value)
{
    if (!value.is_structured())
        field = integerValue(value);
}

// Sizes of local files: the whole 64-bit range, saturated beyond it.
void storeValue(std::int64_t& field, const nlohmann::json& value)
{
    if (!value.is_structured())
        field = kit::jsonInteger(value);
}

void storeValue(std::uint32_t& field, const nlohmann::json& value)
{
    if (!value.is_structured())
        field = unsignedValue(value);
}

void storeValue(double& field, const nlohmann::json& value)
{
    if (!value.is_structured())
        field = realValue(value);
}

void storeValue(float& field, const nlohmann::json& value)
{
    if (!value.is_structured())
        field = static_cast<float>(realValue(value));
}

void storeValue(std::optional<std::vector<std::string>>& field, const nlohmann::json& value)
{
    // Only a JSON list can be a list of texts; anything else leaves the field as it was.
    if (!value.is_array())
        return;
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value)
        texts.push_back(textValue(element).value_or(element.dump()));
    field = std::move(texts);
}

bool describeValue(const std::optional<std::string>& field, std::string& out)
{
    if (!field)
        return false;
    appendQuoted(out, *field);
    return true;
}

bool describeValue(std::int32_t field, std::string& out)
{
    appendNumber(out, field);
    return true;
}

bool describeValue(std::int64_t field, std::string& out)
{
    appendNumber(out, field);
    return true;
}

bool describeValue(std::uint32_t field, std::string& out)
{
    appendNumber(out, field);
    return true;
}

bool describeValue(double field, std::string& out)
{
    appendNumber(out, field);
    return true;
}

bool describeValue(float field, std::string& out)
{
    appendNumber(out, field);
    return true;
}

bool describeValue(const std::optional<std::vector<std::string>>& field, std::string& out)
{
    if (!field)
        return false;
    out += '(';
    for (std::size_t i = 0; i < field->size(); ++i) {
        if (i)
            out += ", ";
        appendQuoted(out, (*field)[i]);
    }
    out += ')';
    return true;
}

bool describeValue(const BaseObject* model, std::string& out)
{
    if (!model)
        return false;
    model->appendDescription(out);
    return true;
}

const nlohmann::json* memberOf(const nlohmann::json& dictionary, std::string_view key)
{
    if (!dictionary.is_object())
        return nullptr;
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

void prefixAddress(std::optional<std::string>& field, std::string_view base)
{
    if (field)
        field->insert(0, base);
}

const std::string& mediaBaseURL()
{
    return mediaBases().media;
}
const std::string& chatMediaBaseURL()
{
    return mediaBases().chatMedia;
}

FieldTable BaseObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = { ZUN_FIELD(BaseObject, code) };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

std::string_view BaseObject::className() const
{
    return "BaseObject";
}

void BaseObject::completeFromDictionary(const nlohmann::json&)
{
}

void BaseObject::initWithDictionary(const nlohmann::json& dictionary)
{
    objectFromDictionary(dictionary);
    completeFromDictionary(dictionary);
}

void BaseObject::initWithDictionary(const DatabaseRow& row)
{
    nlohmann::json dictionary = nlohmann::json::object();
    for (const auto& [column, value] : row)
        dictionary.emplace(column, value);
    initWithDictionary(dictionary);
}

void BaseObject::objectFromDictionary(const nlohmann::json& dictionary)
{
    if (!dictionary.is_object())
        return;
    static const nlohmann::json kEmptyText = "";
    // The map's keys are sorted, and so are the table's keys through byKey: one walk over
    // both matches them, which is much cheaper than a search for every field.
    const auto& entries = dictionary.get_ref<const nlohmann::json::object_t&>();
    auto entry = entries.begin();
    auto table = ownFields();
    for (auto index : table.byKey) {
        const auto& spec = table.fields[index];
        int order = 1;
        while (entry != entries.end() && (order = compareKeys(entry->first, spec.key)) < 0)
            ++entry;
        if (entry == entries.end())
            break;
        if (!spec.assign || order != 0)
            continue;
        const nlohmann::json& value = entry->second;
        // A JSON null, and the text that the server writes for one, read as the empty text.
        bool isNull = value.is_null() || (value.is_string() && value.get_ref<const std::string&>() == "<null>");
        spec.assign(*this, isNull ? kEmptyText : value);
    }
}

std::vector<std::string> BaseObject::objPropertyList() const
{
    std::vector<std::string> names;
    for (const auto& spec : ownFields().fields)
        names.emplace_back(spec.name);
    return names;
}

void BaseObject::appendDescription(std::string& out) const
{
    out += '{';
    bool first = true;
    for (const auto& spec : ownFields().fields) {
        std::string value;
        if (!spec.describe(*this, value))
            continue;
        if (!first)
            out += "; ";
        first = false;
        out += spec.name;
        out += " = ";
        out += spec.secret ? std::string_view("<hidden>") : std::string_view(value);
    }
    out += '}';
}

std::string BaseObject::description() const
{
    std::string out;
    appendDescription(out);
    return out;
}

std::shared_ptr<BaseObject> BaseObject::objectWithClassName(
    std::string_view className, const nlohmann::json& dictionary)
{
    auto object = ModelRegistry::makeObject(className);
    if (object)
        object->initWithDictionary(dictionary);
    return object;
}

}
