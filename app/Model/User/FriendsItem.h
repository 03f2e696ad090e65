/*
 * Declares a user as listed among follows, fans, recommendations and search results, filled
 * through the field table and completed by prefixing userface.
 */
#pragma once
// A user in the follows and fans lists, the recommendations and the user search.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class FriendsItem : public BaseObject {
public:
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> username;
    std::uint32_t rela = 0;
    std::optional<std::string> image_id;
    // After completion holds what prefixAddress made of the read value and the media base address.
    std::optional<std::string> userface;
    std::optional<std::string> sex;
    std::optional<std::string> signature;
    std::optional<std::string> qq;
    // Text here, while UserBody keeps fans_count as an unsigned number.
    std::optional<std::string> fans_count;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
