// The mapping of answers into models: keys, none and null, the number rule, the field
// tables of each class, descriptions and the class-name lookup.

#include "Model/Base/BaseObject.h"
#include "Model/Base/ModelRegistry.h"
#include "Model/Game/GameDetailBody.h"
#include "Model/Login/LoginBody.h"
#include "Model/Message/MessageItem.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Record/RecordObject.h"
#include "Model/User/NearbyUserItem.h"
#include "Model/User/UserBody.h"
#include "Model/Video/VideoCommentItem.h"
#include "Model/Video/VideoItem.h"
#include "Model/Video/VideoObject.h"
#include "kit/foundation/Settings.h"
#include "support/Fixture.h"

#include <cmath>
#include <nlohmann/json.hpp>

using nlohmann::json;
using namespace zun;

namespace {

// Checks how BaseObject::withDictionary, objectWithClassName and withRow turn a JSON answer or a
// table row into model fields: which keys are read, how a missing key differs from null and
// "<null>", how numbers and texts are converted, and how descriptions and the class registry
// behave. Each test builds fresh models from inline values and compares single fields. The tests
// share only the two media base addresses that SetUp writes after the fixture's own setup has run.
class MappingTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        kit::Settings::set("mediaBaseURL", "http://m.test");
        kit::Settings::set("chatMediaBaseURL", "http://chat.test:81");
    }
};

// BaseObject's field table lists only "code", while the envelope declares code again together with
// message and body. Both objects therefore take code 1, but only the envelope reads message.
// Because the answer has no "body" key, the envelope's body stays none.
TEST_F(MappingTest, EnvelopeDeclaresCodeAgainSoOnlyItFillsCodeMessageAndBody)
{
    json answer = { { "code", 1 }, { "message", "ok" } };

    // "BaseObject" is itself a registered name, so the lookup succeeds and the base class maps its
    // single field.
    auto base = BaseObject::objectWithClassName("BaseObject", answer);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->code, 1u);

    // objectWithClassName returns a BaseObject pointer, so the cast gives null if the registry
    // built another class. ASSERT_TRUE then stops the test before any field is read.
    auto envelope = std::dynamic_pointer_cast<VideoObject>(BaseObject::objectWithClassName("VideoObject", answer));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->code, 1u);
    EXPECT_EQ(envelope->message, "ok");
    EXPECT_FALSE(envelope->body);

    // An item class does not declare the code, so the mapping leaves it alone.
    auto item = BaseObject::withDictionary<VideoItem>(json { { "code", 1 }, { "vid", "9" } });
    // The code the item does not map keeps its default of zero, even though the answer carries
    // code 1.
    EXPECT_EQ(item->code, 0u);
    EXPECT_EQ(item->vid, "9");

    // Keys are compared exactly.
    EXPECT_EQ(BaseObject::objectWithClassName("VideoObject", json { { "Code", 1 } })->code, 0u);
}

TEST_F(MappingTest, FieldIdReadsTheKeyIdOnly)
{
    // A JSON integer is written as decimal text for the text field, so 42 becomes "42".
    auto fromNumber = BaseObject::withDictionary<VideoCommentItem>(json { { "id", 42 } });
    EXPECT_EQ(fromNumber->ID, "42");
    // "ID" differs from "id" only in case, so no key matches and the field stays none.
    auto fromUpper = BaseObject::withDictionary<VideoCommentItem>(json { { "ID", "7" } });
    EXPECT_FALSE(fromUpper->ID);
    // GameDetailBody maps the same key into an integer field, so the text "31" goes through the
    // number rule and gives 31.
    auto intId = BaseObject::withDictionary<GameDetailBody>(json { { "id", "31" } });
    EXPECT_EQ(intId->ID, 31);
}

TEST_F(MappingTest, NullAndMissingValues)
{
    // Null and the text "<null>" both count as empty: text fields become "" and number fields 0. A
    // missing key, by contrast, leaves a text field none.
    auto item = BaseObject::withDictionary<VideoItem>(json { { "title", nullptr }, { "game", "<null>" },
        { "nickname", "" }, { "view_count", nullptr }, { "good_count", "<null>" }, { "length", nullptr } });
    EXPECT_EQ(item->title, "");
    EXPECT_EQ(item->game, "");
    EXPECT_EQ(item->nickname, "");
    EXPECT_FALSE(item->vid) << "a missing key leaves the text none, unlike the empty text";
    EXPECT_EQ(item->view_count, 0);
    EXPECT_EQ(item->good_count, 0);
    EXPECT_EQ(item->length, 0);
}

