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

    // Not an answer field: the height the comment's line was measured at, and the height
    // of the screen it was measured within. The view that measures lines keeps it here so
    // that a long thread is measured once, not at every row height and layout. The texts
    // above are set once, when the comment is read or made; whoever changes them clears it.
    struct MeasuredLine {
        double within = 0;
        double height = 0;
    };
    mutable std::optional<MeasuredLine> measuredLine;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
};

}
