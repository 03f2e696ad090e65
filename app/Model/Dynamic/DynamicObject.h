#pragma once
// The answer of the dynamics requests.

#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class DynamicObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::optional<std::vector<std::shared_ptr<DynamicItem>>> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