// Whole-number fields read a leading number. Leading spaces and a sign are allowed, reading stops
// at the first other character, and a fraction is cut toward zero. So "  -5 apples" gives -5,
// while "- 5", "abc" and a list give 0. Signed fields cap at 2147483647. Unsigned fields wrap
// instead: -3 becomes 2^32 - 3 = 4294967293, and 1e30 becomes INT64_MAX cut to 32 bits.
TEST_F(MappingTest, NumberRuleForWholeNumbers)
{
    struct Case {
        json value;
        std::int32_t integer;
        std::uint32_t unsignedValue;
    };
    const Case cases[] = {
        { 12, 12, 12 },
        { "12", 12, 12 },
        { "3.7", 3, 3 },
        { 3.7, 3, 3 },
        { -3.7, -3, 4294967293u },
        { "  -5 apples", -5, 4294967291u },
        { "+8", 8, 8 },
        { "abc", 0, 0 },
        { "", 0, 0 },
        { "- 5", 0, 0 },
        { true, 1, 1 },
        { "99999999999", 2147483647, static_cast<std::uint32_t>(99999999999LL) },
        { 1e30, 2147483647, static_cast<std::uint32_t>(INT64_MAX) },
        { json::array({ 1 }), 0, 0 },
    };
    for (const auto& c : cases) {
        // Both keys get the same value, so one answer checks the signed view_count and the
        // unsigned toid side by side.
        auto item = BaseObject::withDictionary<VideoItem>(json { { "view_count", c.value }, { "toid", c.value } });
        EXPECT_EQ(item->view_count, c.integer) << c.value.dump();
        EXPECT_EQ(item->toid, c.unsignedValue) << c.value.dump();
    }
}

// Real fields read an optional sign, digits and a fraction, but no exponent and no words. So "1e3"
// stops at the "e" and gives 1, "12." gives 12, and "inf", "nan", "." and "" all give 0.
TEST_F(MappingTest, NumberRuleForRealAndFloat)
{
    struct Case {
        json value;
        double real;
    };
    const Case cases[] = {
        { 2.25, 2.25 },
        { 7, 7 },
        { "3.75", 3.75 },
        { " +2.5s", 2.5 },
        { "-.5", -0.5 },
        { "12.", 12 },
        { "1e3", 1 },
        { "inf", 0 },
        { "nan", 0 },
        { ".", 0 },
        { "", 0 },
    };
    for (const auto& c : cases) {
        auto video = BaseObject::withDictionary<VideoItem>(json { { "length", c.value } });
        // The double length and the float distance must agree. The float check allows for rounding
        // when c.real is narrowed to float.
        EXPECT_DOUBLE_EQ(video->length, c.real) << c.value.dump();
        auto nearby = BaseObject::withDictionary<NearbyUserItem>(json { { "distance", c.value } });
        EXPECT_FLOAT_EQ(nearby->distance, static_cast<float>(c.real)) << c.value.dump();
    }
}

// A whole-valued real such as 12.0 is written as "12" and 3.5 as "3.5". Objects and lists leave
// the text field none rather than empty.
TEST_F(MappingTest, TextFieldsTakeNumbersAsDecimalTextAndKeepOtherKindsOut)
{
    struct Case {
        json value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { 12, "12" },
        { -4, "-4" },
        { 3.5, "3.5" },
        { 12.0, "12" },
        { "x", "x" },
        { json::object(), std::nullopt },
        { json::array(), std::nullopt },
    };
    for (const auto& c : cases) {
        auto item = BaseObject::withDictionary<VideoItem>(json { { "title", c.value } });
        EXPECT_EQ(item->title, c.text) << c.value.dump();
    }
}

