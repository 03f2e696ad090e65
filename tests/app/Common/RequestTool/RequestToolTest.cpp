// Requests against the local stand-in: the method and body each call sends, what the
// completion receives for each kind of answer and failure, and that it runs once, on the
// main thread, whatever cancelCurrentRequest does.

#include "Common/RequestTool/RequestTool.h"

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoObject.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"
#include "support/HttpStandIn.h"
#include "support/ServerFixture.h"

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

using namespace zun;
using zun::test::StandInAnswer;

namespace {

// A port on 127.0.0.1 that nothing listens on: bound by the system's choice, then closed.
std::uint16_t closedPort()
{
    // The address is zeroed and leaves the port at 0, so bind lets the system pick a free loopback
    // port; getsockname reads that port back, and closing the socket leaves nothing listening on
    // it when the request is sent later.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// What one completion saw: how many times it ran, whether every run was on the main thread, and
// the answer and error of the last run.
struct Delivery {
    int calls = 0;
    bool onMainThread = true;
    RequestTool::Answer result;
    std::optional<kit::Error> error;
};

class RequestToolTest : public zun::test::ServerFixture {
protected:
    // The block holds the Delivery by reference, so the Delivery must stay alive until the
    // completion has run; each test keeps it on the stack until await returns.
    RequestTool::Block record(Delivery& delivery)
    {
        return [&delivery](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            ++delivery.calls;
            // Anded rather than assigned, so one run off the main thread leaves the flag false
            // even if a later run is on it.
            delivery.onMainThread = delivery.onMainThread && kit::RunLoop::main().isMainThread();
            delivery.result = result;
            delivery.error = error;
        };
    }

    // Waits for the completion, then lets everything else that is queued run, so that a
    // second call would show.
    void await(Delivery& delivery)
    {
        // A failed ASSERT here ends only this helper, not the test that called it; the EXPECTs
        // below then run on whatever was recorded.
        ASSERT_TRUE(runUntil([&] { return delivery.calls > 0; }));
        kit::RunLoop::main().drain();
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_TRUE(delivery.onMainThread);
    }

    static std::string api(const std::string& action) { return kit::Settings::string("apiBaseURL") + action; }
};

// No parameters at all sends a GET with an empty body, while any parameters, even an empty set,
// send a form POST; the third case holds &, =, space, + and a non-ASCII letter, so the form
// encoding must carry them through unchanged.
TEST_F(RequestToolTest, ParametersDecideBetweenGetAndFormPost)
{
    const std::string route = apiRoute("/Video/getVideoDetailAPI");
    server().answerJSON(route, R"({"code":1})");
    struct Case {
        std::optional<RequestTool::Parameters> parameters;
        const char* method;
    };
    const Case cases[] = {
        { std::nullopt, "GET" },
        { RequestTool::Parameters {}, "POST" },
        { RequestTool::Parameters { { "uid", "7" }, { "content", "a&b=c d+é" } }, "POST" },
    };
    for (const auto& c : cases) {
        Delivery delivery;
        RequestTool::getCurrentDataWithUrl(
            api("/Video/getVideoDetailAPI&vid=3"), c.parameters, "BaseObject", record(delivery));
        await(delivery);
        auto request = server().lastRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->target(), "/index.php?s=API/Video/getVideoDetailAPI&vid=3") << "the address as given";
        if (c.parameters) {
            EXPECT_EQ(request->form.size(), c.parameters->size());
            for (const auto& [key, value] : *c.parameters)
                EXPECT_EQ(request->formValue(key), value);
        } else {
            EXPECT_TRUE(request->body.empty());
        }
        ASSERT_TRUE(delivery.result.object);
        EXPECT_EQ(delivery.result.object->code, 1u);
    }
}

// The class name decides the shape of the answer: a named class gives a model and no JSON, no name
// gives the parsed JSON and no model, and a name the tool cannot make gives neither, still without
// an error.
TEST_F(RequestToolTest, AnswersBecomeNamedModelsOrStayJson)
{
    server().answerJSON(apiRoute("/Video/getHotVideoAPI"), R"({"code":1,"message":"ok","body":[{"vid":"4"}]})");

    Delivery named;
    RequestTool::getCurrentDataWithUrl(api("/Video/getHotVideoAPI"), std::nullopt, "VideoObject", record(named));
    await(named);
    EXPECT_FALSE(named.error);
    EXPECT_FALSE(named.result.json);
    auto videos = std::dynamic_pointer_cast<VideoObject>(named.result.object);
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->message, "ok");
    ASSERT_EQ(videos->body->size(), 1u);
    EXPECT_EQ((*videos->body)[0]->vid, "4");

