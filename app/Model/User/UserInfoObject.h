#pragma once
// The answer of the profile request.

#include "Model/Base/BaseObject.h"
#include "Model/User/UserBody.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class UserInfoObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::shared_ptr<UserBody> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
