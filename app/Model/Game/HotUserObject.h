#pragma once
// The answer of the user ranking requests.

#include "Model/Base/BaseObject.h"
#include "Model/Game/HotUserItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class HotUserObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::optional<std::vector<std::shared_ptr<HotUserItem>>> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