    Delivery plain;
    RequestTool::getCurrentDataWithUrl(api("/Video/getHotVideoAPI"), std::nullopt, std::nullopt, record(plain));
    await(plain);
    EXPECT_FALSE(plain.error);
    EXPECT_FALSE(plain.result.object);
    ASSERT_TRUE(plain.result.json);
    EXPECT_EQ(plain.result.json->at("code"), 1);

    // A list where an object was expected still gives a model, one whose code is no success.
    server().answerJSON(apiRoute("/Video/getMyVideoAPI"), R"([{"code":1}])");
    Delivery list;
    RequestTool::getCurrentDataWithUrl(api("/Video/getMyVideoAPI"), std::nullopt, "VideoObject", record(list));
    await(list);
    EXPECT_FALSE(list.error);
    ASSERT_TRUE(list.result.object);
    // A top-level array gives a model whose code stays 0, so a caller that checks for code 1
    // treats it as no success.
    EXPECT_EQ(list.result.object->code, 0u);

    Delivery unknown;
    RequestTool::getCurrentDataWithUrl(api("/Video/getHotVideoAPI"), std::nullopt, "NoSuchObject", record(unknown));
    await(unknown);
    EXPECT_FALSE(unknown.error);
    // An unknown class name is not a failure: the completion gets an empty answer and no error, so
    // callers must check for the model themselves.
    EXPECT_FALSE(unknown.result.object);
    EXPECT_FALSE(unknown.result.json);
}

TEST_F(RequestToolTest, ALongAnswerBecomesItsModelWhileTheMainThreadGoesOn)
{
    // Ten thousand videos: the main thread hands the answer on and goes on, the model is
    // made on the thread for models (held busy here), and the block gets it on the main
    // thread once that thread is free.
    auto body = nlohmann::json::array();
    for (int i = 0; i < 10000; ++i)
        body.push_back({ { "vid", std::to_string(i) } });
    server().answerJSON(apiRoute("/Video/getHotVideoAPI"),
        nlohmann::json { { "code", 1 }, { "message", "ok" }, { "body", std::move(body) } }.dump());
    // The destructor sets the promise, so resetting the pointer releases the queued job, and the
    // promise is also set when a failed ASSERT ends the test early, which keeps the model queue
    // from staying blocked.
    struct Gate {
        std::promise<void> open;
        ~Gate() { open.set_value(); }
    };
    auto gate = std::make_unique<Gate>();
    // The shared future is captured by value, so the job waits on the gate for as long as it stays
    // closed; the model for the answer is queued behind it and cannot be made yet.
    RequestTool::modelQueue().async([held = gate->open.get_future().share()] { held.wait(); });

    Delivery named;
    RequestTool::getCurrentDataWithUrl(api("/Video/getHotVideoAPI"), std::nullopt, "VideoObject", record(named));
    // A count of 1 shows the answer has arrived and been handed on; draining the main loop
    // afterwards shows the main thread delivers nothing while the model is still unmade.
    ASSERT_TRUE(runUntil([] { return RequestTool::answersBeingMade() == 1; }));
    kit::RunLoop::main().drain();
    EXPECT_EQ(named.calls, 0) << "the main thread made the model itself";

    // Opening the gate lets the model queue go on; await then expects exactly one delivery, made
    // on the main thread.
    gate.reset();
    await(named);
    EXPECT_FALSE(named.error);
    auto videos = std::dynamic_pointer_cast<VideoObject>(named.result.object);
    ASSERT_TRUE(videos);
    ASSERT_EQ(videos->body->size(), 10000u);
    EXPECT_EQ((*videos->body)[9999]->vid, "9999");
    // The count falls back to 0 once the model has been delivered.
    EXPECT_EQ(RequestTool::answersBeingMade(), 0u);
}

