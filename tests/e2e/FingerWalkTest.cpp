// The program itself, driven as a person drives it: the mouse through the X server (a press,
// moves and a release) and the keyboard's keys. It walks the paths where a finger's touch
// and typed keys used to go astray: pulling the games home to refresh it, dragging the
// video page's seek knob forward, twelve chat lines each ended with Return, the copy menu
// of an answer in the chat opened again and a tap elsewhere that takes it away, the upload
// form's game row, and typing after switching to another tab. Where the program's screens
// are is read off the same screens built here against the same sample community.

#include "CommunityFixture.h"

#include "Common/Zun_Application.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Controller/Video/SetVideoUploadInfoViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "Model/Message/MessageItem.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/RecordVideoCell.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/Player/ZunMoviePlayerControl.h"
#include "View/Player/ZunMoviePlayerController.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "View/chatView/ChatNewsLabel.h"
#include "app/Controller/Record/RecordingSupport.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Slider.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

#include <chrono>
#include <thread>

namespace zun::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 568;

kit::Point centre(const kit::View& view)
{
    auto frame = view.convertRectTo(view.bounds(), nullptr);
    return { frame.midX(), frame.midY() };
}

class FingerWalkTest : public ProgramFixture {
protected:
    // Five walks through the sanitised program, each step waiting for the screen to settle.
    FingerWalkTest() { m_watchdogSeconds = 400; }
    void TearDown() override
    {
        if (m_program && m_program->pid() > 0) {
            m_xvfb->closeWindow(m_window);
            EXPECT_EQ(m_program->exitStatus(60), 0);
        }
        m_program.reset();
        m_xvfb.reset();
        ProgramFixture::TearDown();
    }

    // The program at one pixel per point against the sample community, signed in with the
    // sample account from an earlier run, in this test's home.
    void startSignedIn()
    {
        rememberSignedInAccount();
        std::string error;
        m_xvfb = XvfbServer::start(error, 640, 1136);
        ASSERT_TRUE(m_xvfb) << error;
        startProgram();
        waitForWindowAndSignIn();
        m_shown = settled();
        ASSERT_FALSE(m_shown.empty()) << "the games home did not settle";
    }

    // The window's picture once it has not changed for 0.3 s (longer than a screen's
    // animation steps, shorter than a text caret's half-second blink) and, when asked,
    // differs from what was shown before; empty when that does not happen in time.
    Picture settled(bool mustChange = false)
    {
        Picture picture = settledPicture(mustChange ? m_shown : Picture {}, std::chrono::milliseconds(300));
        if (!picture.empty())
            m_shown = picture;
        return picture;
    }

    void click(kit::Point at) { m_xvfb->click(m_window, static_cast<int>(at.x), static_cast<int>(at.y)); }
    // A click that must lead somewhere new.
    void clickOn(kit::Point at, const char* what)
    {
        click(at);
        EXPECT_FALSE(settled(true).empty()) << what << " did not change the screen";
    }
    // A press, moves along the line (a pause after each) and a release.
    void drag(kit::Point from, kit::Point to, int steps, int pauseMilliseconds)
    {
        std::vector<std::pair<int, int>> points;
        for (int i = 0; i <= steps; ++i)
            points.emplace_back(static_cast<int>(from.x + (to.x - from.x) * i / steps),
                static_cast<int>(from.y + (to.y - from.y) * i / steps));
        m_xvfb->drag(m_window, points, pauseMilliseconds);
    }
    // The rows of pixels from y0 to y1 of a picture of the window.
    static Picture band(const Picture& picture, int y0, int y1)
    {
        if (picture.size() < static_cast<std::size_t>(kWidth * y1))
            return {};
        return Picture(picture.begin() + kWidth * y0, picture.begin() + kWidth * y1);
    }
    static kit::Point tabButton(int index) { return { 32.0 + 64 * index, kHeight - 24.5 }; }
    static constexpr kit::Point kBack { 22, 42 };

    Picture m_shown;
};

