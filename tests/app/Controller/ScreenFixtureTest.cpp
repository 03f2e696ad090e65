// The screen fixture itself, on a small screen of its own: a request sent while the screen
// loads reaches the stand-in and its answer shows once the run loop delivered it; a tap
// on a button's title reaches the button as a finger's would; a tap on a covered or
// hidden view fails the test, naming what the finger touched instead.

#include "support/ScreenFixture.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"

#include <gtest/gtest-spi.h>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

// Asks for its title when it loads and shows it; a button counts its taps and a cover can
// be laid over the button.
class TitleScreen : public kit::ViewController {
public:
    static std::shared_ptr<TitleScreen> create() { return std::shared_ptr<TitleScreen>(new TitleScreen()); }

    void viewDidLoad() override
    {
        titleLabel = kit::Label::create({ 20, 100, 280, 40 });
        view()->addSubview(titleLabel);
        button = kit::Button::create(kit::ButtonType::Custom, { 20, 200, 120, 44 });
        button->setTitle("点我");
        button->addAction([this](kit::Control&) { ++taps; }, kit::ControlEvent::TouchUpInside);
        view()->addSubview(button);
        cover = kit::View::create({ 0, 180, 320, 100 });
        cover->setHidden(true);
        view()->addSubview(cover);

        kit::HttpRequest request;
        request.url = kit::Settings::string("apiBaseURL") + "/Video/getVideoDetailAPI&vid=3";
        std::weak_ptr<TitleScreen> weak = self<TitleScreen>();
        kit::HttpClient::shared().sendJSON(std::move(request), [weak](kit::Result<kit::JsonAnswer> answer) {
            auto screen = weak.lock();
            if (screen && answer && answer->json)
                screen->titleLabel->setText(answer->json->value("title", ""));
        });
    }

    std::shared_ptr<kit::Label> titleLabel;
    std::shared_ptr<kit::Button> button;
    std::shared_ptr<kit::View> cover;
    int taps = 0;

private:
    TitleScreen() = default;
};

using ScreenFixtureTest = ScreenFixture;

TEST_F(ScreenFixtureTest, AnswersReachTheShownScreenAndTapsGoWhereAFingerWould)
{
    answer("/Video/getVideoDetailAPI", R"({"title":"第一关"})");
    auto screen = show(TitleScreen::create());
    EXPECT_EQ(visible<TitleScreen>(), screen);
    EXPECT_EQ(waitForRequest("/Video/getVideoDetailAPI").queryValue("vid"), "3");
    ASSERT_TRUE(waitForText("第一关"));
    EXPECT_EQ(find<kit::Button>(), screen->button);

    // The title is a label inside the button: the button takes the finger for it.
    tap("点我");
    EXPECT_EQ(screen->taps, 1);
    renderPNG();

    screen->cover->setHidden(false);
    EXPECT_NONFATAL_FAILURE(tap(*screen->button), "touches kit::View");
    EXPECT_EQ(screen->taps, 1) << "the cover took the finger";
    screen->cover->setHidden(true);
    screen->button->setHidden(true);
    EXPECT_FALSE(findText("点我")) << "hidden views show no text";
    EXPECT_NONFATAL_FAILURE(tap(*screen->button), "is not shown");
    EXPECT_EQ(screen->taps, 1);
}

TEST_F(ScreenFixtureTest, ARequestThatNeverComesFailsTheTest)
{
    show(TitleScreen::create());
    EXPECT_NONFATAL_FAILURE(waitForRequest("/Video/getVideoDetailAPI", 2, 0.5), "expected 2 request(s)");
}

}
}