// Both an empty body and a single space count as success even when served as text/html, unlike the
// failure case where a JSON body under text/html is an error: a named class gives a model with
// code 0, and no class gives no JSON.
TEST_F(RequestToolTest, EmptyAnswerIsSuccessWithoutJson)
{
    for (const char* body : { "", " " }) {
        server().answer(apiRoute("/Other/collect"), StandInAnswer::text(body, "text/html"));
        Delivery named;
        RequestTool::getCurrentDataWithUrl(
            api("/Other/collect"), RequestTool::Parameters {}, "BaseObject", record(named));
        await(named);
        EXPECT_FALSE(named.error) << '"' << body << '"';
        ASSERT_TRUE(named.result.object);
        EXPECT_EQ(named.result.object->code, 0u);

        Delivery plain;
        RequestTool::getCurrentDataWithUrl(api("/Other/collect"), std::nullopt, std::nullopt, record(plain));
        await(plain);
        EXPECT_FALSE(plain.error);
        EXPECT_FALSE(plain.result.object);
        EXPECT_FALSE(plain.result.json);
    }
}

TEST_F(RequestToolTest, EachFailureGivesTheClientsErrorAndNoModel)
{
    struct Case {
        const char* name;
        StandInAnswer answer;
        int code;
    };
    // A 500 and a 404 both give kHttpBadStatus, whatever body they carry; a JSON body under
    // text/html gives the content type error; truncated JSON and a lone number at the top level
    // both give kHttpBadJSON.
    const Case cases[] = {
        { "bad status", StandInAnswer::failure(500, R"({"code":1})"), kit::kHttpBadStatus },
        { "not found", StandInAnswer::json(R"({"code":1})", 404), kit::kHttpBadStatus },
        { "content type", StandInAnswer::text(R"({"code":1})", "text/html"), kit::kHttpBadContentType },
        { "invalid JSON", StandInAnswer::json(R"({"code":1)"), kit::kHttpBadJSON },
        { "scalar JSON", StandInAnswer::json("3"), kit::kHttpBadJSON },
    };
    for (const auto& c : cases) {
        server().answer(apiRoute("/User/getUserInfoByParamAPI"), c.answer);
        Delivery delivery;
        RequestTool::getCurrentDataWithUrl(
            api("/User/getUserInfoByParamAPI"), std::nullopt, "UserInfoObject", record(delivery));
        await(delivery);
        EXPECT_FALSE(delivery.result.object) << c.name;
        EXPECT_FALSE(delivery.result.json) << c.name;
        ASSERT_TRUE(delivery.error) << c.name;
        EXPECT_EQ(delivery.error->code, c.code) << c.name;
    }

    // Nothing listens on a port that was bound and closed again.
    std::string closed
        = "http://127.0.0.1:" + std::to_string(closedPort()) + "/index.php?s=API/User/getUserInfoByParamAPI";
    // Connecting to the closed port fails before any answer arrives, and the client's
    // no-connection code reaches the completion with no model.
    Delivery refused;
    RequestTool::getCurrentDataWithUrl(closed, std::nullopt, "UserInfoObject", record(refused));
    await(refused);
    EXPECT_FALSE(refused.result.object);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, kit::kHttpNoConnection);
}

