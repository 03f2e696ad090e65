// The web view on the real engine, against pages from the stand-in: the page's text shows
// in the view's pixels, a tap on a link navigates, and every navigation asks the delegate,
// which can refuse it; addresses other than http and https never load; a shown page, and
// the program after it, leave the main loop asleep until something happens. Where the
// engine cannot run here, the tests skip and say why.

#include "kit/ui/WebView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"
#include "support/HttpStandIn.h"
#include "support/LoopTurns.h"

#include <string>
#include <utility>
#include <vector>

using namespace kit;

namespace zun::test {
namespace {

struct Recorder : WebViewDelegate {
    std::vector<std::pair<std::string, WebViewNavigationType>> asked;
    int finished = 0;
    std::vector<std::string> failures;
    bool shouldStartLoadWithRequest(WebView&, const URLRequest& request, WebViewNavigationType type) override
    {
        asked.emplace_back(request.url, type);
        return request.url.find("/refused") == std::string::npos;
    }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoad(WebView&, const std::string& message) override { failures.push_back(message); }
    [[nodiscard]] bool wasAsked(const std::string& suffix, WebViewNavigationType type) const
    {
        for (const auto& [url, kind] : asked)
            if (kind == type && url.size() >= suffix.size()
                && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        return false;
    }
};

// Pixels of the view's rendering that are close to the colour (0xRRGGBB).
int pixelsLike(WebView& view, std::uint32_t rgb)
{
    auto image = view.render(1);
    int count = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            std::uint32_t p = image->pixelAt(x, y);
            bool close = true;
            for (int shift : { 0, 8, 16 }) {
                int a = static_cast<int>((p >> shift) & 0xff);
                int b = static_cast<int>((rgb >> shift) & 0xff);
                close = close && std::abs(a - b) < 60;
            }
            count += close ? 1 : 0;
        }
    return count;
}

constexpr const char* kPage = R"(<!doctype html><html><body style="margin:0;background:#fff">
<h1 style="color:#ff0000;font-size:40px;margin:0">Hello web</h1>
<a href="/refused" style="position:absolute;left:0;top:60px;width:320px;height:60px;display:block">no</a>
<a href="com.zunogame://start_record" style="position:absolute;left:0;top:140px;width:320px;height:60px;display:block">app</a>
<a href="/next" style="position:absolute;left:0;top:220px;width:320px;height:60px;display:block">next</a>
</body></html>)";
constexpr const char* kNext = R"(<!doctype html><html><body style="margin:0;background:#00c000">
<p style="font-size:30px">Next</p></body></html>)";

class WebViewTest : public Fixture {
protected:
    // Loads the stand-in's "/page" into a view that fills a key window, reporting to the
    // recorder, and waits until the page's red heading shows. None when that did not
    // happen: a failure, or a skip where the engine cannot run.
    std::shared_ptr<WebView> showPage()
    {
        server.answer("/page", StandInAnswer::text(kPage, "text/html"));
        window = Window::create({ 0, 0, 320, 480 });
        auto web = WebView::create(window->bounds());
        web->setDelegate(recorder);
        window->addSubview(web);
        window->makeKeyAndVisible();
        if (!web->loadRequest({ server.url("/page") })
            || !runUntil([&] { return recorder->finished > 0 || !recorder->failures.empty(); }, 60)) {
            ADD_FAILURE() << "the page neither loaded nor failed";
            return nullptr;
        }
        if (!recorder->failures.empty()) {
            [&] { GTEST_SKIP() << "the web engine cannot run here: " << recorder->failures.front(); }();
            return nullptr;
        }
        if (!runUntil([&] { return pixelsLike(*web, 0xff0000) > 100; }, 20)) {
            ADD_FAILURE() << "the heading's red text does not show in the view";
            return nullptr;
        }
        return web;
    }

