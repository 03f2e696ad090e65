// The own steps of the model classes: nested models, lists of items, media addresses and
// the special conversions.

#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicObject.h"
#include "Model/Game/GameDetailObject.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Login/LoginObject.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/Photo.h"
#include "Model/User/UserInfoObject.h"
#include "Model/Video/SelectedVideoObject.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoObject.h"
#include "kit/foundation/Settings.h"
#include "support/Fixture.h"

#include <nlohmann/json.hpp>

using nlohmann::json;
using namespace zun;

namespace {

// Checks the steps each model class runs after plain key mapping: building nested models and item
// lists, keeping or dropping a body by its JSON kind, joining media paths to a base address, and
// class-specific conversions such as sex and message type. SetUp writes kMedia and kChat into the
// settings, and the expectations reuse the same constants, so every joined address is compared
// against a known base. The answer helper parses a JSON text and maps it into the requested class.
// One test changes mediaBaseURL partway through to show the base is read at mapping time.
constexpr const char* kMedia = "http://m.test";
constexpr const char* kChat = "http://chat.test:81";

class ModelStepTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        kit::Settings::set("mediaBaseURL", kMedia);
        kit::Settings::set("chatMediaBaseURL", kChat);
    }

    template<typename T> static std::shared_ptr<T> answer(const char* text)
    {
        // json::parse throws on malformed text, so every literal passed to this helper must be
        // valid JSON.
        return BaseObject::withDictionary<T>(json::parse(text));
    }
};

// A list envelope sets body only when the JSON body is a list, even an empty one. An object, a
// null or a missing body leaves it none. List elements become items in the same order.
TEST_F(ModelStepTest, ListEnvelopeBodyIsAListOnlyForAJsonList)
{
    struct Case {
        const char* answer;
        std::optional<std::size_t> count;
    };
    const Case cases[] = {
        { R"({"code":1,"body":[{"vid":"1"},{"vid":"2"}]})", 2 },
        { R"({"code":1,"body":[]})", 0 },
        { R"({"code":1,"body":{"vid":"1"}})", std::nullopt },
        { R"({"code":1,"body":null})", std::nullopt },
        { R"({"code":1})", std::nullopt },
    };
    for (const auto& c : cases) {
        auto videos = answer<VideoObject>(c.answer);
        // ASSERT stops the case before body is dereferenced when its presence differs from what is
        // expected.
        ASSERT_EQ(videos->body.has_value(), c.count.has_value()) << c.answer;
        if (c.count) {
            EXPECT_EQ(videos->body->size(), *c.count) << c.answer;
        }
    }
    auto videos = answer<VideoObject>(R"({"body":[{"vid":"1"},{"vid":"2"}]})");
    EXPECT_EQ((*videos->body)[0]->vid, "1");
    EXPECT_EQ((*videos->body)[1]->vid, "2");
    // An element that is no object becomes an item with nothing set.
    auto odd = answer<HotGameObject>(R"({"body":[3, {"gid":"4"}]})");
    // The non-object 3 still takes a slot, so the list has two items and the second keeps index 1.
    ASSERT_EQ(odd->body->size(), 2u);
    EXPECT_FALSE((*odd->body)[0]->gid);
    EXPECT_EQ((*odd->body)[1]->gid, "4");
}

// A class whose "list" is missing or not a list is dropped, but an empty list keeps the class.
// Here classes 2 and 4 are removed, leaving 1 and 3 in their original order. Items inside a kept
// list get the media prefix.
TEST_F(ModelStepTest, SelectedVideoClassesWithoutAListAreDropped)
{
    auto selected = answer<SelectedVideoObject>(R"({"code":1,"body":[
        {"class_id":1,"class_name":"a","list":[{"vid":"10","image":"/i.jpg"}]},
        {"class_id":2,"class_name":"b"},
        {"class_id":3,"class_name":"c","list":[]},
        {"class_id":4,"list":"x"}]})");
    ASSERT_EQ(selected->body->size(), 2u);
    EXPECT_EQ((*selected->body)[0]->class_id, 1);
    EXPECT_EQ((*(*selected->body)[0]->list)[0]->image, std::string(kMedia) + "/i.jpg");
    EXPECT_EQ((*selected->body)[1]->class_id, 3);
    EXPECT_TRUE((*selected->body)[1]->list->empty());
}

