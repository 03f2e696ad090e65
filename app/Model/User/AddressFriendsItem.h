#pragma once
// A phone number of the address book as the server matched it.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class AddressFriendsItem : public BaseObject {
public:
    std::optional<std::string> phone;
    std::int32_t is_register = 0;
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> userface;
    std::int32_t rela = 0;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
};

}
