#pragma once
// The envelopes of the API's answers: an answer code, a message and a body that is either
// a list of item models (ListAnswer) or one body model (BodyAnswer). The answer classes
// that the app names are one-line subclasses that give their name here, once; their field
// table and their step after the mapping are written once, in AnswerSteps.h.

#include "Model/Base/BaseObject.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zun {

// A model class's name as a template argument, so that a template can answer className()
// for the subclass that names it.
template<std::size_t N> struct ModelName {
    // Implicit, so that a plain string literal can stand as the template argument.
    constexpr ModelName(const char (&text)[N]) { std::copy_n(text, N, chars); }
    [[nodiscard]] constexpr std::string_view view() const { return { chars, N - 1 }; }

    char chars[N] {};
};

// An answer whose body is a list of items. A body that is no JSON list leaves it none.
template<ModelName Name, typename Item> class ListAnswer : public BaseObject {
public:
    // The name again, so that the subclass's source can instantiate its envelope without
    // writing the name a second time.
    static constexpr ModelName kName = Name;
    static constexpr std::string_view kClassName = Name.view();

    std::optional<std::string> message;
    std::optional<std::vector<std::shared_ptr<Item>>> body;

    [[nodiscard]] std::string_view className() const override { return kClassName; }

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

// Whether a body model is made when the answer's body is no JSON object: the screens that
// read a login or a game detail take its body without looking, so theirs is always there.
enum class BodyRule { ObjectOnly, Always };

// An answer whose body is one model.
template<ModelName Name, typename Body, BodyRule Rule = BodyRule::ObjectOnly> class BodyAnswer : public BaseObject {
public:
    static constexpr ModelName kName = Name;
    static constexpr std::string_view kClassName = Name.view();

    std::optional<std::string> message;
    std::shared_ptr<Body> body;

    [[nodiscard]] std::string_view className() const override { return kClassName; }

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
