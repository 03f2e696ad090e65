#pragma once
// One comment line under a dynamic.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class DynamicCommentItem : public BaseObject {
public:
    DynamicCommentItem() = default;
    // A comment just sent, so that it shows at once; it has no id yet.
    DynamicCommentItem(std::string content, std::string nickName, std::string createDate, std::string uid,
        std::string touid, std::string tonickname);

    std::optional<std::string> ID;
    std::optional<std::string> uid;
    std::optional<std::string> content;
    std::optional<std::string> create_date;
    std::optional<std::string> nickname;
    std::optional<std::string> to_uid;
    std::optional<std::string> to_nickname;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
};

}
