// The answer envelopes made from the two templates: each named class must map, list and
// describe code, message and body as its hand-written class did, with its own body rule.

#include "Model/Base/BaseObject.h"
#include "Model/Base/ModelRegistry.h"
#include "support/Fixture.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

using nlohmann::json;
using namespace zun;

namespace {

class AnswerTest : public zun::test::Fixture { };

// How a class turns the body of an answer into its field: which kinds of body give a
// model (or a list) and which leave it none.
enum class Body { List, ListOrOne, Object, Always };

struct Envelope {
    std::string_view name;
    Body body;
};

constexpr Envelope kEnvelopes[] = {
    { "AddressFriendsObject", Body::List },
    { "AdvObject", Body::List },
    { "CollectionObject", Body::List },
    { "DynamicObject", Body::ListOrOne },
    { "FriendsObject", Body::List },
    { "GameDetailObject", Body::Always },
    { "HotGameObject", Body::List },
    { "HotUserObject", Body::List },
    { "LoginObject", Body::Always },
    { "NearbyUserObject", Body::List },
    { "SelectedVideoObject", Body::List },
    { "UserInfoObject", Body::Object },
    { "VideoCommentObject", Body::List },
    { "VideoDetailObject", Body::Object },
    { "VideoObject", Body::List },
};

// The description's text of the body, which tells a list "(...)" from a model "{...}".
std::string bodyText(const BaseObject& object)
{
    auto text = object.description();
    auto at = text.find("body = ");
    return at == std::string::npos ? std::string() : text.substr(at + 7, 1);
}

TEST_F(AnswerTest, EveryEnvelopeMapsCodeMessageAndBodyByItsOwnRule)
{
    for (const auto& envelope : kEnvelopes) {
        SCOPED_TRACE(std::string(envelope.name));
        auto made = BaseObject::objectWithClassName(envelope.name, json::object());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->className(), envelope.name);
        EXPECT_EQ(made->objPropertyList(), (std::vector<std::string> { "code", "message", "body" }));

        // A full answer whose body suits the class: code, message and body in that order.
        json body = envelope.body == Body::List || envelope.body == Body::ListOrOne ? json::array() : json::object();
        auto full = BaseObject::objectWithClassName(
            envelope.name, json { { "code", "1" }, { "message", "成功" }, { "body", body } });
        EXPECT_EQ(full->code, 1u);
        auto text = full->description();
        EXPECT_EQ(text.rfind("{code = 1; message = \"成功\"; body = ", 0), 0u) << text;

        // The body's kinds: a list, one object, a text, and none at all.
        const std::string list = "(", model = "{", none;
        struct Kind {
            json answer;
            std::string expected;
        };
        const bool isList = envelope.body == Body::List || envelope.body == Body::ListOrOne;
        const Kind kinds[] = {
            { json { { "body", json::array({ json::object() }) } },
                isList ? list : (envelope.body == Body::Always ? model : none) },
            { json { { "body", json::object() } }, envelope.body == Body::ListOrOne ? list : (isList ? none : model) },
            { json { { "body", "text" } }, envelope.body == Body::Always ? model : none },
            { json::object(), envelope.body == Body::Always ? model : none },
        };
        for (const auto& kind : kinds) {
            auto object = BaseObject::objectWithClassName(envelope.name, kind.answer);
            EXPECT_EQ(bodyText(*object), kind.expected) << kind.answer.dump();
        }
    }
}

TEST_F(AnswerTest, EveryEnvelopeOfTheRegistryIsCoveredHere)
{
    const std::vector<std::string> envelopeFields { "code", "message", "body" };
    std::vector<std::string_view> found;
    for (auto name : ModelRegistry::classNames()) {
        if (ModelRegistry::makeObject(name)->objPropertyList() == envelopeFields)
            found.push_back(name);
    }
    std::vector<std::string_view> listed;
    for (const auto& envelope : kEnvelopes)
        listed.push_back(envelope.name);
    EXPECT_EQ(found, listed);
}

}