// Each set media field is joined by plain concatenation of mediaBaseURL and its value, with no
// check for an existing scheme. An empty value gives the base alone, and a missing key leaves the
// field none.
TEST_F(ModelStepTest, VideoItemPrefixesEveryMediaFieldThatIsSet)
{
    auto item = BaseObject::withDictionary<VideoItem>(json { { "image", "/a/b.jpg" },
        { "video", "http://x.test/v.mp4" }, { "userface", "" }, { "video_img", "/t.jpg" }, { "url", "/u.mp4" } });
    EXPECT_EQ(item->image, "http://m.test/a/b.jpg");
    EXPECT_EQ(item->video, "http://m.testhttp://x.test/v.mp4") << "a full address gets the prefix all the same";
    EXPECT_EQ(item->userface, kMedia);
    EXPECT_EQ(item->video_img, "http://m.test/t.jpg");
    EXPECT_EQ(item->url, "http://m.test/u.mp4");
    EXPECT_FALSE(BaseObject::withDictionary<VideoItem>(json::object())->image);

    // The setting is read anew for each answer.
    kit::Settings::set("mediaBaseURL", "http://other.test");
    EXPECT_EQ(BaseObject::withDictionary<VideoItem>(json { { "image", "/c" } })->image, "http://other.test/c");
}

TEST_F(ModelStepTest, VideoDetailBodyAndAuthor)
{
    // length is a text field, so "61" stays text. width and height are integers, so both 1280 and
    // "720" are accepted. The nested user is built as its own model, with its userface prefixed
    // and fans_count read by the number rule.
    auto detail = answer<VideoDetailObject>(R"({"code":1,"body":{"vid":"5","length":"61","width":1280,
        "height":"720","image":"/i","video":"/v","game_img":"/g","is_collect":1,
        "user":{"uid":"2","userface":"/f","rela":3,"fans_count":"8"}}})");
    ASSERT_TRUE(detail->body);
    const auto& body = *detail->body;
    EXPECT_EQ(body.length, "61");
    EXPECT_EQ(body.width, 1280);
    EXPECT_EQ(body.height, 720);
    EXPECT_EQ(body.image, "http://m.test/i");
    EXPECT_EQ(body.video, "http://m.test/v");
    EXPECT_EQ(body.game_img, "http://m.test/g");
    ASSERT_TRUE(body.user);
    EXPECT_EQ(body.user->userface, "http://m.test/f");
    EXPECT_EQ(body.user->rela, 3u);
    EXPECT_EQ(body.user->fans_count, 8);

    // A body given as a list leaves body none. A missing user key, or a user given as text, leaves
    // the author none.
    EXPECT_FALSE(answer<VideoDetailObject>(R"({"code":1,"body":[{"vid":"5"}]})")->body);
    EXPECT_FALSE(answer<VideoDetailObject>(R"({"code":1,"body":{"vid":"5"}})")->body->user);
    EXPECT_FALSE(answer<VideoDetailObject>(R"({"code":1,"body":{"user":"2"}})")->body->user);
}

TEST_F(ModelStepTest, GameDetailBodyIsAlwaysThereWithFullScreenshotAddresses)
{
    auto game = answer<GameDetailObject>(
        R"({"code":1,"body":{"id":"7","filesize":"10485760","image_list":["/s1.png","/s2.png",3]}})");
    ASSERT_TRUE(game->body);
    EXPECT_EQ(game->body->ID, 7);
    EXPECT_EQ(game->body->filesize, 10485760);
    EXPECT_EQ(*game->body->image_list,
        (std::vector<std::string> { "http://m.test/s1.png", "http://m.test/s2.png", "http://m.test3" }));

    auto empty = answer<GameDetailObject>(R"({"code":0})");
    ASSERT_TRUE(empty->body);
    EXPECT_FALSE(empty->body->title);
    EXPECT_FALSE(empty->body->image_list);
    EXPECT_FALSE(answer<GameDetailObject>(R"({"body":{"image_list":"/s1.png"}})")->body->image_list);
}

