#pragma once
// Reads the sign-in's answer into its LoginObject while the answer is parsed, for an
// answer of any size up to the hand-over bound: each offline message (an element of a
// partner's "msg" list in the body's "message" list) becomes its MessageItem as soon as its
// last event has come, and its parsed value is dropped, so that only the models are held
// at the end and never the whole parsed answer beside them. Every other part of the answer
// is kept as parsed JSON and mapped at the end, by the same field tables as any answer:
// the models are those that mapping the whole parsed answer gives.

#include "kit/net/JsonAnswerReader.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class LoginObject;
class MessageItem;

class LoginAnswerReader final : public kit::JsonAnswerReader {
public:
    // The answer made of what was read, once the reading has succeeded: an answer made
    // from no map (code 0) when the body was blank. Takes the models out of the reader.
    [[nodiscard]] std::shared_ptr<LoginObject> answer();
    // How many offline messages have been read so far (for the log of a quit).
    [[nodiscard]] std::size_t messagesRead() const { return m_messagesRead; }

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t value, const string_t& text) override;
    bool string(string_t& value) override;
    bool start_object(std::size_t elements) override;
    bool key(string_t& value) override;
    bool end_object() override;
    bool start_array(std::size_t elements) override;
    bool end_array() override;

private:
    // One open object or list on the way from the top, and for an object the key that its
    // next value goes under.
    struct Level {
        nlohmann::json* value = nullptr;
        std::string key;
    };
    // A value being built from events: its top and its open levels.
    struct Tree {
        nlohmann::json top;
        std::vector<Level> levels;
        // Puts a finished value where the parse stands (as the top, at the end of the open
        // list, or under the open object's key) and says where it went.
        nlohmann::json* place(nlohmann::json&& value);
    };

    bool scalar(nlohmann::json&& value);
    bool open(nlohmann::json&& container);
    bool close();
    // Whether the open levels of the answer are body.message[i].msg, a list whose elements
    // are offline messages; and that i.
    [[nodiscard]] bool atMessageList() const;
    [[nodiscard]] std::size_t partnerIndex() const;
    // Maps an offline message whose events have all come; its parsed value goes with it.
    void takeMessage(const nlohmann::json& message);

    Tree m_answer;
    // The offline message being built, while inside one.
    Tree m_message;
    bool m_inMessage = false;
    // The mapped messages of each partner, by the partner's place in the body's list; none
    // for a partner whose "msg" is no list.
    std::vector<std::optional<std::vector<std::shared_ptr<MessageItem>>>> m_messages;
    std::size_t m_messagesRead = 0;
};

}
