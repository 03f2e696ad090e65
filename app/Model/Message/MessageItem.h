#pragma once
// One chat message, received, sent or stored in the message table.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class MessageItem : public BaseObject {
public:
    std::optional<std::string> uid;
    std::optional<std::string> message;
    std::optional<std::string> path;
    std::int32_t type = 0;
    std::optional<std::string> time;
    std::int32_t messagefrom = 0;
    std::int32_t status = 0;
    std::int32_t duration = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<std::string> url;
    std::optional<std::string> ext;
    std::int32_t isRead = 0;
    // Set when "type" named a kind of message that this client does not know (a word such
    // as "video", a list, a map): type then reads 0 by the number rule, and the message is
    // to be dropped rather than shown as an empty text. Not a field: no row holds it.
    bool unknownKind = false;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
