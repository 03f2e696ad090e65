#pragma once
// The answer of the game detail request; its body is always there.

#include "Model/Base/BaseObject.h"
#include "Model/Game/GameDetailBody.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class GameDetailObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::shared_ptr<GameDetailBody> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
