/*
 * Tests of the featured-video tile. Its parts are laid out from its width: a 16:9 thumbnail with
 * the title, the author's head, the nickname and the view count below it. An answer fills them,
 * and one address and one picture win over the others. A tap on the author's head passes through a
 * login gate. SetUp serves two thumbnails and a 58 by 58 face from the media base. TearDown clears
 * the head's opener so that a test's opener does not reach later tests.
 */
#include "View/CustomView/BoutiqueVideoView.h"
#include "Common/Zun_Application.h"
#include "Model/Video/VideoItem.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "app/View/VideoViewFixture.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Label.h"

using zun::BoutiqueVideoView;
using zun::GameVideoView;
using zun::UserHeadView;
using zun::VideoItem;

namespace {

class BoutiqueVideoViewTest : public zun::test::VideoViewFixture {
protected:
    void SetUp() override
    {
        VideoViewFixture::SetUp();
        media = server().url("");
        kit::Settings::set("mediaBaseURL", media);
        server().answer("/media/thumb.png", pictureAnswer(300, 170));
        server().answer("/media/other.png", pictureAnswer(300, 170));
        server().answer("/media/face.png", pictureAnswer(58, 58));
    }

    void TearDown() override
    {
        UserHeadView::setOpener({});
        VideoViewFixture::TearDown();
    }

    std::shared_ptr<BoutiqueVideoView> featured(kit::Rect frame)
    {
        auto view = BoutiqueVideoView::create(frame);
        screen->view()->addSubview(view);
        return view;
    }

