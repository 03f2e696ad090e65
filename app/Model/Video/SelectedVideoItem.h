/*
 * Declares a featured class: its integer id, its name and its list of shared VideoItem models.
 */
#pragma once
// A class of featured videos on the games home.

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class SelectedVideoItem : public BaseObject {
public:
    std::int32_t class_id = 0;
    std::optional<std::string> class_name;
    // SelectedVideoObject drops every class whose list is left as an empty optional after
    // completion.
    std::optional<std::vector<std::shared_ptr<VideoItem>>> list;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
