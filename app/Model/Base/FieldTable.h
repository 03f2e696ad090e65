#pragma once
// The field tables of the answer models: one entry per field that a class declares, with
// its name, its JSON key, how a JSON value is stored into it and how it is described.
// Included by the models' sources only, because it brings in the full JSON header.

#include "Model/Base/BaseObject.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zun {

using FieldAssign = void (*)(BaseObject& object, const nlohmann::json& value);
// Appends the field's value and returns true, or returns false when the field is none.
using FieldDescribe = bool (*)(const BaseObject& object, std::string& out);

struct FieldSpec {
    std::string_view name;
    std::string_view key;
    // None for nested models and lists of models, which the class's own step builds.
    FieldAssign assign = nullptr;
    FieldDescribe describe = nullptr;
    // A secret (a password, a token) is never written into a description.
    bool secret = false;
};

// The number rule, which is the kit's lenient reader (kit/foundation/JsonNumber.h): a JSON
// number by value (a fraction dropped for whole numbers), a JSON text by the decimal number
// at its start; anything else gives 0. A negative value read as unsigned wraps around.
[[nodiscard]] std::int32_t integerValue(const nlohmann::json& value);
[[nodiscard]] std::uint32_t unsignedValue(const nlohmann::json& value);
[[nodiscard]] double realValue(const nlohmann::json& value);
// A JSON text as it is, a number as its decimal text; none for other kinds.
[[nodiscard]] std::optional<std::string> textValue(const nlohmann::json& value);

void storeValue(std::optional<std::string>& field, const nlohmann::json& value);
void storeValue(std::int32_t& field, const nlohmann::json& value);
void storeValue(std::int64_t& field, const nlohmann::json& value);
void storeValue(std::uint32_t& field, const nlohmann::json& value);
void storeValue(double& field, const nlohmann::json& value);
void storeValue(float& field, const nlohmann::json& value);
void storeValue(std::optional<std::vector<std::string>>& field, const nlohmann::json& value);

bool describeValue(const std::optional<std::string>& field, std::string& out);
bool describeValue(std::int32_t field, std::string& out);
bool describeValue(std::int64_t field, std::string& out);
bool describeValue(std::uint32_t field, std::string& out);
bool describeValue(double field, std::string& out);
bool describeValue(float field, std::string& out);
bool describeValue(const std::optional<std::vector<std::string>>& field, std::string& out);
bool describeValue(const BaseObject* model, std::string& out);

template<typename T> bool describeValue(const std::shared_ptr<T>& model, std::string& out)
{
    return describeValue(static_cast<const BaseObject*>(model.get()), out);
}

template<typename T> bool describeValue(const std::optional<std::vector<std::shared_ptr<T>>>& models, std::string& out)
{
    if (!models)
        return false;
    out += '(';
    bool first = true;
    for (const auto& model : *models) {
        if (!first)
            out += ", ";
        first = false;
        if (!describeValue(static_cast<const BaseObject*>(model.get()), out))
            out += "<none>";
    }
    out += ')';
    return true;
}

namespace detail {

template<typename M> struct MemberTraits;
template<typename C, typename T> struct MemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};

template<typename T> inline constexpr bool kIsModel = false;
template<typename T> inline constexpr bool kIsModel<std::shared_ptr<T>> = true;
template<typename T> inline constexpr bool kIsModel<std::optional<std::vector<std::shared_ptr<T>>>> = true;

template<auto Member> void assignField(BaseObject& object, const nlohmann::json& value)
{
    using Traits = MemberTraits<decltype(Member)>;
    storeValue(static_cast<typename Traits::Class&>(object).*Member, value);
}

template<auto Member> bool describeField(const BaseObject& object, std::string& out)
{
    using Traits = MemberTraits<decltype(Member)>;
    return describeValue(static_cast<const typename Traits::Class&>(object).*Member, out);
}

}

// The entry of one field; the field "ID" reads the key "id".
template<auto Member> constexpr FieldSpec field(std::string_view name, bool secret = false)
{
    using Type = typename detail::MemberTraits<decltype(Member)>::Type;
    FieldAssign assign = nullptr;
    if constexpr (!detail::kIsModel<Type>)
        assign = &detail::assignField<Member>;
    return FieldSpec { name, name == "ID" ? std::string_view("id") : name, assign, &detail::describeField<Member>,
        secret };
}

// An entry whose value is stored by a rule of the class's own.
template<auto Member> constexpr FieldSpec fieldWithRule(std::string_view name, FieldAssign assign)
{
    return FieldSpec { name, name, assign, &detail::describeField<Member> };
}

// The positions of the fields in the order of their keys, for FieldTable::byKey.
template<std::size_t N> constexpr std::array<std::uint8_t, N> keyOrder(const FieldSpec (&fields)[N])
{
    static_assert(N < 256);
    std::array<std::uint8_t, N> order {};
    for (std::size_t i = 0; i < N; ++i)
        order[i] = static_cast<std::uint8_t>(i);
    std::ranges::sort(order, [&](std::uint8_t a, std::uint8_t b) { return fields[a].key < fields[b].key; });
    return order;
}

#define ZUN_FIELD(Class, name) ::zun::field<&Class::name>(#name)
#define ZUN_SECRET_FIELD(Class, name) ::zun::field<&Class::name>(#name, true)

// Helpers of the classes' own steps.

// The map's value under the key, or none when the map is no object or has no such key.
[[nodiscard]] const nlohmann::json* memberOf(const nlohmann::json& dictionary, std::string_view key);

// A list of models built from a JSON list, one per element in order; none for any other
// kind (and for no value at all).
template<typename T> [[nodiscard]] std::optional<std::vector<std::shared_ptr<T>>> modelList(const nlohmann::json* value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::shared_ptr<T>> models;
    models.reserve(value->size());
    for (const auto& element : *value)
        models.push_back(BaseObject::withDictionary<T>(element));
    return models;
}

// A nested model built from a JSON object; none for any other kind.
template<typename T> [[nodiscard]] std::shared_ptr<T> nestedModel(const nlohmann::json* value)
{
    if (!value || !value->is_object())
        return nullptr;
    return BaseObject::withDictionary<T>(*value);
}

// A nested model built from whatever the value is: a model with no field set when it is
// no object or absent.
template<typename T> [[nodiscard]] std::shared_ptr<T> nestedModelAlways(const nlohmann::json* value)
{
    static const nlohmann::json kNone;
    return BaseObject::withDictionary<T>(value ? *value : kNone);
}

// Puts the base address in front of the field when it is set (the empty text included).
void prefixAddress(std::optional<std::string>& field, std::string_view base);

// The media base addresses of the settings, read again only after the settings changed
// (kit::Settings::generation), not once for every model or field.
[[nodiscard]] const std::string& mediaBaseURL();
[[nodiscard]] const std::string& chatMediaBaseURL();

}