TEST_F(RequestToolTest, PictureUploadSendsFieldsThenTheStrongestCompressedJpeg)
{
    server().answerJSON(apiRoute("/User/uploadPhoto"), R"({"code":1})");
    // A picture with some detail, so that the qualities give different bytes.
    auto picture = kit::Image::createPixels(64, 48);
    auto* pixels = picture->mutablePixels();
    // Rows are stepped by bytesPerRow, since a row may hold more than 64 × 4 bytes; the fourth
    // byte of each pixel is 255 and the others vary with x and y, truncated to a byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 4; ++x)
            pixels[y * picture->bytesPerRow() + x] = static_cast<std::uint8_t>(x % 4 == 3 ? 255 : (x * 7 + y * 13));
    auto strongest = picture->jpegData(0);
    ASSERT_TRUE(strongest);
    // Quality 0 and quality 1 give different bytes, so matching the sent file against quality 0
    // shows which quality was used.
    ASSERT_NE(*strongest, *picture->jpegData(1));

    Delivery delivery;
    RequestTool::uploadImageWithUrl(
        api("/User/uploadPhoto"), RequestTool::Parameters { { "uid", "7" } }, picture, "BaseObject", record(delivery));
    await(delivery);
    ASSERT_TRUE(delivery.result.object);
    EXPECT_EQ(delivery.result.object->code, 1u);

    auto request = server().lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    // Exactly two parts, the form field before the file; only the file part carries a file name
    // and a content type.
    ASSERT_EQ(request->parts.size(), 2u);
    EXPECT_EQ(request->parts[0].name, "uid");
    EXPECT_EQ(request->parts[0].data, "7");
    EXPECT_TRUE(request->parts[0].fileName.empty());
    EXPECT_EQ(request->parts[1].name, "file");
    EXPECT_EQ(request->parts[1].fileName, "photo.jpeg");
    EXPECT_EQ(request->parts[1].contentType, "image/jpeg");
    EXPECT_EQ(request->parts[1].data, std::string(strongest->begin(), strongest->end()));

    // Without a picture nothing is sent, and the completion says why.
    Delivery missing;
    RequestTool::uploadImageWithUrl(api("/User/uploadPhoto"), std::nullopt, nullptr, "BaseObject", record(missing));
    await(missing);
    EXPECT_FALSE(missing.result.object);
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(server().requestCount(), 1u);
}

// The handler holds its answer until after the cancel and a drained main loop, and the completion
// still runs once, with the model.
TEST_F(RequestToolTest, CancelCurrentRequestCancelsNothing)
{
    // The answer waits until the test lets it go, after the cancel.
    std::promise<void> letGo;
    std::shared_future<void> answerMayGo = letGo.get_future().share();
    server().on(apiRoute("/Video/getVideoDetailAPI"), [answerMayGo](const zun::test::StandInRequest&) {
        answerMayGo.wait();
        return StandInAnswer::json(R"({"code":1,"body":{"vid":"3"}})");
    });
    Delivery delivery;
    RequestTool::getCurrentDataWithUrl(
        api("/Video/getVideoDetailAPI&vid=3"), std::nullopt, "VideoDetailObject", record(delivery));
    ASSERT_TRUE(server().waitForRequests(1));
    RequestTool::cancelCurrentRequest();
    kit::RunLoop::main().drain();
    EXPECT_EQ(delivery.calls, 0);
    letGo.set_value();
    await(delivery);
    EXPECT_FALSE(delivery.error);
    auto detail = std::dynamic_pointer_cast<VideoDetailObject>(delivery.result.object);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->code, 1u);
    EXPECT_EQ(detail->body->vid, "3");
}

TEST_F(RequestToolTest, EscapedQueryValuesKeepDigitIdsAndSurviveTheRoundTrip)
{
    EXPECT_EQ(RequestTool::escapeQueryValue("12345"), "12345");

    server().answerJSON(apiRoute("/Video/serachAPI"), R"({"code":1})");
    Delivery delivery;
    const std::string keywords = "a&vid=1 王";
    RequestTool::getCurrentDataWithUrl(api("/Video/serachAPI&keyword=" + RequestTool::escapeQueryValue(keywords)),
        std::nullopt, "VideoObject", record(delivery));
    await(delivery);
    auto request = server().lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryValue("keyword"), keywords);
    EXPECT_FALSE(request->queryValue("vid")) << "an outside value cannot add a parameter";
}

}
