// The sample community's own answers against the client's answer models: every action
// that answers with a model class gives, in every object of its answer (the envelope, each
// item, each nested model), a key for every field that the model class declares, and the
// answer maps into that class with code 1. The actions answered with plain JSON are
// checked for the keys their callers read, and the writes for their effect on later
// answers.

#include "CommunityFixture.h"

#include "Common/RequestTool/Endpoints.h"
#include "Model/Base/BaseObject.h"
#include "Model/Base/ModelRegistry.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

#include <map>
#include <set>
#include <utility>

namespace zun::test {
namespace {

using json = nlohmann::json;
using Form = std::map<std::string, std::string>;
using Query = std::initializer_list<Endpoints::QueryValue>;

// The class of the models in a field that a class's own step builds.
const std::map<std::pair<std::string, std::string>, std::string> kNested = {
    { { "VideoDetailBody", "user" }, "VideoAuthor" },
    { { "UserBody", "photos" }, "Photo" },
    { { "DynamicItem", "comment" }, "DynamicCommentItem" },
    { { "LoginBody", "message" }, "MessageObject" },
    { { "MessageObject", "msg" }, "MessageItem" },
    { { "SelectedVideoItem", "list" }, "VideoItem" },
};

// Test fixture whose helpers check answers against model classes. expectFields walks one JSON
// object against a registered class and recurses through kNested. expectModel fetches an answer
// and runs expectFields on both the envelope and each body item, then maps the whole answer
// through BaseObject. expectDone and uploadPhoto build on that for writes.
class SampleAnswersTest : public CommunityFixture {
protected:
    // Every field of the class has its key in the object; the nested models likewise.
    // Returns how many objects were checked.
    int expectFields(const json& object, const std::string& className, const std::string& where)
    {
        // An unknown class name gives no model; that is reported as a failure and counts as zero
        // objects checked, so a misspelt name in kNested or a listing cannot pass silently.
        auto model = ModelRegistry::makeObject(className);
        if (!model) {
            ADD_FAILURE() << className << " is no model class";
            return 0;
        }
        // A null, string or number where a model is expected fails here. For example, a
        // VideoDetailBody whose "user" is null fails as ".body.user is no object".
        if (!object.is_object()) {
            ADD_FAILURE() << where << " is no object: " << object.dump();
            return 0;
        }
        // The count starts at one for this object; each nested object checked below adds its own
        // count.
        int checked = 1;
        for (const auto& name : model->objPropertyList()) {
            // Only the property named "ID" is looked up under a different key ("id"); every other
            // property name must appear verbatim as a key.
            std::string key = name == "ID" ? "id" : name;
            if (!object.contains(key)) {
                ADD_FAILURE() << where << " (" << className << ") lacks \"" << key << "\": " << object.dump();
                // A missing key does not stop the walk, so one answer reports every key it lacks,
                // not only the first.
                continue;
            }
            // Only the (class, field) pairs in kNested recurse. For example, ("LoginBody",
            // "message") checks each element as a MessageObject, whose "msg" field in turn
            // recurses into MessageItem.
            auto nested = kNested.find({ className, name });
            if (nested == kNested.end())
                continue;
            const json& value = object[key];
            // Each array element gets a path such as "/Login/loginAPI.body.message[0]". An empty
            // array checks nothing, so nested fields are verified only when the sample data has
            // elements.
            if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i)
                    checked
                        += expectFields(value[i], nested->second, where + "." + key + "[" + std::to_string(i) + "]");
            } else {
                checked += expectFields(value, nested->second, where + "." + key);
            }
        }
        // The callers in this file ignore the returned count.
        return checked;
    }

    // Asks for the answer and checks it against the envelope and its body's class; returns
    // the answer.
    json expectModel(const std::string& path, Query query, const std::optional<Form>& form, const std::string& envelope,
        const std::string& bodyClass)
    {
        // The form is passed through only when the caller gives one; without one, the fetch
        // carries only the URL.
        json answer = fetch(Endpoints::url(path, query), form);
        // Every failure raised below, including those from the recursive field checks, is tagged
        // with the path.
        SCOPED_TRACE(path);
        // value("code", 0) turns a missing code into 0, so such an answer fails the comparison.
        EXPECT_EQ(answer.value("code", 0), 1) << answer.dump();
        expectFields(answer, envelope, path);
        // An empty body class skips the body check entirely; expectDone relies on this for writes
        // answered with the code alone.
        if (!bodyClass.empty()) {
            const json& body = answer["body"];
            // An empty array would make the item loop check nothing, so it is flagged here as an
            // empty body rather than passing.
            EXPECT_TRUE(body.is_object() || (body.is_array() && !body.empty())) << path << " has an empty body";
            if (body.is_array()) {
                for (std::size_t i = 0; i < body.size(); ++i)
                    expectFields(body[i], bodyClass, path + ".body[" + std::to_string(i) + "]");
            } else {
                expectFields(body, bodyClass, path + ".body");
            }
        }
        // The key check above and this mapping are separate: an answer can carry every key and
        // still fail to map, or map with a code other than 1.
        auto model = BaseObject::objectWithClassName(envelope, answer);
        EXPECT_TRUE(model && model->code == 1) << path << " does not map into " << envelope;
        return answer;
    }

