/*
 * The signed-in account. LoginBody.cpp maps its fields, runs uid through the user id rule and maps
 * "message" into partners. LoginAnswerReader fills the partners' message lists while the answer is
 * read.
 */
#pragma once
// The account that has just logged in, with the chat messages that arrived while it was offline.

#include "Model/Base/BaseObject.h"
#include "Model/Message/MessageObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class LoginBody : public BaseObject {
public:
    // Unset when the answer's uid breaks the userIdOf rule; otherwise decimal digits with no
    // leading zeros.
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> username;
    // Listed as a secret field in the field table, unlike the other texts.
    std::optional<std::string> password;
    std::optional<std::string> sex;
    std::optional<std::string> signature;
    std::optional<std::string> image_id;
    std::optional<std::string> status;
    std::optional<std::string> userface;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> qq;
    // Each partner's msg holds the offline messages mapped for it.
    std::optional<std::vector<std::shared_ptr<MessageObject>>> message;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
