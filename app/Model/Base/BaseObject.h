#pragma once
// The base of every answer model and local record: it fills a model's fields by name from
// a JSON map (an answer of the API) or from a database row, through a table of the fields
// that each model class declares itself. It is also the model of answers whose body no
// caller needs: it carries the answer code only.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zun {

struct FieldSpec;
// The fields that one class declares, in declaration order, and the same fields in the
// order of their keys, so that a map (whose keys are sorted) is matched in one pass.
struct FieldTable {
    std::span<const FieldSpec> fields;
    std::span<const std::uint8_t> byKey;
};

// A row of a local table: column name to the text it holds.
using DatabaseRow = std::map<std::string, std::string>;

class BaseObject {
public:
    BaseObject() = default;
    virtual ~BaseObject() = default;
    BaseObject(const BaseObject&) = default;
    BaseObject& operator=(const BaseObject&) = default;

    // Fills the fields from a JSON map, then runs the class's own step (nested models,
    // lists of items, media addresses). A value that is no JSON object (null for "no map")
    // fills nothing, but the own step still runs, as a model made from no map expects.
    void initWithDictionary(const nlohmann::json& dictionary);
    // The same for a row read from a local table. Every column is text, so numbers are
    // read by the number rule; a json object built from the row works just as well.
    void initWithDictionary(const DatabaseRow& row);

    // The mapping alone, for the fields of the object's own class.
    void objectFromDictionary(const nlohmann::json& dictionary);
    // Names of the fields that the object's own class declares, in declaration order.
    [[nodiscard]] std::vector<std::string> objPropertyList() const;
    // The model as text for console diagnostics; secrets are never written out.
    [[nodiscard]] std::string description() const;
    [[nodiscard]] virtual std::string_view className() const;

    // A model of the named class made from the map; none when no model class has that name.
    [[nodiscard]] static std::shared_ptr<BaseObject> objectWithClassName(
        std::string_view className, const nlohmann::json& dictionary);
    // A model of a known class made from the map.
    template<typename T> [[nodiscard]] static std::shared_ptr<T> withDictionary(const nlohmann::json& dictionary)
    {
        auto object = std::make_shared<T>();
        object->initWithDictionary(dictionary);
        return object;
    }
    template<typename T> [[nodiscard]] static std::shared_ptr<T> withRow(const DatabaseRow& row)
    {
        auto object = std::make_shared<T>();
        object->initWithDictionary(row);
        return object;
    }

    // The answer code; 1 is success. Envelope classes declare it again in their field
    // table, which is what makes the mapping fill it for them.
    std::uint32_t code = 0;

    // Writes the description of one model into out (used for nested models as well).
    void appendDescription(std::string& out) const;

protected:
    [[nodiscard]] virtual FieldTable ownFields() const;
    // The class's own step after the mapping; the base has none.
    virtual void completeFromDictionary(const nlohmann::json& dictionary);
};

}
