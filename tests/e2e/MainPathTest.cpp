// A user's main path through the client against the sample community, with the real
// shell, managers and channel: the app starts on the games tab, the dynamics tab asks a
// signed-out user to sign in, the login manager signs in and brings the waiting greeting,
// the tab buttons switch the tabs, a chat message is sent, acknowledged and answered by a
// sample user, and a recording is uploaded in slices and then listed as the user's video.
// It grows as the screens land: each step goes through the screens that exist. The
// program itself starts against the sample community the way scripts/run starts it.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/UploadManager/UploaderManager.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomTabBarController.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "support/XvfbServer.h"

#include <cstdlib>
#include <fstream>

namespace zun::test {
namespace {

using json = nlohmann::json;

class MainPathTest : public ShellFixture {
protected:
    static Zun_Application& app() { return Zun_Application::sharedApplication(); }

    // The cached conversation with the user: the newest messages, oldest first.
    std::vector<std::shared_ptr<MessageItem>> conversation(const std::string& uid)
    {
        auto found = app().messageDict().find(uid);
        return found == app().messageDict().end() ? std::vector<std::shared_ptr<MessageItem>> {} : found->second;
    }
    bool conversationHas(const std::string& uid, const std::function<bool(const MessageItem&)>& match)
    {
        for (const auto& message : conversation(uid))
            if (message && match(*message))
                return true;
        return false;
    }
};

TEST_F(MainPathTest, SignsInWalksTheTabsChatsAndUploadsARecording)
{
    launch();
    EXPECT_TRUE(visible<GameViewController>());

    // Signed out, the dynamics tab asks for a sign-in first.
    pressTab(1);
    EXPECT_TRUE(visible<IntroduceViewController>());

    // The login manager signs in; the login screen closes and the greeting that waited
    // for the account is in its conversation.
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    ASSERT_TRUE(runUntil([] { return app().isLogin(); }, 20));
    EXPECT_EQ(app().userid(), kUid);
    EXPECT_EQ(app().nickname(), "祖诺玩家");
    ASSERT_TRUE(runUntil([&] { return !conversation(kHelperUid).empty(); }, 20));
    settle();
    EXPECT_FALSE(visible<IntroduceViewController>()) << "the login screen stays after the sign-in";
    ASSERT_TRUE(runUntil([&] { return app().userbody() != nullptr; }, 20)) << "the profile did not arrive";
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 20))
        << "the channel did not announce the user";

    // The tabs, each by its button.
    pressTab(1);
    EXPECT_TRUE(visible<DynamicViewController>());
    pressTab(3);
    EXPECT_TRUE(visible<DiscoverViewController>());
    pressTab(4);
    EXPECT_TRUE(visible<UserCenterViewController>());
    pressTab(0);
    EXPECT_TRUE(visible<GameViewController>());
    renderPNG("-games");

    // A chat message, stored as sent the way the chat screen stores it, is acknowledged
    // and answered by the sample user.
    std::string time = std::to_string(std::time(nullptr));
    auto sent = std::make_shared<MessageItem>();
    sent->uid = kHelperUid;
    sent->message = "你好，小祖";
    sent->type = 0;
    sent->time = time;
    sent->messagefrom = 1;
    sent->status = 1;
    app().insertMessageItem(sent);
    SocketIOManager::sharedManager().sendMessage(json { { "fromid", kUid }, { "from", "祖诺玩家" },
        { "to", "小祖助手" }, { "toid", kHelperUid }, { "time", time }, { "message", "你好，小祖" } });
    EXPECT_TRUE(runUntil(
        [&] {
            return conversationHas(
                kHelperUid, [&](const MessageItem& m) { return m.messagefrom == 1 && m.status == 3; });
        },
        20))
        << "the sent message was not acknowledged";
    EXPECT_TRUE(runUntil(
        [&] {
            return conversationHas(kHelperUid, [](const MessageItem& m) {
                return m.messagefrom == 0 && m.message && m.message->find("你好，小祖") != std::string::npos;
            });
        },
        20))
        << "the sample user did not answer";

    // A recording of two slices is uploaded and then listed as the user's video.
    std::string stamp = "1797000000";
    std::string movie(VideoManager::kSliceSize + 300'000, '\0');
    for (std::size_t i = 0; i < movie.size(); ++i)
        movie[i] = static_cast<char>((i * 13) % 251);
    std::ofstream(VideoManager::getVideoPathWithName(stamp + ".mov"), std::ios::binary) << movie;
    VideoManager::saveVideoThumb(kit::Image::withColor(kit::Color::rgb255(154, 26, 17), { 64, 36 }), stamp + ".png");
    auto record = std::make_shared<RecordObject>(
        "我的第一段录像", stamp + ".mov", stamp + ".png", 3.0, static_cast<std::int64_t>(movie.size()), stamp);
    record->ccid = "3";
    record->gameName = "极速飞车";
    record->tag = "飞车,录像";
    record->descripe = "端到端测试上传的录像";
    app().saveRecordData(*record);
    auto& uploader = UploaderManager::sharedInstance();
    uploader.beginUploadVideoToZun(record);
    ASSERT_TRUE(uploader.isUploading());
    ASSERT_TRUE(runUntil([&] { return !uploader.isUploading(); }, 30));
    EXPECT_EQ(record->status, 2) << "the upload did not end as uploaded";
    EXPECT_EQ(community().count(R"("event":"upload","vid")"), 1);
    json mine = fetch(Endpoints::url("/Video/getMyVideoAPI", { { "uid", kUid } }));
    ASSERT_TRUE(mine["body"].is_array()) << mine.dump();
    ASSERT_FALSE(mine["body"].empty()) << "the upload is not listed";
    EXPECT_EQ(mine["body"][0]["title"], "我的第一段录像");
    EXPECT_EQ(mine["body"][0]["game"], "极速飞车");
}

TEST_F(MainPathTest, TheProgramStartsAgainstTheSampleCommunityUnderXvfb)
{
    std::string error;
    auto xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(xvfb) << error;
    auto shot = home() / "start.png";
    std::string origin = community().origin();
    std::string command = "env ZUN_HOME='" + (home() / "program").string() + "' ZUN_apiBaseURL='" + origin
        + "/index.php?s=API' ZUN_mediaBaseURL='" + origin + "' ZUN_chatMediaBaseURL='" + origin
        + "' ZUN_messageServerHost='127.0.0.1:" + std::to_string(community().port())
        + "' '" ZUN_PROGRAM "' --screenshot '" + shot.string() + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(std::filesystem::exists(shot));
    // At start the program registers the device with the community it was pointed at.
    EXPECT_TRUE(runUntil([&] { return community().count(R"("action":"Other/saveObject")") == 1; }, 10));
}

}
}
