#pragma once
// A video that the user watched: an entry of the viewing history, kept in a local table.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class HistoryObject : public BaseObject {
public:
    std::optional<std::string> title;
    std::optional<std::string> nickname;
    std::optional<std::string> gamename;
    std::optional<std::string> vid;
    std::optional<std::string> imgurl;
    std::optional<std::string> videourl;
    std::optional<std::string> videodura;
    std::int32_t view_count = 0;
    std::int32_t good_count = 0;
    std::optional<std::string> lastTime;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
};

}
