/*
 * Fields of one game as its detail page shows them, read by the field table in GameDetailBody.cpp;
 * only image_list is rebuilt after that, into full addresses.
 */
#pragma once
// A game as its page shows it.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class GameDetailBody : public BaseObject {
public:
    std::int32_t ID = 0;
    std::int32_t pid = 0;
    std::optional<std::string> title;
    std::optional<std::string> pinyin;
    std::optional<std::string> pkgname;
    std::int32_t downloadcount = 0;
    std::int64_t filesize = 0;
    std::optional<std::string> version;
    std::int32_t type = 0;
    std::int32_t is_public = 0;
    std::int32_t sort = 0;
    std::optional<std::string> about;
    std::optional<std::string> author;
    std::optional<std::string> image;
    // Unset when the answer had no list under "image_list"; otherwise one full address per
    // element, in the answer's order.
    std::optional<std::vector<std::string>> image_list;
    std::optional<std::string> lasttime;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
