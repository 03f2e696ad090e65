#pragma once
// The field tables and the steps after the mapping of the answer envelopes. Included by
// the envelope classes' sources only, each of which instantiates its own envelope there,
// because it brings in the full JSON header.

#include "Model/Base/Answer.h"
#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

template<ModelName Name, typename Item> FieldTable ListAnswer<Name, Item>::ownFields() const
{
    // The code is declared again here, which is what makes the mapping fill it.
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(ListAnswer, message),
        ZUN_FIELD(ListAnswer, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

template<ModelName Name, typename Item>
void ListAnswer<Name, Item>::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<Item>(memberOf(dictionary, "body"));
}

template<ModelName Name, typename Body, BodyRule Rule> FieldTable BodyAnswer<Name, Body, Rule>::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(BodyAnswer, message),
        ZUN_FIELD(BodyAnswer, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

template<ModelName Name, typename Body, BodyRule Rule>
void BodyAnswer<Name, Body, Rule>::completeFromDictionary(const nlohmann::json& dictionary)
{
    if constexpr (Rule == BodyRule::Always)
        body = nestedModelAlways<Body>(memberOf(dictionary, "body"));
    else
        body = nestedModel<Body>(memberOf(dictionary, "body"));
}

}