TEST_F(MappingTest, ListOfTextsTakesOnlyAList)
{
    // Each list element goes through the text rule, so the number 3 becomes "3". A single text or
    // a null leaves the list none.
    auto nearby = BaseObject::withDictionary<NearbyUserItem>(json { { "games", { "A", 3, "C" } } });
    ASSERT_TRUE(nearby->games);
    EXPECT_EQ(*nearby->games, (std::vector<std::string> { "A", "3", "C" }));
    EXPECT_FALSE(BaseObject::withDictionary<NearbyUserItem>(json { { "games", "A" } })->games);
    EXPECT_FALSE(BaseObject::withDictionary<NearbyUserItem>(json { { "games", nullptr } })->games);
}

// Only MessageItem turns the words "text", "image" and "audio" into 0, 1 and 2, matched
// case-sensitively. Numbers and numeric texts follow the number rule, and any other word, "Image"
// included, gives 0.
TEST_F(MappingTest, MessageTypeWordsBecomeNumbersInMessageItemOnly)
{
    struct Case {
        json type;
        std::int32_t number;
    };
    const Case cases[]
        = { { "text", 0 }, { "image", 1 }, { "audio", 2 }, { "2", 2 }, { 1, 1 }, { "video", 0 }, { "Image", 0 } };
    for (const auto& c : cases) {
        // The message value is also "image", which shows that the word mapping applies to the
        // "type" key and no other.
        auto item = BaseObject::withDictionary<MessageItem>(json { { "type", c.type }, { "message", "image" } });
        EXPECT_EQ(item->type, c.number) << c.type.dump();
        EXPECT_EQ(item->message, "image") << "only the key \"type\" is rewritten";
    }
    // Another class with a field "type" reads the word by the number rule.
    auto game = BaseObject::withDictionary<GameDetailBody>(json { { "type", "image" } });
    // "image" has no leading digits, so the number rule gives 0.
    EXPECT_EQ(game->type, 0);
}

// objPropertyList gives a class's mapped keys in declaration order. The envelope lists its own
// "code" again before message and body.
TEST_F(MappingTest, PropertyListHoldsOwnFieldsInDeclarationOrder)
{
    EXPECT_EQ(BaseObject().objPropertyList(), (std::vector<std::string> { "code" }));
    EXPECT_EQ(VideoObject().objPropertyList(), (std::vector<std::string> { "code", "message", "body" }));
    EXPECT_EQ(VideoItem().objPropertyList(),
        (std::vector<std::string> { "vid", "title", "uid", "toid", "length", "ctime", "short_url", "width", "height",
            "view_count", "good_count", "video", "url", "video_img", "image", "game", "userface", "nickname" }));
    EXPECT_EQ(MessageItem().objPropertyList(),
        (std::vector<std::string> { "uid", "message", "path", "type", "time", "messagefrom", "status", "duration",
            "width", "height", "url", "ext", "isRead" }));
    // Every class of the registry lists at least one field and never the same one twice.
    for (auto name : ModelRegistry::classNames()) {
        auto object = ModelRegistry::makeObject(name);
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(object->className(), name);
        auto fields = object->objPropertyList();
        EXPECT_FALSE(fields.empty()) << name;
        // Sorting puts equal names next to each other, so adjacent_find finds any name that
        // appears twice.
        std::ranges::sort(fields);
        EXPECT_EQ(std::ranges::adjacent_find(fields), fields.end()) << name;
    }
}

TEST_F(MappingTest, RegistryCoversEveryClassThatCallersName)
{
    for (auto name : { "BaseObject", "VideoObject", "VideoDetailObject", "VideoCommentObject", "SelectedVideoObject",
             "HotGameObject", "HotUserObject", "GameDetailObject", "AdvObject", "CollectionObject", "UserInfoObject",
             "FriendsObject", "AddressFriendsObject", "NearbyUserObject", "DynamicObject", "LoginObject",
             "HistoryObject", "RecordObject", "MessageObject", "MessageItem", "VideoItem", "Photo" }) {
        auto object = ModelRegistry::makeObject(name);
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(object->className(), name);
    }
    // The registry holds 38 names in all, more than this list covers. Lookup is exact, so a
    // lower-case name, an unknown name and the empty name each give no object.
    EXPECT_EQ(ModelRegistry::classNames().size(), 38u);
    EXPECT_FALSE(ModelRegistry::makeObject("videoobject"));
    EXPECT_FALSE(ModelRegistry::makeObject("NoSuchObject"));
    EXPECT_FALSE(BaseObject::objectWithClassName("", json::object()));
}