TEST_F(ModelStepTest, UserBodySexUserfaceAndPhotos)
{
    struct SexCase {
        json sex;
        const char* text;
    };
    // sex becomes "男" only when its value reads as 1 under the number rule. Every other value,
    // including 2, an empty text, null, the word itself and a missing key, gives "女".
    const SexCase sexes[] = { { 1, "男" }, { "1", "男" }, { 1.0, "男" }, { 0, "女" }, { 2, "女" }, { "", "女" },
        { nullptr, "女" }, { "男", "女" } };
    for (const auto& c : sexes) {
        auto user = BaseObject::withDictionary<UserBody>(json { { "sex", c.sex } });
        EXPECT_EQ(user->sex, c.text) << c.sex.dump();
    }
    EXPECT_EQ(BaseObject::withDictionary<UserBody>(json::object())->sex, "女");

    struct FaceCase {
        json userface;
        std::optional<std::string> result;
    };
    const FaceCase faces[] = {
        { "http://qq.test/a.png", "http://qq.test/a.png" },
        { "https://x.test/a.png", "https://x.test/a.png" },
        { "HTTP://x.test/a.png", "http://m.testHTTP://x.test/a.png" },
        { "/face.png", "http://m.test/face.png" },
        { "", "http://m.test" },
        { nullptr, "http://m.test" },
    };
    for (const auto& c : faces) {
        auto user = BaseObject::withDictionary<UserBody>(json { { "userface", c.userface } });
        EXPECT_EQ(user->userface, c.result) << c.userface.dump();
    }
    EXPECT_FALSE(BaseObject::withDictionary<UserBody>(json::object())->userface);

    // The distance text becomes a float and follows_count becomes unsigned. Each photo object
    // becomes a Photo with its img_url prefixed and is_userface read as a number.
    auto info = answer<UserInfoObject>(R"({"code":1,"body":{"uid":"1","distance":"12.5","follows_count":"3",
        "photos":[{"id":"9","img_url":"/p.jpg","is_userface":"1"}]}})");
    ASSERT_TRUE(info->body);
    EXPECT_FLOAT_EQ(info->body->distance, 12.5f);
    EXPECT_EQ(info->body->follows_count, 3u);
    ASSERT_EQ(info->body->photos->size(), 1u);
    EXPECT_EQ((*info->body->photos)[0]->ID, "9");
    EXPECT_EQ((*info->body->photos)[0]->img_url, "http://m.test/p.jpg");
    EXPECT_EQ((*info->body->photos)[0]->is_userface, 1);
    // Photos given as an object leave the list none, and a body given as a list leaves body none.
    EXPECT_FALSE(answer<UserInfoObject>(R"({"code":1,"body":{"photos":{}}})")->body->photos);
    EXPECT_FALSE(answer<UserInfoObject>(R"({"code":1,"body":[]})")->body);
}

TEST_F(ModelStepTest, PhotoDynamicCommentAndPartnerMadeByTheApp)
{
    // The Photo constructor joins the path to the media base just as mapping does, and a nullopt
    // path leaves img_url none. DynamicCommentItem fills its fields in argument order and leaves
    // ID none. The MessageObject constructor stores the face path unchanged.
    Photo uploaded("12", "/up.jpg");
    EXPECT_EQ(uploaded.ID, "12");
    EXPECT_EQ(uploaded.img_url, "http://m.test/up.jpg");
    EXPECT_FALSE(Photo("13", std::nullopt).img_url);

    DynamicCommentItem line("hi", "me", "now", "1", "2", "you");
    EXPECT_EQ(line.content, "hi");
    EXPECT_EQ(line.nickname, "me");
    EXPECT_EQ(line.create_date, "now");
    EXPECT_EQ(line.uid, "1");
    EXPECT_EQ(line.to_uid, "2");
    EXPECT_EQ(line.to_nickname, "you");
    EXPECT_FALSE(line.ID);

    MessageObject partner("8", "eight", "/face.png");
    EXPECT_EQ(partner.userface, "/face.png") << "taken as it is";
}

// Chat records prefix a value only when it lacks its own base. MessageObject's userface uses
// mediaBaseURL and MessageItem's url uses chatMediaBaseURL. A value that already holds that base
// is kept, even after a "cdn:" lead, an empty value stays empty, and a value holding the other
// base is still prefixed.
TEST_F(ModelStepTest, ChatRecordsPrefixOnlyWhatLacksTheirBase)
{
    struct Case {
        json value;
        std::optional<std::string> result;
    };
    const Case faces[] = {
        { "/f.png", "http://m.test/f.png" },
        { "http://m.test/f.png", "http://m.test/f.png" },
        { "cdn:http://m.test/f.png", "cdn:http://m.test/f.png" },
        { "", "" },
    };
    for (const auto& c : faces)
        EXPECT_EQ(BaseObject::withDictionary<MessageObject>(json { { "userface", c.value } })->userface, c.result)
            << c.value.dump();
    const Case urls[] = {
        { "/v.amr", "http://chat.test:81/v.amr" },
        { "http://chat.test:81/v.amr", "http://chat.test:81/v.amr" },
        { "http://m.test/v.amr", "http://chat.test:81http://m.test/v.amr" },
        { "", "" },
    };
    for (const auto& c : urls)
        EXPECT_EQ(BaseObject::withDictionary<MessageItem>(json { { "url", c.value } })->url, c.result)
            << c.value.dump();
    EXPECT_FALSE(BaseObject::withDictionary<MessageItem>(json::object())->url);
    // A partner read back from its table is not prefixed a second time.
    auto stored = BaseObject::withRow<MessageObject>({ { "uid", "8" }, { "userface", "http://m.test/f.png" } });
    // withRow applies the same check, so a stored full address does not get a second prefix.
    EXPECT_EQ(stored->userface, "http://m.test/f.png");
}

