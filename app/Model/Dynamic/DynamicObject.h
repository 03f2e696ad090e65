#pragma once
// The answer of the dynamics requests.

#include "Model/Base/Answer.h"
#include "Model/Dynamic/DynamicItem.h"

namespace zun {

class DynamicObject final : public ListAnswer<"DynamicObject", DynamicItem> {
protected:
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