    // A write answered with the code alone.
    void expectDone(const std::string& path, Query query, const std::optional<Form>& form = {})
    {
        // The envelope is checked as a plain BaseObject with no body class, so only the envelope's
        // own fields and a code of 1 are required.
        expectModel(path, query, form, "BaseObject", "");
    }

    json uploadPhoto(const std::string& path)
    {
        // The callback sets this flag; the wait below polls it until the upload has answered.
        bool done = false;
        json answer;
        // A 40×40 single-coloured picture is enough to give the wall one photo.
        auto image = kit::Image::withColor(kit::Color::rgb255(154, 26, 17), { 40, 40 });
        RequestTool::uploadImageWithUrl(Endpoints::url(path), Form { { "uid", kUid } }, image, std::nullopt,
            [&](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
                done = true;
                // When the result carries no JSON, answer stays a default-constructed JSON value.
                if (result.json)
                    answer = *result.json;
            });
        // Waits until the callback has set done.
        EXPECT_TRUE(runUntil([&] { return done; }));
        return answer;
    }
};

// Walks one after another through the sign-ins, the profile reads, every listing and the
// plain-JSON actions. Each answer is checked both by its keys and by mapping it into its model
// class.
TEST_F(SampleAnswersTest, EveryAnswerHasEveryFieldOfItsModel)
{
    // Signing in: the greeting of the answering helper waits as an offline message.
    json login = expectModel("/Login/loginAPI", {},
        Form { { "login", kPhone }, { "password", kPassword }, { "type", "2" } }, "LoginObject", "LoginBody");
    // The sample community holds exactly one offline message for this account, sent by the helper
    // account, so LoginBody.message and its MessageObject/MessageItem nesting are checked on a
    // real element.
    ASSERT_TRUE(login["body"]["message"].is_array());
    ASSERT_EQ(login["body"]["message"].size(), 1u);
    EXPECT_EQ(login["body"]["message"][0]["uid"], kHelperUid);
    EXPECT_EQ(login["body"]["password"], "") << "a login answer never carries the password";
    // The third-party sign-in gets its profile as JSON text inside the form's "info" field.
    expectModel("/Login/loginBySdk", {},
        Form { { "type", "qq" }, { "openid", "sample-openid" }, { "info", R"({"nickname":"QQ玩家"})" } }, "LoginObject",
        "LoginBody");

    // A photo on the wall first, so that the profile's photos are checked too.
    json photo = uploadPhoto("/Owner/uploadImg");
    // The upload must succeed first: only then does the profile's "photos" hold exactly one entry,
    // so that the Photo fields are checked at UserBody.photos[0].
    ASSERT_EQ(photo.value("code", 0), 1) << photo.dump();
    ASSERT_TRUE(photo["body"].contains("img_id") && photo["body"].contains("img_url")) << photo.dump();
    json profile = expectModel("/User/getUserInfoByParamAPI", { { "value", kUid } }, {}, "UserInfoObject", "UserBody");
    ASSERT_EQ(profile["body"]["photos"].size(), 1u);
    // The helper's profile is read as seen by this account, through the second value.
    expectModel("/User/getUserInfoByParamAPI", { { "value", kHelperUid }, { "other_value", kUid } }, {},
        "UserInfoObject", "UserBody");

    // Each row holds a path, its query pairs, the envelope class and the class of each body item.
    struct Listing {
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        std::string envelope;
        std::string item;
    };
    const std::vector<Listing> listings = {
        { "/Video/getHotVideoAPI", {}, "VideoObject", "VideoItem" },
        { "/Video/getHotVideoAPI", { { "gid", "1" }, { "page", "1" }, { "limit", "20" } }, "VideoObject", "VideoItem" },
        { "/Video/getYouWillLikeVideoAPI", { { "uid", kUid }, { "vid", "1" } }, "VideoObject", "VideoItem" },
        { "/Video/serachAPI",
            { { "keyword", "跑酷" }, { "uid", kUid }, { "type", "1" }, { "page", "1" }, { "limit", "20" } },
            "VideoObject", "VideoItem" },
        { "/Video/getMyVideoAPI", { { "uid", kHelperUid } }, "VideoObject", "VideoItem" },
        { "/Other/getListByClass", { { "class_id", "1" }, { "page", "1" }, { "limit", "20" } }, "VideoObject",
            "VideoItem" },
        { "/Other/getClassByOrder", {}, "SelectedVideoObject", "SelectedVideoItem" },
        { "/Video/getVideoDetailAPI", { { "vid", "1" }, { "uid", kUid } }, "VideoDetailObject", "VideoDetailBody" },
        { "/VideoComment/getVideoCommentAPI", { { "uid", kUid }, { "vid", "1" } }, "VideoCommentObject",
            "VideoCommentItem" },
        { "/Category/getHotGamesAPI", {}, "HotGameObject", "GameItem" },
        { "/User/getUserPlayGamesAPI", { { "uid", kUid }, { "limit", "999" } }, "HotGameObject", "GameItem" },
        { "/Owner/getFriendGame", { { "uid", kUid } }, "HotGameObject", "GameItem" },
        { "/Category/getDyncHotGamesAPI", { { "uid", kUid } }, "HotGameObject", "GameItem" },
        { "/Category/getHotRankingGamesAPI", { { "type", "1" }, { "page", "1" }, { "limit", "20" } }, "HotGameObject",
            "GameItem" },
        { "/Category/searchGamesAPI", { { "keyword", "跑酷" }, { "uid", kUid }, { "page", "1" }, { "limit", "20" } },
            "HotGameObject", "GameItem" },
        { "/Category/getGameInfoAPI", { { "gid", "1" } }, "GameDetailObject", "GameDetailBody" },
        { "/User/getHomeRankingAPI", {}, "HotUserObject", "HotUserItem" },
        { "/User/getUserRankingAPI", { { "gid", "1" }, { "uid", kUid } }, "HotUserObject", "HotUserItem" },
        { "/User/getNearPersonPlaySameGameAPI", { { "uid", kUid }, { "vid", "1" } }, "HotUserObject", "HotUserItem" },
        { "/Other/getAdvc", {}, "AdvObject", "AdvItem" },
        { "/Other/getMyLike", { { "uid", kUid } }, "CollectionObject", "CollectionItem" },
        { "/User/getFollowsOrFansListAPI", { { "uid", kUid }, { "type", "1" }, { "page", "1" }, { "limit", "20" } },
            "FriendsObject", "FriendsItem" },
        { "/User/getFollowsOrFansListAPI", { { "uid", kUid }, { "type", "2" }, { "page", "1" }, { "limit", "20" } },
            "FriendsObject", "FriendsItem" },
        { "/Owner/getFriendBySystem", { { "uid", kUid }, { "page", "1" }, { "limit", "20" } }, "FriendsObject",
            "FriendsItem" },
        { "/Other/searchUser", { { "keyword", "小祖" }, { "uid", kUid }, { "page", "1" }, { "limit", "20" } },
            "FriendsObject", "FriendsItem" },
        { "/User/getNearPersonAPI",
            { { "xpoint", "39.900000" }, { "ypoint", "116.400000" }, { "page", "1" }, { "limit", "20" },
                { "uid", kUid } },
            "NearbyUserObject", "NearbyUserItem" },
        { "/Owner/getOwnerDync", { { "uid", kHelperUid }, { "page", "1" }, { "limit", "20" } }, "DynamicObject",
            "DynamicItem" },
        { "/Other/getMyDync", { { "uid", kUid }, { "page", "1" }, { "limit", "20" } }, "DynamicObject", "DynamicItem" },
        { "/Other/getOneDync", { { "did", "2" } }, "DynamicObject", "DynamicItem" },
    };
    for (const auto& listing : listings) {
        std::string url = Endpoints::url(listing.path);
        // Only the values are escaped, so a keyword such as 跑酷 travels percent-encoded; the names
        // are appended as they stand.
        for (const auto& [name, value] : listing.query)
            url += "&" + name + "=" + RequestTool::escapeQueryValue(value);
        json answer = fetch(url);
        SCOPED_TRACE(url);
        EXPECT_EQ(answer.value("code", 0), 1) << answer.dump();
        expectFields(answer, listing.envelope, listing.path);
        const json& body = answer["body"];
        // Unlike expectModel's EXPECT, an ASSERT here ends the whole test at the first listing
        // with an empty or missing body.
        ASSERT_TRUE(body.is_object() || (body.is_array() && !body.empty())) << listing.path << ": " << answer.dump();
        if (body.is_array()) {
            for (std::size_t i = 0; i < body.size(); ++i)
                expectFields(body[i], listing.item, listing.path + ".body[" + std::to_string(i) + "]");
        } else {
            expectFields(body, listing.item, listing.path + ".body");
        }
        auto model = BaseObject::objectWithClassName(listing.envelope, answer);
        EXPECT_TRUE(model && model->code == 1) << listing.path;
    }
    // A dynamic's comment lines and a detail's author are checked only when there are some.
    json dynamics = fetch(Endpoints::url("/Other/getMyDync", { { "uid", kUid }, { "page", "1" }, { "limit", "20" } }));
    // Ensures that at least one dynamic of the feed has a non-empty "comment". Otherwise the
    // DynamicItem → DynamicCommentItem recursion would have had nothing to check.
    bool anyComment = false;
    for (const auto& item : dynamics["body"])
        anyComment = anyComment || !item["comment"].empty();
    EXPECT_TRUE(anyComment) << "no dynamic of the feed has comment lines";

    // Answers read as plain JSON.
    json faces = fetch(Endpoints::url("/Other/getUserFaceByUidList"), Form { { "uidlist", kHelperUid } });
    // Asking for one uid must give exactly one entry whose "userface" is a string.
    ASSERT_EQ(faces.value("code", 0), 1);
    ASSERT_EQ(faces["body"].size(), 1u);
    EXPECT_TRUE(faces["body"][0]["userface"].is_string());
    json comment = fetch(
        Endpoints::url("/Other/commentDync"), Form { { "did", "1" }, { "uid", kUid }, { "content", "说得好" } });
    ASSERT_EQ(comment.value("code", 0), 1) << comment.dump();
    // The comment write answers with a non-empty string body, not with a model.
    EXPECT_TRUE(comment["body"].is_string() && !comment["body"].get<std::string>().empty());
    json device = fetch(Endpoints::url("/Other/saveObject"),
        Form { { "platform", "ios" }, { "device_udid", "A1B2" }, { "uid", kUid } });
    EXPECT_EQ(device.value("code", 0), 1);
}

