#pragma once
// The answer of the login requests; its body is always there.

#include "Model/Base/BaseObject.h"
#include "Model/Login/LoginBody.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class LoginObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::shared_ptr<LoginBody> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
