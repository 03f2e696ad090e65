#include "kit/foundation/Settings.h"
#include "kit/net/HttpClient.h"
#include "support/ServerFixture.h"

#include <nlohmann/json.hpp>

using namespace kit;
using namespace zun::test;

namespace {

class HttpStandInTest : public ServerFixture {
protected:
    // The status and body of a GET of the address, through the HTTP client.
    std::pair<long, std::string> fetch(const std::string& url, std::string method = "GET")
    {
        HttpRequest request;
        request.url = url;
        request.method = std::move(method);
        // Stays empty until the client's callback runs; runUntil keeps the run loop turning until
        // it is filled.
        std::optional<Result<HttpResponse>> result;
        HttpClient::shared().send(request, [&](Result<HttpResponse> value) { result = std::move(value); });
        // EXPECT rather than ASSERT, so a timeout still lets the helper return a value.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        // A failed send becomes status 0 with the error text as body; a timed-out send with no
        // result at all gives an empty body.
        if (!result || !*result)
            return { 0, result ? result->error().message : "" };
        return { (*result)->status, (*result)->body };
    }
};

TEST_F(HttpStandInTest, RoutesChooseTheMostSpecificAnswer)
{
    const std::string api = Settings::string("apiBaseURL");
    // API requests go to the server's /index.php?s=API, so api + "/Video/x" reaches the target
    // "/index.php?s=API/Video/x".
    EXPECT_EQ(api, server().url("/index.php?s=API"));
    EXPECT_EQ(Settings::string("mediaBaseURL"), server().baseURL());

    server().answerJSON("/index.php", R"("any")");
    server().answerJSON(apiRoute("/Video/getVideoDetailAPI"), R"("detail")");
    server().answerJSON(apiRoute("/Video/getVideoDetailAPI&vid=3"), R"("three")");
    // A one-shot answer is used by the first matching request ahead of the standing answer on the
    // same route; the first two cases expect "first", then "detail".
    server().answerOnce(apiRoute("/Video/getVideoDetailAPI"), StandInAnswer::json(R"("first")"));
    server().on("/echo", [](const StandInRequest& request) {
        // The query value arrives percent-decoded: "a%20b%2B" becomes "a b+".
        return StandInAnswer::json(nlohmann::json(request.queryValue("q").value_or("")).dump());
    });

    struct Case {
        std::string url;
        long status;
        std::string body;
    };
    // The cases run in order, and the one-shot answer makes that order matter. Case three picks
    // the vid=3 route over its shorter parent, and case four falls back to "/index.php".
    const Case cases[] = {
        { api + "/Video/getVideoDetailAPI&vid=1", 200, R"("first")" },
        { api + "/Video/getVideoDetailAPI&vid=1", 200, R"("detail")" },
        { api + "/Video/getVideoDetailAPI&vid=3&page=0", 200, R"("three")" },
        { api + "/Other/action", 200, R"("any")" },
        { server().url("/echo?q=a%20b%2B"), 200, R"("a b+")" },
        { server().url("/nothing"), 404, "no canned answer for GET /nothing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fetch(c.url), std::make_pair(c.status, c.body));
    }

    // Every case is recorded, the unanswered 404 included.
    EXPECT_EQ(server().requestCount(), std::size(cases));
    // Counting matches by prefix: both vid=1 requests and the vid=3 request fall under the detail
    // route.
    EXPECT_EQ(server().requestsTo(apiRoute("/Video/getVideoDetailAPI")).size(), 3u);
    EXPECT_EQ(server().requestsTo(apiRoute("/Video/getVideoDetailAPI&vid=3")).size(), 1u);
    EXPECT_EQ(server().requests()[2].target(), "/index.php?s=API/Video/getVideoDetailAPI&vid=3&page=0");

    server().clearRequests();
    server().clearAnswers();
    EXPECT_EQ(server().requestCount(), 0u);
    // With the answers cleared, even the catch-all "/index.php" route is gone.
    EXPECT_EQ(fetch(api + "/Other/action").first, 404);
}

TEST_F(HttpStandInTest, HeldRequestsAreRecordedAndAnswerOnRelease)
{
    // A held route keeps the request open until release().
    server().hold("/held", StandInAnswer::json("[1]", 201));
    server().fail("/broken", 503, "down");
    std::optional<Result<HttpResponse>> held;
    HttpRequest request;
    request.url = server().url("/held");
    request.method = "POST";
    request.form = std::vector<std::pair<std::string, std::string>> { { "a", "1" } };
    HttpClient::shared().send(request, [&](Result<HttpResponse> value) { held = std::move(value); });
    // The request must be seen by the server before its form can be read.
    ASSERT_TRUE(runUntil([&] { return server().requestCount() == 1; }));
    EXPECT_EQ(server().lastRequest()->formValue("a"), "1");
    // A held request does not hold back other requests, and fail answers with the status and body
    // it was given.
    EXPECT_EQ(fetch(server().url("/broken"), "DELETE"), std::make_pair(503L, std::string("down")));
    EXPECT_FALSE(held);

    server().release();
    ASSERT_TRUE(runUntil([&] { return held.has_value(); }));
    ASSERT_TRUE(*held);
    EXPECT_EQ((*held)->status, 201);
    EXPECT_EQ((*held)->body, "[1]");
}

TEST_F(HttpStandInTest, OneDroppedAnswerIsOneFailureAndLargeFormsArrive)
{
    // The first request opens a connection that a client could reuse; a drop on it must
    // still reach the client as a failure, not as a silent retry.
    server().answerJSON("/form", "{}");
    EXPECT_EQ(fetch(server().url("/form")).first, 200);
    // Drops the connection without an answer, on the route the first fetch already used.
    server().answerOnce("/form", StandInAnswer::dropped());
    std::optional<Result<JsonAnswer>> dropped;
    HttpRequest request;
    request.url = server().url("/form");
    request.form = std::vector<std::pair<std::string, std::string>> { { "text", std::string(100000, 'x') } };
    HttpClient::shared().sendJSON(request, [&](Result<JsonAnswer> value) { dropped = std::move(value); });
    ASSERT_TRUE(runUntil([&] { return dropped.has_value(); }));
    ASSERT_FALSE(*dropped);
    EXPECT_EQ(dropped->error().code, kHttpConnectionLost);
    // Two requests in total means the drop was not retried.
    EXPECT_EQ(server().requestCount(), 2u);
    EXPECT_EQ(server().lastRequest()->formValue("text")->size(), 100000u);
}

}

namespace {

TEST_F(HttpStandInTest, AStandInDestroyedAtOnceDoesNotHang)
{
    for (int i = 0; i < 20; ++i)
        HttpStandIn other;
}

TEST_F(HttpStandInTest, AReleaseAsSoonAsTheRequestIsSeenIsNotLost)
{
    for (int round = 0; round < 10; ++round) {
        server().hold("/held", StandInAnswer::json("{}"));
        std::optional<Result<HttpResponse>> held;
        HttpRequest request;
        request.url = server().url("/held");
        HttpClient::shared().send(request, [&](Result<HttpResponse> value) { held = std::move(value); });
        // The count is cumulative over rounds, so round r waits for r + 1 requests before
        // releasing at once.
        ASSERT_TRUE(server().waitForRequests(static_cast<std::size_t>(round) + 1));
        server().release();
        ASSERT_TRUE(runUntil([&] { return held.has_value(); }, 5)) << round;
    }
}

}