    std::string media;
};

TEST_F(BoutiqueVideoViewTest, PartsAreLaidOutFromTheWidth)
{
    // Each width gives a thumbnail w * 9 / 16 high, for example 84.375 at 150, and the tile is 63
    // points taller than that. The fractional widths check that positions keep their fractions.
    for (double w : { 150.0, 177.5, 197.0 }) {
        auto view = featured({ 0, 0, w, w * 9 / 16 + 63 });
        const double top = w * 9 / 16;
        EXPECT_EQ(view->gameVideoView()->frame(), (kit::Rect { 0, 0, w, top })) << w;
        EXPECT_EQ(view->title()->frame(), (kit::Rect { 0, top, w, 20 })) << w;
        // The head is 29 square and sits 25 below the thumbnail. The nickname and the count start
        // at 35, six points past the head, are w - 35 wide and lie 15 apart.
        EXPECT_EQ(view->userHeadView()->frame(), (kit::Rect { 0, top + 25, 29, 29 })) << w;
        EXPECT_EQ(view->nick()->frame(), (kit::Rect { 35, top + 25, w - 35, 15 })) << w;
        EXPECT_EQ(view->hot()->frame(), (kit::Rect { 35, top + 40, w - 35, 15 })) << w;
    }
    // A view made before its width is known lays out again when it gets one.
    auto late = featured({});
    late->setFrame({ 0, 0, 160, 153 });
    late->layoutIfNeeded();
    EXPECT_EQ(late->gameVideoView()->frame(), (kit::Rect { 0, 0, 160, 90 }));
    for (const auto& label : { late->title(), late->nick(), late->hot() })
        EXPECT_EQ(label->font(), kit::Font::systemFont(12));
    EXPECT_EQ(late->title()->textColor(), kit::Color::black());
    EXPECT_EQ(late->nick()->textColor(), kit::Color::rgb255(154, 26, 17));
    EXPECT_EQ(late->hot()->textColor(), kit::Color::white(0.5));
}

TEST_F(BoutiqueVideoViewTest, AVideoFillsTheThumbnailTheTextsAndTheAuthor)
{
    struct Case {
        const char* json;
        std::optional<std::string> plays;
        const char* thumbnail;
    };
    // The video address wins over the page address; the picture over the video picture.
    const Case cases[] = {
        { R"({"video":"/v/1.mp4","url":"/u/1","image":"/media/thumb.png","video_img":"/media/other.png"})", "/v/1.mp4",
            "/media/thumb.png" },
        { R"({"url":"/u/1","video_img":"/media/other.png"})", "/u/1", "/media/other.png" },
        { R"({})", std::nullopt, nullptr },
    };
    double x = 0;
    for (const auto& c : cases) {
        nlohmann::json json = nlohmann::json::parse(c.json);
        // update adds the fields every case shares; none of them overlaps a case's address or
        // picture keys.
        json.update(nlohmann::json::parse(R"({"vid":"21","title":"极限挑战","length":125,"view_count":"88",
            "uid":"9","nickname":"阿祖","userface":"/media/face.png"})"));
        auto item = zun::BaseObject::withDictionary<VideoItem>(json);
        auto view = featured({ x, 0, 150, 147 });
        x += 160;
        view->updateContentViewWithData(item);
        const auto& video = view->gameVideoView();
        // With neither video nor url, as in the empty case, there is no address to play.
        EXPECT_EQ(video->videoUrl(), c.plays ? std::optional(media + *c.plays) : std::nullopt) << c.json;
        EXPECT_EQ(video->vid(), "21");
        EXPECT_EQ(video->title(), "极限挑战");
        EXPECT_EQ(video->videoObj(), item);
        // A length of 125 seconds reads 2 minutes and 5 seconds.
        EXPECT_EQ(video->duration()->text(), "02:05");
        EXPECT_EQ(view->title()->text(), "极限挑战");
        EXPECT_EQ(view->nick()->text(), "阿祖");
        // The tile's count has a space after the colon, unlike the list row's.
        EXPECT_EQ(view->hot()->text(), "人气: 88");
        EXPECT_EQ(view->uid(), "9");
        EXPECT_EQ(view->nickname(), "阿祖");
        EXPECT_EQ(view->userHeadView()->headImageUrl(), media + "/media/face.png");
        ASSERT_TRUE(runUntil([&] { return view->userHeadView()->headImage() != nullptr; }));
        if (c.thumbnail)
            ASSERT_TRUE(runUntil([&] { return video->image() != nullptr; })) << c.json;
        else
            EXPECT_FALSE(video->image());
    }
    // Across the three tiles, each thumbnail path is fetched once. The empty case fetches none.
    EXPECT_EQ(server().requestsTo("/media/thumb.png").size(), 1u);
    EXPECT_EQ(server().requestsTo("/media/other.png").size(), 1u);
    renderPNG();
}

TEST_F(BoutiqueVideoViewTest, TheAuthorsHeadIsTheSharedSmallHeadAndATapOpensTheAuthor)
{
    struct Opened {
        std::string uid;
        std::string nickname;
        bool own = false;
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened;
    int loginPresented = 0;
    // The stand-in of the shell's opener: the gate presents the login while signed out.
    UserHeadView::setOpener({
        [&](std::function<void()> block) {
            if (zun::Zun_Application::sharedApplication().isLogin())
                block();
            else
                ++loginPresented;
        },
        [&](const std::string& uid, const std::string& nickname, bool own) {
            opened.push_back({ uid, nickname, own });
        },
    });
    auto view = featured({ 10, 10, 150, 147 });
    const auto& head = view->userHeadView();
    // The tile's own origin does not move the head, since the frame is relative to the tile:
    // 84.375 + 25.
    EXPECT_EQ(head->frame(), (kit::Rect { 0, 150.0 * 9 / 16 + 25, 29, 29 }));
    EXPECT_TRUE(head->isUserInteractionEnabled());

    // Signed out, the head only asks for the login.
    view->updateContentViewWithData(model<VideoItem>(R"({"vid":"1","uid":"9","nickname":"阿祖"})"));
    tap(*head);
    EXPECT_EQ(loginPresented, 1);
    EXPECT_TRUE(opened.empty());

    // This tap opens author 9. The earlier tap, made while signed out, opened nothing.
    signIn("7");
    tap(*head);
    // Another author's head, then the signed-in user's own.
    view->updateContentViewWithData(model<VideoItem>(R"({"vid":"2","uid":"7","nickname":"我"})"));
    tap(*head);
    // own is true only for the author whose uid, 7, matches the signed-in user.
    EXPECT_EQ(opened, (std::vector<Opened> { { "9", "阿祖", false }, { "7", "我", true } }));

    // A video without an author opens nothing and says so.
    opened.clear();
    view->updateContentViewWithData(model<VideoItem>(R"({"vid":"3"})"));
    // With no uid, the tap opens no author and puts the no-such-user text on screen instead.
    tap(*head);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(findText(UserHeadView::kNoSuchUser));
}

}