// Each step reads a count or value, performs a write, and compares with what was read before. The
// checks therefore hold whatever earlier writes left in the sample community's data.
TEST_F(SampleAnswersTest, WritesChangeWhatLaterAnswersSay)
{
    // An answer whose body is not an array, such as an error answer, counts as zero.
    auto count = [&](const std::string& path, Query query) {
        json answer = fetch(Endpoints::url(path, query));
        return answer["body"].is_array() ? answer["body"].size() : 0u;
    };
    // A limit of 99 on page 1 fetches the fans list (type 2) as one page, so a change of one is
    // seen in its size.
    auto fansOf = [&](const char* uid) {
        return count(
            "/User/getFollowsOrFansListAPI", { { "uid", uid }, { "type", "2" }, { "page", "1" }, { "limit", "99" } });
    };
    std::size_t fans = fansOf("10020");
    // Type 1 follows and type 0 unfollows: the fan count of account 10020 must rise by one and
    // then return to where it started.
    expectDone("/User/followAndUnfollowAPI", { { "uid", kUid }, { "fid", "10020" }, { "type", "1" } });
    EXPECT_EQ(fansOf("10020"), fans + 1);
    expectDone("/User/followAndUnfollowAPI", { { "uid", kUid }, { "fid", "10020" }, { "type", "0" } });
    EXPECT_EQ(fansOf("10020"), fans);

    std::size_t games = count("/User/getUserPlayGamesAPI", { { "uid", kUid } });
    // Adding game 20 to the account's played games must lengthen that list by exactly one.
    expectDone("/User/addOrDelGameAPI", { { "uid", kUid }, { "gid", "20" }, { "type", "add" } });
    EXPECT_EQ(count("/User/getUserPlayGamesAPI", { { "uid", kUid } }), games + 1);

    std::size_t comments = count("/VideoComment/getVideoCommentAPI", { { "uid", kUid }, { "vid", "2" } });
    // The text holds &, =, +, # and a non-ASCII character, all special in a query string. Reading
    // it back whole shows that the escaping and the server's parsing agree.
    expectDone("/VideoComment/commentAPI",
        { { "uid", kUid }, { "vid", "2" }, { "from", "2" }, { "content", "a&b=c+d#好" }, { "type", "1" } });
    json list = fetch(Endpoints::url("/VideoComment/getVideoCommentAPI", { { "uid", kUid }, { "vid", "2" } }));
    ASSERT_EQ(list["body"].size(), comments + 1);
    // Index 0 is checked because the newest comment is expected to come first.
    EXPECT_EQ(list["body"][0]["content"], "a&b=c+d#好") << "the newest comment comes first, its text intact";

    // "good_count" must be a JSON integer, since get<int>() is used; sending a flower must raise
    // it by one.
    int flowers
        = fetch(Endpoints::url("/Video/getVideoDetailAPI", { { "vid", "2" } }))["body"]["good_count"].get<int>();
    expectDone("/Video/sendFollowerVideoAPI", { { "uid", kUid }, { "vid", "2" } });
    EXPECT_EQ(fetch(Endpoints::url("/Video/getVideoDetailAPI", { { "vid", "2" } }))["body"]["good_count"], flowers + 1);

    expectDone("/Video/collectOrCancelCollectVideoAPI", { { "uid", kUid }, { "vid", "2" }, { "type", "collect" } });
    // Collecting the same video twice must give code 20035 the second time, not a success.
    EXPECT_EQ(fetch(Endpoints::url("/Video/collectOrCancelCollectVideoAPI",
                  { { "uid", kUid }, { "vid", "2" }, { "type", "collect" } }))["code"],
        20035)
        << "a second collect is refused";

    // "fields" carries a JSON object as text, indented and with newlines. The profile read
    // afterwards must show the new signature.
    expectDone(
        "/User/updateUserInfoAPI", {}, Form { { "uid", kUid }, { "fields", "{\n  \"signature\" : \"新的签名\"\n}" } });
    EXPECT_EQ(
        fetch(Endpoints::url("/User/getUserInfoByParamAPI", { { "value", kUid } }))["body"]["signature"], "新的签名");

    // Registration with the fixed verification code, then signing in with the new account.
    json registered = fetch(Endpoints::url("/Login/registerAPI"),
        Form { { "type", "phone" }, { "value", "13912345678" }, { "password", "secret1" }, { "client", "2" } });
    ASSERT_EQ(registered.value("code", 0), 1) << registered.dump();
    // A successful registration answers with the new uid as a string body.
    std::string uid = registered["body"].get<std::string>();
    // Code 000000 is refused with 22001, while 123456 is accepted in the next step.
    EXPECT_EQ(fetch(Endpoints::url("/Login/checkPhoneCode"),
                  Form { { "type", "1" }, { "code", "000000" }, { "phone", "13912345678" }, { "uid", uid } })["code"],
        22001);
    expectDone("/Login/checkPhoneCode", {},
        Form { { "type", "1" }, { "code", "123456" }, { "phone", "13912345678" }, { "uid", uid } });
    expectDone("/Login/updateUserStu", {}, Form { { "uid", uid }, { "phone", "13912345678" } });
    // A wrong password gives code 305, while the registered one signs in as the new uid.
    EXPECT_EQ(fetch(Endpoints::url("/Login/loginAPI"),
                  Form { { "login", "13912345678" }, { "password", "wrong" }, { "type", "2" } })["code"],
        305);
    EXPECT_EQ(fetch(Endpoints::url("/Login/loginAPI"),
                  Form { { "login", "13912345678" }, { "password", "secret1" }, { "type", "2" } })["body"]["uid"],
        uid);

    // Password recovery: the code gives a key, the key a new password.
    expectDone("/Login/sendPhoneCode", {},
        Form { { "type", "2" }, { "phone", "13912345678" }, { "username", "13912345678" } });
    // With type 2, checkPhoneCode answers with a key string instead of a bare code. findPassword
    // then takes that key to set secret2, and signing in with secret2 must give code 1.
    json key = fetch(Endpoints::url("/Login/checkPhoneCode"),
        Form { { "phone", "13912345678" }, { "username", "13912345678" }, { "code", "123456" }, { "type", "2" } });
    ASSERT_TRUE(key["body"].is_string()) << key.dump();
    expectDone("/Login/findPassword", {},
        Form { { "key", key["body"].get<std::string>() }, { "username", "13912345678" }, { "password", "secret2" } });
    EXPECT_EQ(fetch(Endpoints::url("/Login/loginAPI"),
                  Form { { "login", "13912345678" }, { "password", "secret2" }, { "type", "2" } })["code"],
        1);
}

}
}
