/*
 * Declares the uploader held by VideoDetailBody's user member: text identity members, a signed
 * fans_count and an unsigned rela.
 */
#pragma once
// The uploader of a video as the video page shows it.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoAuthor : public BaseObject {
public:
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> userface;
    // Signed here, unlike the unsigned fans_count of UserBody.
    std::int32_t fans_count = 0;
    std::optional<std::string> signature;
    std::uint32_t rela = 0;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
