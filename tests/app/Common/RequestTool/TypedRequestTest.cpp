// The typed requests and the address builder: a model of the asked class or an error,
// never a null model; addresses joined from apiBaseURL, the path and escaped values,
// byte for byte as the hand-joined ones were.

#include "Common/RequestTool/Endpoints.h"
#include "Common/RequestTool/RequestTool.h"

#include "Model/Base/BaseObject.h"
#include "Model/User/UserInfoObject.h"
#include "Model/Video/VideoObject.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"
#include "support/HttpStandIn.h"
#include "support/ServerFixture.h"

#include <nlohmann/json.hpp>

using namespace zun;
using zun::test::StandInAnswer;

namespace {

// A class that no registry entry makes: its name is one of its own.
class UnlistedObject : public BaseObject {
public:
    [[nodiscard]] std::string_view className() const override { return "UnlistedObject"; }
};

// A class that gives the name of another model: the registry makes that other model,
// which is no UnrelatedObject.
class UnrelatedObject : public BaseObject {
public:
    [[nodiscard]] std::string_view className() const override { return "VideoObject"; }
};

// Records how often a typed block ran and the Result it last got; the block captures this, so the
// Typed must stay where it is and alive until delivery.
template<class T> struct Typed {
    int calls = 0;
    // Stays empty until the block runs; the Result inside holds either the model pointer or the
    // error.
    std::optional<kit::Result<std::shared_ptr<T>>> answer;

    RequestTool::ModelBlock<T> block()
    {
        return [this](kit::Result<std::shared_ptr<T>> result) {
            ++calls;
            answer = std::move(result);
        };
    }
};

// A block of any model class that records into one recorder of base models.
template<class T> RequestTool::ModelBlock<T> into(Typed<BaseObject>& typed)
{
    // Lets cases of different model classes share one Case type: a model is stored as a pointer to
    // its base, and an error is copied into std::unexpected.
    return [&typed](kit::Result<std::shared_ptr<T>> answer) {
        ++typed.calls;
        if (answer)
            typed.answer = std::shared_ptr<BaseObject>(*answer);
        else
            typed.answer = std::unexpected(answer.error());
    };
}

class TypedRequestTest : public zun::test::ServerFixture {
protected:
    // Besides the single call, asserts that an answer was stored; that answer may still be an
    // error.
    template<class T> void await(Typed<T>& typed)
    {
        ASSERT_TRUE(runUntil([&] { return typed.calls > 0; }));
        kit::RunLoop::main().drain();
        EXPECT_EQ(typed.calls, 1);
        ASSERT_TRUE(typed.answer);
    }
};

// A code of 20033 still comes as a successful Result, so judging the code is left to the caller;
// the uid parameter turns the request into a form POST.
TEST_F(TypedRequestTest, AnswerOfTheAskedClassIsTheModelWhateverItsCode)
{
    server().answerJSON(apiRoute("/Video/getHotVideoAPI"), R"({"code":1,"body":[{"vid":"4"}]})");
    Typed<VideoObject> videos;
    RequestTool::get<VideoObject>(Endpoints::url(Endpoints::kHotVideos), std::nullopt, videos.block());
    await(videos);
    ASSERT_TRUE(*videos.answer);
    const auto& model = **videos.answer;
    // A successful Result never holds a null model, which is what the test name promises.
    ASSERT_TRUE(model);
    EXPECT_EQ(model->code, 1u);
    ASSERT_TRUE(model->body);
    EXPECT_EQ((*model->body)[0]->vid, "4");

    // A refusal is still an answer: the caller reads its code.
    server().answerJSON(apiRoute("/User/getUserInfoByParamAPI"), R"({"code":20033})");
    Typed<UserInfoObject> refused;
    RequestTool::get<UserInfoObject>(
        Endpoints::url(Endpoints::kUserInfo), RequestTool::Parameters { { "uid", "7" } }, refused.block());
    await(refused);
    ASSERT_TRUE(*refused.answer);
    ASSERT_TRUE(**refused.answer);
    EXPECT_EQ((**refused.answer)->code, 20033u);
    EXPECT_EQ(server().lastRequest()->method, "POST");
    EXPECT_EQ(server().lastRequest()->formValue("uid"), "7");
}

// HTTP failures keep the client's "http" domain and code, a model that cannot be made gives
// kModelErrorDomain with kNoModel, and a missing picture gives domain "image" with code -1.
TEST_F(TypedRequestTest, FailedAnswersAndWrongModelsAreErrorsNeverNullModels)
{
    server().answerJSON(apiRoute("/Video/getHotVideoAPI"), R"({"code":1})");
    server().answer(apiRoute("/Video/failing"), StandInAnswer::failure(500, R"({"code":1})"));
    server().answer(apiRoute("/Video/notJson"), StandInAnswer::text("<html>", "text/html"));
    struct Case {
        const char* name;
        std::function<void(Typed<BaseObject>&)> send;
        const char* domain;
        int code;
    } cases[] = {
        { "failed status",
            [](Typed<BaseObject>& typed) {
                RequestTool::get<VideoObject>(Endpoints::url("/Video/failing"), std::nullopt, into<VideoObject>(typed));
            },
            "http", kit::kHttpBadStatus },
        { "no JSON",
            [](Typed<BaseObject>& typed) {
                RequestTool::get<VideoObject>(Endpoints::url("/Video/notJson"), std::nullopt, into<VideoObject>(typed));
            },
            "http", kit::kHttpBadContentType },
        { "class without a registry entry",
            [](Typed<BaseObject>& typed) {
                // No registry entry makes UnlistedObject, so no model can be made for it.
                RequestTool::get<UnlistedObject>(
                    Endpoints::url(Endpoints::kHotVideos), std::nullopt, into<UnlistedObject>(typed));
            },
            RequestTool::kModelErrorDomain, RequestTool::kNoModel },
        { "answer made into another class",
            [](Typed<BaseObject>& typed) {
                // UnrelatedObject names VideoObject, so the registry makes a VideoObject, which is
                // not an UnrelatedObject; the typed call reports an error instead of handing on a
                // null pointer.
                RequestTool::get<UnrelatedObject>(
                    Endpoints::url(Endpoints::kHotVideos), std::nullopt, into<UnrelatedObject>(typed));
            },
            RequestTool::kModelErrorDomain, RequestTool::kNoModel },
        { "picture upload without a picture",
            [](Typed<BaseObject>& typed) {
                RequestTool::uploadImage<BaseObject>(
                    Endpoints::url(Endpoints::kUploadImage), std::nullopt, nullptr, into<BaseObject>(typed));
            },
            "image", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Typed<BaseObject> typed;
        c.send(typed);
        await(typed);
        // The Result converts to false when it holds an error.
        ASSERT_FALSE(*typed.answer);
        EXPECT_EQ(typed.answer->error().domain, c.domain);
        EXPECT_EQ(typed.answer->error().code, c.code);
    }
}

TEST_F(TypedRequestTest, PictureUploadGivesTheModelOfTheAnswer)
{
    const std::string route = apiRoute("/Video/uploadImageAPI");
    server().answerJSON(route, R"({"code":1})");
    Typed<BaseObject> typed;
    RequestTool::uploadImage<BaseObject>(Endpoints::url(Endpoints::kUploadImage),
        RequestTool::Parameters { { "vid", "3" } }, kit::Image::withColor(kit::Color::rgb255(0, 0, 255), { 8, 8 }),
        typed.block());
    await(typed);
    ASSERT_TRUE(*typed.answer);
    EXPECT_EQ((**typed.answer)->code, 1u);
    // back() takes the newest request to the route; both the picture part and the vid field must
    // be present.
    auto request = server().requestsTo(route).back();
    ASSERT_TRUE(request.part("file"));
    EXPECT_EQ(request.part("vid")->data, "3");
}

// Each value is escaped and joined after the path with &name=value in the order given; an empty
// value gives a bare "taskid=".
TEST_F(TypedRequestTest, AddressesJoinTheBasePathAndEscapedValuesInOrder)
{
    const std::string base = kit::Settings::string("apiBaseURL");
    struct Case {
        const char* name;
        std::string built;
        std::string expected;
    } cases[] = {
        { "no values", Endpoints::url(Endpoints::kUserFaces), base + "/Other/getUserFaceByUidList" },
        // Digit ids and the unreserved marks stay as they are, so the addresses of the
        // hand-joined past are unchanged.
        { "digits", Endpoints::url(Endpoints::kFollow, { { "uid", "7" }, { "fid", "8" }, { "type", "1" } }),
            base + "/User/followAndUnfollowAPI&uid=7&fid=8&type=1" },
        { "unreserved", Endpoints::url(Endpoints::kUserInfo, { { "value", "a-b.c_d~E9" } }),
            base + "/User/getUserInfoByParamAPI&value=a-b.c_d~E9" },
        // A value cannot add a parameter, end the query or reach another path.
        { "separators", Endpoints::url(Endpoints::kUserInfo, { { "value", "7&type=0" } }),
            base + "/User/getUserInfoByParamAPI&value=7%26type%3D0" },
        { "path and query marks", Endpoints::url(Endpoints::kIsUploadOver, { { "uid", "../x?y#z" }, { "taskid", "" } }),
            base + "/Video/isUploadOverAPI&uid=..%2Fx%3Fy%23z&taskid=" },
        { "space, plus and percent", Endpoints::url(Endpoints::kCancelUpload, { { "uid", "a b+c%" } }),
            base + "/Video/cancelUploadAPI&uid=a%20b%2Bc%25" },
        { "text beyond ASCII", Endpoints::url(Endpoints::kUserInfo, { { "value", "阿祖" } }),
            base + "/User/getUserInfoByParamAPI&value=%E9%98%BF%E7%A5%96" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
    // A second pass over the same addresses checks that no raw space is left in any of them.
    for (const auto& c : cases)
        EXPECT_EQ(c.built.find(' '), std::string::npos) << c.name;

    // The base address is read at each call, so a changed setting is followed at once.
    kit::Settings::set("apiBaseURL", "http://example.invalid/api");
    // With no values the address is exactly the new base followed by the login path.
    EXPECT_EQ(Endpoints::url(Endpoints::kLogin), "http://example.invalid/api/Login/loginAPI");
}

}
