#include "Model/Dynamic/DynamicObject.h"

#include "Model/Base/AnswerSteps.h"

#include <nlohmann/json.hpp>

namespace zun {

template class ListAnswer<DynamicObject::kName, DynamicItem>;

void DynamicObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    const auto* value = memberOf(dictionary, "body");
    // A single dynamic arrives as one object rather than a list of one.
    if (value && value->is_object())
        body = std::vector { BaseObject::withDictionary<DynamicItem>(*value) };
    else
        body = modelList<DynamicItem>(value);
}

}