TEST_F(FingerWalkTest, RefreshSeekChatUploadFormAndTypingAfterATabSwitch)
{
    // Where things are, from the same screens built here.
    auto store = storeRecording("1418000100", 64 * 1024);
    signIn(kUid);
    auto games = show(GameViewController::create());
    // The table makes the rows that show as it lays out.
    ASSERT_TRUE(runUntil(
        [&] {
            window()->layoutIfNeeded();
            return !findAll<GameVideoView>().empty();
        },
        30))
        << "the home shows no video";
    window()->layoutIfNeeded();
    std::shared_ptr<GameVideoView> video;
    for (const auto& candidate : findAll<GameVideoView>()) {
        auto frame = candidate->convertRectTo(candidate->bounds(), nullptr);
        if (frame.minY() > 64 && frame.maxY() < kHeight - 49) {
            video = candidate;
            break;
        }
    }
    ASSERT_TRUE(video) << "no video lies wholly on the home";
    kit::Point onVideo = centre(*video);
    kit::Point onMessages = centre(*games->messageBtn());
    kit::Point onSearch = centre(*games->inputField());

    // The page as the video opens it, once its detail has shaped the player.
    auto page = GameVideoPlayerViewController::create();
    page->setVid(video->vid());
    page->setVideoTitle(video->title());
    page->setVideoUrl(video->videoUrl());
    page->setVObj(video->videoObj());
    games->navigationController()->pushViewController(page, false);
    settle();
    ASSERT_TRUE(runUntil([&] { return page->segment() != nullptr; }, 30)) << "the video's detail did not come";
    window()->layoutIfNeeded();
    ASSERT_TRUE(page->moviePlayer());
    auto slider = page->moviePlayer()->control()->durationSlider();
    kit::Rect track = slider->convertRectTo(slider->bounds(), nullptr);

    auto list = show(MessageViewController::create());
    kit::Rect onTable = list->baseTableView()->convertRectTo(list->baseTableView()->bounds(), nullptr);
    kit::Point onFirstChat { onTable.midX(), onTable.minY() + MessageViewController::kRowHeight / 2 };
    auto chat = ChatViewController::create();
    chat->setUid(kHelperUid);
    show(chat);
    kit::Point onInput = centre(*chat->inputField());
    // The chat opened again after twelve lines and the helper's answers, which shows its
    // newest rows: where the text of the last answer stands.
    std::vector<std::string> lines { "first line", "second line" };
    for (int i = 3; i <= 12; ++i)
        lines.push_back("line " + std::to_string(i));
    std::vector<std::shared_ptr<MessageItem>> talk;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (int from : { 1, 0 }) {
            auto item = std::make_shared<MessageItem>();
            item->uid = kHelperUid;
            item->type = 0;
            item->messagefrom = from;
            item->message = from ? lines[i] : "你好，我是小祖助手。你说的是：“" + lines[i] + "”";
            item->time = std::to_string(1418000000 + 2 * i + (from ? 0 : 1));
            talk.push_back(item);
        }
    auto reopened = ChatViewController::create();
    reopened->setUid(kHelperUid);
    reopened->setMessageList(talk);
    show(reopened);
    window()->layoutIfNeeded();
    std::shared_ptr<ChatNewsLabel> lastAnswer;
    for (const auto& cell : reopened->baseTableView()->visibleCells())
        if (auto row = std::dynamic_pointer_cast<ChatNewsCell>(cell);
            row && row->chatnewview()->news()->text() == talk.back()->message)
            lastAnswer = row->chatnewview()->news();
    ASSERT_TRUE(lastAnswer) << "the last answer is not shown";
    kit::Point onLastAnswer = centre(*lastAnswer);

    auto me = show(UserCenterViewController::create());
    window()->layoutIfNeeded();
    auto recordsRow = findText("我的录制");
    ASSERT_TRUE(recordsRow);
    kit::Point onRecords = centre(*recordsRow);
    auto records = show(MyRecordsViewController::create());
    window()->layoutIfNeeded();
    ASSERT_TRUE(records->cellAtRow(0));
    kit::Point onDate = centre(*records->cellAtRow(0)->date());
    auto editor = VideoEditViewController::create();
    editor->setRecordVideoObj(store);
    show(editor);
    kit::Point onUpload = centre(*editor->upload());
    auto form = SetVideoUploadInfoViewController::create();
    form->setRecordVideoObj(store);
    show(form);
    window()->layoutIfNeeded();
    auto gameField = form->inputField(SetVideoUploadInfoViewController::kGameSection);
    kit::Rect gameText = gameField->convertRectTo(gameField->bounds(), nullptr);
    kit::Point onGameText { gameText.x() + 30, gameText.midY() };
    Zun_Application::sharedApplication().setIsLogin(false);

    startSignedIn();
    if (HasFatalFailure())
        return;

    // 1. A pull on the games home refreshes it, and the header closes again afterwards.
    Picture before = m_shown;
    int ads = community().count(R"("action":"Other/getAdvc")");
    drag({ 160, 150 }, { 160, 420 }, 12, 30);
    EXPECT_TRUE(runUntil([&] { return community().count(R"("action":"Other/getAdvc")") > ads; }, 20))
        << "the pull did not refresh";
    // Pictures may still be arriving after the refresh: the top comes back to where it was
    // in time, which an open header (the list 60 points down) never does.
    EXPECT_TRUE(runUntil([&] { return band(m_xvfb->pixels(m_window), 64, 200) == band(before, 64, 200); }, 30))
        << "the refresh header stayed open";
    settled();

    // 2. The video page: the seek knob dragged forward, fast and then slowly, keeps the page.
    clickOn(onVideo, "the video");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Picture onPage = m_xvfb->pixels(m_window);
    kit::Point knob { track.x() + 4, track.midY() };
    drag(knob, { track.maxX() - 4, track.midY() + 2 }, 4, 5);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(band(m_xvfb->pixels(m_window), 20, 64), band(onPage, 20, 64)) << "the fast drag went back";
    drag(knob, { track.maxX() - 4, track.midY() + 2 }, 20, 60);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(band(m_xvfb->pixels(m_window), 20, 64), band(onPage, 20, 64)) << "the slow drag went back";
    clickOn(kBack, "the back button");

    // 3. Twelve chat lines, each ended with Return, all go out.
    clickOn(onMessages, "the message button");
    clickOn(onFirstChat, "the first conversation");
    click(onInput);
    settled();
    int sent = community().count(R"("event":"privateMsg")");
    int answered = community().count(R"("event":"reply")");
    m_xvfb->typeText("first line");
    m_xvfb->pressKey("Return");
    m_xvfb->typeText("second line");
    m_xvfb->pressKey("Return");
    EXPECT_TRUE(runUntil([&] { return community().count(R"("event":"privateMsg")") == sent + 2; }, 20))
        << "not both lines were sent";
    EXPECT_TRUE(runUntil([&] { return community().count("second line") > 0; }, 20));
    for (std::size_t i = 2; i < lines.size(); ++i) {
        m_xvfb->typeText(lines[i]);
        m_xvfb->pressKey("Return");
    }
    EXPECT_TRUE(runUntil([&] { return community().count(R"("event":"reply")") == answered + 12; }, 30))
        << "not all twelve lines were sent and answered";
    settled();
    clickOn(kBack, "the chat's back button");

    // 3b. In the chat opened again, a tap on the last answer's text shows its copy menu, and a
    // tap elsewhere (the bar's title) takes it away again.
    clickOn(onFirstChat, "the conversation opened again");
    Picture withoutMenu = m_shown;
    clickOn(onLastAnswer, "the last answer's text");
    click({ kWidth / 2.0, 42 });
    EXPECT_TRUE(settled() == withoutMenu) << "a tap elsewhere left the copy menu";
    clickOn(kBack, "the chat's back button");
    clickOn(kBack, "the message list's back button");

    // 4. What is typed after switching tabs reaches no hidden field (the chat was left for the
    // games home).
    click(tabButton(0));
    settled();
    click(onSearch);
    settled();
    m_xvfb->typeText("ab");
    clickOn(tabButton(3), "the discover tab");
    m_xvfb->typeText("cd");
    m_xvfb->pressKey("Return");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(community().count(R"("action":"Video/serachAPI")"), 0) << "the hidden search field searched";

    // 5. The upload form's game row opens the game chooser at a tap on its text.
    clickOn(tabButton(4), "the 我 tab");
    clickOn(onRecords, "the recordings row");
    clickOn(onDate, "the recording");
    clickOn(onUpload, "the upload button");
    int choosers = community().count(R"("action":"Category/getDyncHotGamesAPI")");
    clickOn(onGameText, "the game row");
    EXPECT_TRUE(runUntil([&] { return community().count(R"("action":"Category/getDyncHotGamesAPI")") > choosers; }, 20))
        << "the game row's text did not open the chooser";
}

}
}