TEST_F(MappingTest, DescriptionLeavesOutNoneAndNeverShowsSecrets)
{
    // The description prints "{key = value; ...}" with texts in quotes, lists in parentheses and
    // models in braces. Fields that are none are left out, numbers always appear (unReadMsgCount
    // defaults to 0), and the password is shown as <hidden>.
    auto answer = json::parse(R"({"code": 1, "body": {"uid": "5", "password": "hunter2",
        "message": [{"uid": "8", "userface": "", "msg": []}]}})");
    auto login = BaseObject::objectWithClassName("LoginObject", answer);
    auto text = login->description();
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_NE(text.find("password = <hidden>"), std::string::npos) << text;
    EXPECT_NE(text.find("uid = \"5\""), std::string::npos) << text;
    EXPECT_NE(text.find("unReadMsgCount = 0"), std::string::npos) << "numbers always appear: " << text;
    EXPECT_NE(text.find("msg = ()"), std::string::npos) << text;
    EXPECT_EQ(text.find("nickname"), std::string::npos) << "none is left out: " << text;
    // Fields follow the property-list order, so the text starts with code and then body. message
    // is skipped because the answer has none.
    EXPECT_EQ(text.rfind("{code = 1; body = {uid = \"5\";", 0), 0u) << text;

    // xg_token is set directly rather than through mapping, yet its value is still kept out of the
    // description.
    UserBody user;
    user.xg_token = "push-token-secret";
    EXPECT_EQ(user.description().find("push-token-secret"), std::string::npos);
}

TEST_F(MappingTest, LocalRecordsFromTableRows)
{
    // withRow reads a row of texts with the same number rule, so "x" gives 0. lastTime is a text
    // field, so its digits stay as they are.
    auto history = BaseObject::withRow<HistoryObject>(
        { { "vid", "3" }, { "view_count", "12" }, { "good_count", "x" }, { "lastTime", "1700000000" } });
    EXPECT_EQ(history->vid, "3");
    EXPECT_EQ(history->view_count, 12);
    EXPECT_EQ(history->good_count, 0);
    EXPECT_EQ(history->lastTime, "1700000000");

    auto stored = BaseObject::withRow<RecordObject>({ { "title", "t" }, { "path", "1.mov" }, { "duration", "4.5" },
        { "length", "2048" }, { "time", "1" }, { "status", "2" }, { "orientation", "1" } });
    EXPECT_DOUBLE_EQ(stored->duration, 4.5);
    EXPECT_EQ(stored->length, 2048);
    EXPECT_EQ(stored->status, 2);
    EXPECT_EQ(stored->orientation, 1);
    // Fields without a column in the row stay at their defaults: 0 for selectExport, and none for
    // the optional texts checked next.
    EXPECT_EQ(stored->selectExport, 0);
    EXPECT_FALSE(stored->tag);
    EXPECT_FALSE(stored->descripe);
    EXPECT_FALSE(stored->gameName);
    EXPECT_FALSE(stored->ccid);

    // The constructor fills title, path, thumbUrl and time from its arguments and sets status to
    // 0. Unlike withRow, it sets tag, descripe, gameName and ccid to empty texts rather than none.
    RecordObject fresh("name", "9.mov", "9.png", 3.5, 100, "9");
    EXPECT_EQ(fresh.title, "name");
    EXPECT_EQ(fresh.path, "9.mov");
    EXPECT_EQ(fresh.thumbUrl, "9.png");
    EXPECT_EQ(fresh.time, "9");
    EXPECT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.tag, "");
    EXPECT_EQ(fresh.descripe, "");
    EXPECT_EQ(fresh.gameName, "");
    EXPECT_EQ(fresh.ccid, "");

    // A message read back from its table: the numbers are texts, the stored address full.
    auto message = BaseObject::withRow<MessageItem>(
        { { "type", "2" }, { "isRead", "1" }, { "duration", "6" }, { "messagefrom", "1" }, { "status", "3" } });
    // In a row the type is the numeric text "2", which the number rule reads directly without the
    // word mapping.
    EXPECT_EQ(message->type, 2);
    EXPECT_EQ(message->isRead, 1);
    EXPECT_EQ(message->duration, 6);
    EXPECT_EQ(message->status, 3);
}

}
