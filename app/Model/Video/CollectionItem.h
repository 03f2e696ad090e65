/*
 * Declares a collected video: text ids, title, game and addresses, an unsigned toid, signed flower
 * and pop counters, and a double length.
 */
#pragma once
// A video that the user collected.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class CollectionItem : public BaseObject {
public:
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> vid;
    // Unsigned here, while VideoDetailBody keeps toid as text.
    std::uint32_t toid = 0;
    std::optional<std::string> image_id;
    std::optional<std::string> title;
    std::optional<std::string> game;
    std::optional<std::string> url;
    std::optional<std::string> video_img;
    std::int32_t flower = 0;
    std::int32_t pop = 0;
    std::optional<std::string> ctime;
    // A double here, as in VideoItem, while VideoDetailBody keeps length as text.
    double length = 0;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
