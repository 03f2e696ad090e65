#pragma once
// A chat partner, with the offline messages of a login answer; kept in a local table.

#include "Model/Base/BaseObject.h"
#include "Model/Message/MessageItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class MessageObject : public BaseObject {
public:
    MessageObject() = default;
    // A partner made for a message just received or sent; the texts are taken as they are.
    MessageObject(std::string uid, std::string nickName, std::string userface);

    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> userface;
    std::int32_t unReadMsgCount = 0;
    std::optional<std::string> time;
    std::optional<std::vector<std::shared_ptr<MessageItem>>> msg;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
