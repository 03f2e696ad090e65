#pragma once
// The answer of the game list requests (hot, played, friends', ranking, search).

#include "Model/Base/BaseObject.h"
#include "Model/Game/GameItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class HotGameObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::optional<std::vector<std::shared_ptr<GameItem>>> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