TEST_F(ModelStepTest, DynamicBodyAcceptsOneObjectOrAList)
{
    struct Case {
        const char* answer;
        std::optional<std::size_t> count;
    };
    // A single body object becomes a list of one item, and a list is taken as it is. A text or a
    // missing body leaves body none.
    const Case cases[] = {
        { R"({"body":{"id":"1"}})", 1 },
        { R"({"body":[{"id":"1"},{"id":"2"}]})", 2 },
        { R"({"body":"1"})", std::nullopt },
        { R"({"code":1})", std::nullopt },
    };
    for (const auto& c : cases) {
        auto dynamics = answer<DynamicObject>(c.answer);
        ASSERT_EQ(dynamics->body.has_value(), c.count.has_value()) << c.answer;
        if (c.count) {
            EXPECT_EQ(dynamics->body->size(), *c.count);
        }
    }
    // d_type is a text field, so 2 becomes "2", and the length text becomes a real. The three
    // media fields are prefixed. Each comment object becomes a DynamicCommentItem, and a missing
    // to_uid stays none.
    auto feed = answer<DynamicObject>(R"({"code":1,"body":{"id":"4","d_type":2,"userface":"/f","video_img":"/i",
        "url":"/u","length":"12.5","comment":[{"id":"1","to_uid":"3","to_nickname":"x"},{"id":"2"}]}})");
    const auto& item = *(*feed->body)[0];
    EXPECT_EQ(item.ID, "4");
    EXPECT_EQ(item.d_type, "2");
    EXPECT_EQ(item.userface, "http://m.test/f");
    EXPECT_EQ(item.video_img, "http://m.test/i");
    EXPECT_EQ(item.url, "http://m.test/u");
    EXPECT_DOUBLE_EQ(item.length, 12.5);
    ASSERT_EQ(item.comment->size(), 2u);
    EXPECT_EQ((*item.comment)[0]->to_nickname, "x");
    EXPECT_FALSE((*item.comment)[1]->to_uid);
}

TEST_F(ModelStepTest, LoginBodyCarriesOfflineMessagesGroupedByPartner)
{
    // Builds two partners with three messages each, of types text, image and audio. Every message
    // also carries the text "audio" under "message", to show that only "type" is converted to a
    // number.
    json partners = json::array();
    for (int p = 0; p < 2; ++p) {
        json messages = json::array();
        for (const char* type : { "text", "image", "audio" })
            messages.push_back({ { "type", type }, { "url", type == std::string("text") ? "" : "/f" },
                { "time", "100" }, { "message", "audio" } });
        partners.push_back({ { "uid", std::to_string(p) }, { "userface", "/face" }, { "msg", messages } });
    }
    auto login = BaseObject::withDictionary<LoginObject>(
        json { { "code", 1 }, { "body", { { "uid", "5" }, { "nickname", "n" }, { "message", partners } } } });
    ASSERT_TRUE(login->body);
    EXPECT_EQ(login->body->uid, "5");
    ASSERT_EQ(login->body->message->size(), 2u);
    for (const auto& partner : *login->body->message) {
        EXPECT_EQ(partner->userface, "http://m.test/face");
        ASSERT_EQ(partner->msg->size(), 3u);
        EXPECT_EQ((*partner->msg)[0]->type, 0);
        EXPECT_EQ((*partner->msg)[1]->type, 1);
        EXPECT_EQ((*partner->msg)[2]->type, 2);
        EXPECT_EQ((*partner->msg)[2]->message, "audio");
        EXPECT_EQ((*partner->msg)[0]->url, "");
        // The empty url of the text message stays empty, while "/f" gets the chat base rather than
        // the media base.
        EXPECT_EQ((*partner->msg)[1]->url, "http://chat.test:81/f");
    }

    // The login body always exists, even when the answer has none. A "message" given as an object
    // rather than a list leaves the partner list none.
    auto noBody = answer<LoginObject>(R"({"code":0})");
    ASSERT_TRUE(noBody->body);
    EXPECT_FALSE(noBody->body->uid);
    EXPECT_FALSE(noBody->body->message);
    EXPECT_FALSE(answer<LoginObject>(R"({"code":1,"body":{"message":{"uid":"1"}}})")->body->message);
}

}