    HttpStandIn server;
    std::shared_ptr<Window> window;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WebViewTest, ShowsThePageAndAsksBeforeEveryNavigation)
{
    server.answer("/next", StandInAnswer::text(kNext, "text/html"));
    StandInAnswer redirect = StandInAnswer::text("", "text/html", 302);
    redirect.headers.emplace_back("Location", "/next");
    server.answer("/redirect", redirect);
    server.answer("/gone", StandInAnswer::dropped());

    {
        auto web = showPage();
        if (!web)
            return;
        EXPECT_TRUE(recorder->wasAsked("/page", WebViewNavigationType::Other));

        // A refused link does not load; a link to the app's own scheme reaches the delegate
        // and loads nothing either.
        window->tap({ 160, 90 });
        window->tap({ 160, 170 });
        EXPECT_TRUE(runUntil(
            [&] {
                return recorder->wasAsked("/refused", WebViewNavigationType::LinkClicked)
                    && recorder->wasAsked("com.zunogame://start_record", WebViewNavigationType::LinkClicked);
            },
            20));
        runFor(0.3);
        EXPECT_TRUE(server.requestsTo("/refused").empty());
        EXPECT_EQ(web->loadedURLs(), std::vector<std::string>({ server.url("/page") }));

        // A link that the delegate lets go loads its page.
        window->tap({ 160, 250 });
        EXPECT_TRUE(runUntil([&] { return pixelsLike(*web, 0x00c000) > 20000; }, 20)) << "the next page shows";
        EXPECT_TRUE(recorder->wasAsked("/next", WebViewNavigationType::LinkClicked));
        EXPECT_EQ(server.requestsTo("/next").size(), 1u);

        // A redirect asks again, for where it leads.
        recorder->asked.clear();
        int finishedBefore = recorder->finished;
        ASSERT_TRUE(web->loadRequest({ server.url("/redirect") }));
        EXPECT_TRUE(runUntil([&] { return recorder->finished > finishedBefore; }, 20));
        EXPECT_TRUE(recorder->wasAsked("/redirect", WebViewNavigationType::Other));
        EXPECT_TRUE(recorder->wasAsked("/next", WebViewNavigationType::Other)) << "the redirect's target";

        // Only http and https load, even when the delegate lets them.
        EXPECT_FALSE(web->loadRequest({ "file:///etc/passwd" }));
        EXPECT_FALSE(web->loadRequest({ "javascript:alert(1)" }));
        EXPECT_TRUE(recorder->wasAsked("file:///etc/passwd", WebViewNavigationType::Other));

        // A page that cannot be reached is a failure, with a message in the view.
        ASSERT_TRUE(web->loadRequest({ server.url("/gone") }));
        EXPECT_TRUE(runUntil([&] { return !recorder->failures.empty(); }, 20));
        EXPECT_FALSE(web->failure().empty());
        EXPECT_GT(pixelsLike(*web, 0x666666), 50) << "the view says the page cannot be shown";
        web->removeFromSuperview();
    }
    window.reset();
    // The page, its backend and the engine's helper processes end with the view.
    EXPECT_TRUE(runUntil([] { return !WebView::engineBusy(); }, 20));
}

int loopTurnsOver(double seconds)
{
    return turnsOver(seconds, [](double wait) { RunLoop::main().runOnce(wait); });
}

TEST_F(WebViewTest, AShownPageAndTheLoopAfterItSleepUntilSomethingHappens)
{
    auto web = showPage();
    if (!web)
        return;

    // A page that shows and does nothing wakes the loop for what the engine does, not at
    // intervals of its own.
    EXPECT_LE(loopTurnsOver(1), 10);

    web->removeFromSuperview();
    web.reset();
    window.reset();
    ASSERT_TRUE(runUntil([] { return !WebView::engineBusy(); }, 20));
    // The engine stays loaded for the rest of the program; the loop sleeps through it.
    EXPECT_LE(loopTurnsOver(1), 3);
}

}
}
