// The login manager against the local stand-in: the requests of each login path in their
// order and what each leaves in the store, the keychain and the state object; automatic
// login of each kind; device registration with absent fields; the import of offline
// messages with a real AMR voice, a picture and names that try to leave their folder.

#include "Common/LoginManager/LoginManager.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/LoginManager/OfflineMessageStore.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/SQLManager/DBManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/VoiceFileConverter.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "support/ServerFixture.h"
#include "support/ToneWav.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

const std::string kLogin = "/Login/loginAPI";
const std::string kSdk = "/Login/loginBySdk";
const std::string kProfile = "/User/getUserInfoByParamAPI";
const std::string kDevice = "/Other/saveObject";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// A PNG picture of width x height pixels; with noise its pixels do not compress, so that
// the file is about three bytes a pixel long.
std::string pngPicture(int width, int height, bool noise = false)
{
    auto image = kit::Image::createPixels(width, height);
    auto* pixels = image->mutablePixels();
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * image->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[x] = 0xff000000u | (noise ? state & 0xffffffu : 0x3050c0u);
        }
    }
    auto png = image->pngData();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// The PNG with an ancillary chunk of `size` bytes of its own kind after its header, which
// decoders skip.
std::string withPrivateChunk(const std::string& png, std::size_t size)
{
    auto be32 = [](std::uint32_t v) {
        return std::string { static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v) };
    };
    std::string body = "zuNk" + std::string(size, 'x');
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : body) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The signature (8 bytes) and the header chunk (25 bytes) come first.
    return png.substr(0, 33) + be32(static_cast<std::uint32_t>(size)) + body + be32(~crc) + png.substr(33);
}

class LoginManagerTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A port nobody listens on: the channel's connection attempt fails quietly.
        kit::Settings::set("messageServerHost", "127.0.0.1:1");
        Zun_Application::resetSharedApplicationForTesting();
        auto& manager = LoginManager::sharedInstance();
        manager.setLoginStatus(false);
        manager.setLoginType(LoginManager::kLoginTypeAccount);
        server().answerJSON(apiRoute(kProfile), R"({"code":1,"body":{"uid":"7","nickname":"Ann"}})");
        server().answerJSON(apiRoute(kDevice), R"({"code":1})");
    }
    void TearDown() override
    {
        SocketIOManager::sharedManager().disConnectSocket();
        ServerFixture::TearDown();
        kit::Application::sharedApplication().reset();
    }

    // Quits the launched application as the window's close does, with the HTTP client's
    // thread ended and the main loop drained, and returns what it logged meanwhile.
    std::string quitAndReadLog()
    {
        testing::internal::CaptureStderr();
        kit::Application::sharedApplication().terminate();
        kit::HttpClient::shared().shutdown();
        kit::RunLoop::main().drain();
        return testing::internal::GetCapturedStderr();
    }

    // Answers the sign-in as the user, with `each` short texts ("UID/N", a second apart)
    // from each of the partners.
    void answerSignInWithShortTexts(
        const std::string& user, const std::string& nickname, std::initializer_list<std::string> uids, int each)
    {
        nlohmann::json partners = nlohmann::json::array();
        for (const std::string& uid : uids) {
            nlohmann::json messages = nlohmann::json::array();
            for (int i = 0; i < each; ++i)
                messages.push_back({ { "type", 0 }, { "message", uid + "/" + std::to_string(i) },
                    { "time", std::to_string(1418000000 + i) } });
            partners.push_back({ { "uid", uid }, { "nickname", "n" + uid }, { "msg", messages } });
        }
        server().answerJSON(apiRoute(kLogin),
            nlohmann::json {
                { "code", 1 }, { "body", { { "uid", user }, { "nickname", nickname }, { "message", partners } } } }
                .dump());
    }

    // The sign-in's answer for the user with two texts of 300,000 ideographs from the
    // partner, of which the stand-in sends the first half and then holds the rest until
    // release(); the texts.
    std::vector<std::string> heldSignIn(const std::string& user, const std::string& partner)
    {
        std::string ideographs;
        for (int i = 0; i < 300'000; ++i)
            ideographs += "字";
        std::vector<std::string> texts = { "0" + ideographs, "1" + ideographs };
        nlohmann::json messages = nlohmann::json::array();
        for (std::size_t i = 0; i < texts.size(); ++i)
            messages.push_back({ { "type", 0 }, { "message", texts[i] }, { "time", std::to_string(1418000000 + i) } });
        nlohmann::json answer = { { "code", 1 },
            { "body",
                { { "uid", user }, { "nickname", "Cy" },
                    { "message", { { { "uid", partner }, { "nickname", "Ed" }, { "msg", messages } } } } } } };
        StandInAnswer held = StandInAnswer::json(answer.dump());
        m_heldBodySize = held.body.size();
        held.stallAfterBytes = held.body.size() / 2;
        held.stallSeconds = StandInAnswer::kForever;
        server().answer(apiRoute(kLogin), held);
        return texts;
    }
    std::size_t m_heldBodySize = 0;
    // Whether the first bytes of the sign-in's answer have arrived.
    static bool answerBegan()
    {
        auto progress = LoginManager::sharedInstance().signInProgress();
        return progress && progress->received > 0;
    }

    // The API actions of the recorded requests, in order of arrival.
    std::vector<std::string> actions()
    {
        std::vector<std::string> out;
        for (auto const& request : server().requests()) {
            auto target = request.target();
            auto api = target.find("s=API");
            if (api == std::string::npos) {
                out.push_back(request.path);
                continue;
            }
            auto action = target.substr(api + 5);
            out.push_back(action.substr(0, action.find('&')));
        }
        // The profile refresh and the device registration leave together, so they can reach
        // the server in either order; they are listed in the order the client sends them.
        auto profile = std::ranges::find(out, kProfile);
        auto device = std::ranges::find(out, kDevice);
        if (profile != out.end() && device != out.end() && device + 1 == profile)
            std::iter_swap(profile, device);
        return out;
    }
    // Waits until `last` has arrived and every answer the client was sent has been handled,
    // then a little longer for any request that left with it.
    bool settledWith(const std::string& last, double timeoutSeconds = 10)
    {
        bool seen = runUntil(
            [&] {
                auto arrived = actions();
                return std::ranges::find(arrived, last) != arrived.end() && kit::HttpClient::shared().unanswered() == 0;
            },
            timeoutSeconds);
        runFor(0.2);
        return seen && actions().back() == last;
    }
    // Waits until no stored message of the partners has its file still coming (status 1).
    bool filesEnded(const std::vector<std::string>& uids, double timeoutSeconds = 30)
    {
        return runUntil(
            [&] {
                for (auto const& uid : uids)
                    for (auto const& message : Zun_Application::sharedApplication().readAllMessageByUid(uid))
                        if (message->status == 1)
                            return false;
                return true;
            },
            timeoutSeconds);
    }
    // The API actions of the recorded requests, without the offline files and the channel.
    std::vector<std::string> apiActions()
    {
        auto all = actions();
        std::erase_if(all, [](const std::string& action) {
            return action.starts_with("/files/") || action.starts_with("/socket.io/");
        });
        return all;
    }
    // The offline files requested, in order of arrival.
    std::vector<std::string> fileActions()
    {
        auto all = actions();
        std::erase_if(all, [](const std::string& action) { return !action.starts_with("/files/"); });
        return all;
    }
};

TEST_F(LoginManagerTest, OwnAccountLoginRunsTheStepsInOrderAndKeepsThePasswordInTheKeychainOnly)
{
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"7","nickname":"Ann"}})");
    auto& app = Zun_Application::sharedApplication();
    app.setDeviceToken("abcd01");
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "s3cret");
    ASSERT_TRUE(settledWith(kDevice));

    EXPECT_EQ(actions(), (std::vector<std::string> { kLogin, kProfile, kDevice }));
    auto login = server().requestsTo(apiRoute(kLogin)).at(0);
    EXPECT_EQ(login.formValue("login"), "13800000000");
    EXPECT_EQ(login.formValue("password"), "s3cret");
    EXPECT_EQ(login.formValue("type"), "2");
    EXPECT_EQ(server().requestsTo(apiRoute(kProfile)).at(0).target().substr(0, 1), "/");
    EXPECT_NE(server().requestsTo(apiRoute(kProfile)).at(0).target().find("&value=7"), std::string::npos);
    auto device = server().requestsTo(apiRoute(kDevice)).at(0);
    EXPECT_EQ(device.formValue("platform"), "ios");
    EXPECT_EQ(device.formValue("uid"), "7");
    EXPECT_EQ(device.formValue("xg_token"), "abcd01");
    EXPECT_EQ(device.formValue("ext_id"), LoginManager::getChannelID());

    EXPECT_TRUE(app.isLogin());
    EXPECT_EQ(app.userid(), "7");
    EXPECT_EQ(app.nickname(), "Ann");
    ASSERT_TRUE(runUntil([&] { return app.userbody() != nullptr; }));
    EXPECT_TRUE(LoginManager::sharedInstance().loginStatus());
    auto& defaults = kit::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("loginStatus"));
    EXPECT_EQ(defaults.integerForKey("loginType"), 0);
    EXPECT_EQ(defaults.stringForKey("account"), "13800000000");
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, "password"), "s3cret");
    // The password is in no preferences file.
    for (auto const& entry : fs::recursive_directory_iterator(kit::Directories::preferences()))
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path()).find("s3cret"), std::string::npos) << entry.path();
        }
}

// While a login waits for the server the progress indicator says "登录中..." over the
// window, and its spinner turns.
TEST_F(LoginManagerTest, TheLoginIndicatorTurnsWhileTheServerIsWaitedFor)
{
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    server().hold(apiRoute(kLogin), StandInAnswer::json(R"({"code":1,"body":{"uid":"7","nickname":"Ann"}})"));
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "s3cret");
    ASSERT_TRUE(runUntil([&] { return !server().requestsTo(apiRoute(kLogin)).empty(); }));
    ASSERT_TRUE(kit::ProgressHUD::isVisible());
    EXPECT_EQ(kit::ProgressHUD::status(), "登录中...");
    auto picture = [&] { return window->render(1)->pngData().value_or(std::vector<std::uint8_t> {}); };
    auto shown = picture();
    for (int turn = 1; turn < kit::ActivityIndicator::kSpokes; ++turn) {
        advance(kit::ActivityIndicator::kTurnInterval);
        auto now = picture();
        EXPECT_TRUE(now != shown) << "turn " << turn;
        shown = now;
    }

    server().release();
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_TRUE(Zun_Application::sharedApplication().isLogin());
    advance(3);
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
}

TEST_F(LoginManagerTest, RefusedLoginsStoreNothingAndRegisterTheDeviceOnlyOnTheProviderAndAutomaticPaths)
{
    server().answerJSON(apiRoute(kLogin), R"({"code":3})");
    server().answerJSON(apiRoute(kSdk), R"({"code":3})");
    auto& manager = LoginManager::sharedInstance();

    manager.zunoLoginWithAccount("13800000000", "wrong");
    ASSERT_TRUE(settledWith(kLogin));
    runFor(0.2);
    EXPECT_EQ(actions(), std::vector<std::string> { kLogin });
    EXPECT_FALSE(manager.loginStatus());
    EXPECT_FALSE(kit::UserDefaults::standard().stringForKey("account"));
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, "password"));

    server().clearRequests();
    WeiXinManager::sharedInstance().setWxlogin(true);
    manager.setLoginType(LoginManager::kLoginTypeQQ);
    manager.loginWithData({ { "type", "qq" }, { "openid", "OPEN" }, { "info", "{}" } });
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(actions(), (std::vector<std::string> { kSdk, kDevice }));
    EXPECT_FALSE(WeiXinManager::sharedInstance().wxlogin()) << "a refused provider login ends the WeChat attempt";
    EXPECT_FALSE(manager.loginStatus());
    EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
    EXPECT_FALSE(server().requestsTo(apiRoute(kDevice)).at(0).formValue("uid"));
}

// An answer that says yes but whose body cannot be read as a login signs nobody in, on
// any path: it fails as a network error does, and nothing is kept or sent for a user.
TEST_F(LoginManagerTest, AnAnswerOfTheWrongTypesIsAFailedLoginWithNothingHalfSet)
{
    const char* answers[] = {
        R"({"code":1,"body":{"uid":{"id":7},"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":["7"],"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":null,"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"","nickname":7}})",
        R"({"code":1,"body":{"nickname":"Ann"}})",
        R"({"code":1,"body":[7,"Ann"]})",
        R"({"code":1,"body":"7"})",
        R"({"code":1})",
        // A user id is a positive decimal integer, as a JSON integer or a text of digits
        // only: none of these may go out as uid=1, uid=0 or uid=..%2F..%2Fx.
        R"({"code":1,"body":{"uid":true,"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"0","nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":0,"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"-5","nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":-5,"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"10001.5","nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":10001.5,"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"99999999999999999999999","nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":99999999999999999999999,"nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"../../x","nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":" 10001 ","nickname":"Ann"}})",
        R"({"code":1,"body":{"uid":"+10001","nickname":"Ann"}})",
    };
    auto& manager = LoginManager::sharedInstance();
    auto& app = Zun_Application::sharedApplication();
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        server().clearRequests();
        server().answerJSON(apiRoute(kLogin), answer);
        server().answerJSON(apiRoute(kSdk), answer);

        manager.setLoginType(LoginManager::kLoginTypeAccount);
        manager.zunoLoginWithAccount("13800000000", "s3cret");
        ASSERT_TRUE(settledWith(kLogin));
        EXPECT_EQ(kit::ProgressHUD::status(), "网络错误");
        manager.setLoginType(LoginManager::kLoginTypeQQ);
        manager.loginWithData({ { "type", "qq" }, { "openid", "OPEN" }, { "info", "{}" } });
        ASSERT_TRUE(settledWith(kDevice));
        EXPECT_EQ(actions(), (std::vector<std::string> { kLogin, kSdk, kDevice }));
        EXPECT_FALSE(server().requestsTo(apiRoute(kDevice)).at(0).formValue("uid"));

        EXPECT_FALSE(manager.loginStatus());
        EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("loginStatus"));
        EXPECT_FALSE(app.isLogin());
        EXPECT_FALSE(app.userid());
        EXPECT_FALSE(app.nickname());
        EXPECT_FALSE(kit::UserDefaults::standard().stringForKey("account"));
        EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, "password"));
        EXPECT_FALSE(SocketIOManager::sharedManager().isConnected());
        advance(3);
    }
}

TEST_F(LoginManagerTest, ProviderLoginStoresItsKindAndRegistersTheDeviceLast)
{
    server().answerJSON(apiRoute(kSdk), R"({"code":1,"body":{"uid":"9","nickname":"Bo"}})");
    auto& manager = LoginManager::sharedInstance();
    manager.setLoginType(LoginManager::kLoginTypeSina);
    manager.loginWithData({ { "type", "sina" }, { "openid", "55" }, { "info", R"({"name":"Bo"})" } });
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(actions(), (std::vector<std::string> { kSdk, kProfile, kDevice }));
    auto sdk = server().requestsTo(apiRoute(kSdk)).at(0);
    EXPECT_EQ(sdk.formValue("openid"), "55");
    EXPECT_EQ(sdk.formValue("info"), R"({"name":"Bo"})");
    EXPECT_TRUE(manager.loginStatus());
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("loginType"), 2);
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, "password"));
    EXPECT_EQ(Zun_Application::sharedApplication().userid(), "9");
}

TEST_F(LoginManagerTest, AutomaticLoginFollowsTheSavedStatusAndKind)
{
    auto& manager = LoginManager::sharedInstance();

    // Signed out: only the device registration, without a user.
    manager.autoLogin();
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(actions(), std::vector<std::string> { kDevice });
    EXPECT_FALSE(server().requestsTo(apiRoute(kDevice)).at(0).formValue("uid"));
    EXPECT_FALSE(server().requestsTo(apiRoute(kDevice)).at(0).formValue("xg_token"));

    // Saved own account without a password: only the device registration.
    server().clearRequests();
    manager.setLoginStatus(true);
    kit::UserDefaults::standard().setString("account", "13800000000");
    manager.autoLogin();
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(actions(), std::vector<std::string> { kDevice });

    // An unknown kind sends nothing at all; provider kinds are handed to their managers,
    // which post their provider logins.
    server().clearRequests();
    manager.setLoginType(4);
    manager.autoLogin();
    runFor(0.2);
    EXPECT_EQ(server().requestCount(), 0u);
    server().answerJSON(apiRoute(kSdk), R"({"code":3})");
    for (std::int32_t kind : { 1, 2, 3 }) {
        manager.setLoginType(kind);
        manager.autoLogin();
    }
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute(kDevice)).size() == 3; }));
    std::vector<std::string> types;
    for (auto const& request : server().requestsTo(apiRoute(kSdk)))
        types.push_back(request.formValue("type").value_or(""));
    // Sent at once, so they may arrive in any order.
    std::ranges::sort(types);
    EXPECT_EQ(types, (std::vector<std::string> { "qq", "sina", "weixin" }));
    server().clearRequests();

    // The saved pair signs in again; the status found stays, and a refusal keeps it.
    kit::Keychain::set(LoginManager::kKeychainService, "password", "pw");
    manager.setLoginType(0);
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"7","nickname":"Ann"}})");
    manager.autoLogin();
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(actions(), (std::vector<std::string> { kLogin, kProfile, kDevice }));
    EXPECT_EQ(server().requestsTo(apiRoute(kLogin)).at(0).formValue("password"), "pw");
    EXPECT_TRUE(Zun_Application::sharedApplication().isLogin());

    Zun_Application::resetSharedApplicationForTesting();
    server().clearRequests();
    server().answerJSON(apiRoute(kLogin), R"({"code":2})");
    manager.autoLogin();
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(actions(), (std::vector<std::string> { kLogin, kDevice }));
    EXPECT_TRUE(manager.loginStatus());
    EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
}

TEST_F(LoginManagerTest, TheDeviceIdentifierIsMadeOnceAndKept)
{
    auto first = LoginManager::deviceIdentifier();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(LoginManager::deviceIdentifier(), first);
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kDeviceAccount), first);
    LoginManager::sharedInstance().uploadDeviceToken();
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_EQ(server().requestsTo(apiRoute(kDevice)).at(0).formValue("device_udid"), first);
}

// A keychain file whose entry for the app is not a map of texts is kept aside: the start
// makes a new identifier instead of stopping.
TEST_F(LoginManagerTest, AKeychainEntryOfTheWrongKindDoesNotStopTheStart)
{
    auto path = kit::Directories::library() / "keychain.json";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(kit::writeFileAtomically(path, nlohmann::json { { LoginManager::kKeychainService, 1 } }.dump()));
    auto made = LoginManager::deviceIdentifier();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(LoginManager::deviceIdentifier(), made);
}

TEST_F(LoginManagerTest, OfflineMessagesAreImportedWithTheirFilesUnderCheckedNames)
{
    auto wav = kit::Directories::tmp() / "tone.wav";
    auto amr = kit::Directories::tmp() / "tone.amr";
    {
        std::ofstream(wav, std::ios::binary) << toneWav();
    }
    ASSERT_TRUE(VoiceFileConverter::convertWavToAmr(wav, amr));
    server().answer("/files/v.amr", StandInAnswer::text(readFile(amr), "audio/amr"));
    const std::string png = pngPicture(16, 12);
    server().answer("/files/p.png", StandInAnswer::text(png, "image/png"));
    server().answer("/files/bad.amr", StandInAnswer::text("not amr at all", "audio/amr"));
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"7","nickname":"Ann","message":[
        {"uid":"20","nickname":"Cy","msg":[
            {"type":0,"message":"hi","time":"100"},
            {"type":1,"url":"/files/p.png","time":"101","ext":".png"},
            {"type":2,"url":"/files/v.amr","time":"102","ext":".amr"}]},
        {"uid":"21","nickname":"Di","msg":[
            {"type":1,"url":"/files/p.png","time":"../../x","ext":".png"},
            {"type":2,"url":"/files/bad.amr","time":"103","ext":".amr"}]}]}})");
    auto& app = Zun_Application::sharedApplication();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(filesEnded({ "20", "21" }));
    ASSERT_TRUE(settledWith("/files/bad.amr"));

    EXPECT_TRUE(app.receiveRemoteNot());
    // Only the two usable files and the broken voice were fetched, one after the other,
    // beside the profile and the device registration.
    EXPECT_EQ(fileActions(), (std::vector<std::string> { "/files/p.png", "/files/v.amr", "/files/bad.amr" }));
    EXPECT_EQ(apiActions(), (std::vector<std::string> { kLogin, kProfile, kDevice }));
    ASSERT_EQ(app.messageList().size(), 2u);
    for (auto const& partner : app.messageList()) {
        EXPECT_FALSE(partner->msg);
        EXPECT_EQ(partner->unReadMsgCount, partner->uid == "20" ? 3 : 1);
    }
    auto first = app.readAllMessageByUid("20");
    ASSERT_EQ(first.size(), 3u);
    std::map<std::string, std::optional<std::string>> paths;
    for (auto const& message : first)
        paths[message->time.value_or("")] = message->path;
    EXPECT_EQ(paths["100"].value_or(""), "");
    EXPECT_EQ(paths["101"], "20_101.png");
    EXPECT_EQ(paths["102"], "20_102.wav");
    EXPECT_EQ(readFile(CustomTools::getImagePathWithName("20_101.png")), png);
    EXPECT_GT(fs::file_size(AudioManager::getAudioPathWithName("20_102.wav")), 1000u);
    EXPECT_FALSE(fs::exists(AudioManager::getAudioPathWithName("20_102.amr")));

    // The picture whose time is a path names no file and is stored by nobody, as on the
    // channel; the broken voice is stored failed, once its end is in.
    ASSERT_TRUE(filesEnded({ "21" }));
    auto second = app.readAllMessageByUid("21");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->status, 2);
    for (auto const& message : second)
        EXPECT_EQ(message->path.value_or(""), "") << message->time.value_or("");
    EXPECT_FALSE(fs::exists(AudioManager::getAudioPathWithName("21_103.amr")));
    EXPECT_FALSE(fs::exists(kit::Directories::documents() / "x.png"));
}

// Offline files go to disk as they arrive: a picture larger than any JSON answer may be
// arrives whole, and a dropped download keeps no file anywhere, not even a temporary one.
TEST_F(LoginManagerTest, OfflineFilesOfAnySizeArriveWholeAndADroppedOneLeavesNothing)
{
    // As large as a picture of the chat may be, with a private chunk of metadata that
    // makes the file longer than a JSON answer may be.
    std::string picture = withPrivateChunk(pngPicture(640, 1136, true), 4 * 1024 * 1024);
    ASSERT_GT(picture.size(), 6u * 1024 * 1024);
    server().answer("/files/big.png", StandInAnswer::text(picture, "image/png"));
    server().drop("/files/lost.png");
    server().drop("/files/lost.amr");
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"7","nickname":"Ann","message":[
        {"uid":"20","nickname":"Cy","msg":[
            {"type":1,"url":"/files/big.png","time":"101","ext":".png"},
            {"type":1,"url":"/files/lost.png","time":"102","ext":".png"},
            {"type":2,"url":"/files/lost.amr","time":"103","ext":".amr"}]}]}})");
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    // The downloads leave beside the profile and the device registration, in any order.
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute(kDevice)).size() == 1; }));
    ASSERT_TRUE(filesEnded({ "20" }, 120));

    std::map<std::string, std::optional<std::string>> paths;
    for (auto const& message : Zun_Application::sharedApplication().readAllMessageByUid("20"))
        paths[message->time.value_or("")] = message->path;
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths["101"], "20_101.png");
    EXPECT_EQ(readFile(CustomTools::getImagePathWithName("20_101.png")), picture);
    EXPECT_EQ(paths["102"].value_or(""), "");
    EXPECT_EQ(paths["103"].value_or(""), "");
    EXPECT_FALSE(fs::exists(CustomTools::getImagePathWithName("20_102.png")));
    EXPECT_FALSE(fs::exists(AudioManager::getAudioPathWithName("20_103.amr")));
    EXPECT_TRUE(fs::is_empty(kit::Directories::tmp()));
}

// The server keeps no offline message after the login answer: one download that stalls
// must not keep the messages behind it, texts included, out of the store, where a quit
// would lose them. Every message is stored at once, a picture or voice whose file is
// still coming with status 1; when the downloads end the rows are completed, or marked
// failed (2), in the store and in the cached copies. Bytes that are no picture are not
// kept as one.
TEST_F(LoginManagerTest, AStalledDownloadKeepsNoOfflineMessageOutOfTheStore)
{
    const std::string png = pngPicture(16, 12);
    server().hold("/files/slow.png", StandInAnswer::text(png, "image/png"));
    server().drop("/files/lost.amr");
    server().answer("/files/junk.png", StandInAnswer::text("<html>gone</html>", "image/png"));
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"9","nickname":"Ann","message":[
        {"uid":"40","nickname":"Cy","msg":[
            {"type":1,"url":"/files/slow.png","time":"101","ext":".png"},
            {"type":0,"message":"after","time":"102"},
            {"type":2,"url":"/files/lost.amr","time":"103","ext":".amr"},
            {"type":1,"url":"/files/junk.png","time":"104","ext":".png"},
            {"type":1,"url":"/files/any.png","time":"../105","ext":".png"}]},
        {"uid":"41","nickname":"Di","msg":[{"type":0,"message":"later","time":"106"}]}]}})");
    // The channel's server is the stand-in too, so that its first request is seen.
    kit::Settings::set("messageServerHost", "127.0.0.1:" + std::to_string(server().port()));
    auto& app = Zun_Application::sharedApplication();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([&] { return server().requestsTo("/files/slow.png").size() == 1; }));

    auto rows = [&](const std::string& uid) {
        std::vector<std::string> list;
        for (auto const& message : app.readAllMessageByUid(uid))
            list.push_back(message->time.value_or("") + "/" + std::to_string(message->type) + "/"
                + std::to_string(message->status) + "/"
                + (message->type == 0 ? message->message : message->path).value_or(""));
        return list;
    };
    // A picture whose time is no time names no file and is stored by nobody, as on the
    // channel.
    EXPECT_EQ(rows("40"), (std::vector<std::string> { "101/1/1/", "102/0/0/after", "103/2/1/", "104/1/1/" }));
    EXPECT_EQ(rows("41"), std::vector<std::string> { "106/0/0/later" });
    EXPECT_EQ(app.messageList().size(), 2u);
    // The sign-in does not wait for the stalled file: the profile, the device and the
    // channel go ahead, and the account is kept, so that a quit now keeps the person
    // signed in.
    ASSERT_TRUE(runUntil([&] { return apiActions().size() == 3; }));
    EXPECT_EQ(apiActions(), (std::vector<std::string> { kLogin, kProfile, kDevice }));
    EXPECT_TRUE(runUntil([&] {
        return std::ranges::any_of(
            server().requests(), [](auto const& request) { return request.path.starts_with("/socket.io/"); });
    })) << "the channel connects";
    EXPECT_EQ(rows("40").at(0), "101/1/1/");
    EXPECT_TRUE(LoginManager::sharedInstance().loginStatus());
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("loginStatus"));
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13800000000");
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, "password"), "pw");

    server().release();
    ASSERT_TRUE(filesEnded({ "40" }));
    EXPECT_EQ(rows("40"), (std::vector<std::string> { "101/1/0/40_101.png", "102/0/0/after", "103/2/2/", "104/1/2/" }));
    EXPECT_EQ(readFile(CustomTools::getImagePathWithName("40_101.png")), png);
    EXPECT_FALSE(fs::exists(CustomTools::getImagePathWithName("40_104.png")));
    // The cached messages, which the conversation list and the chat show, agree.
    std::vector<std::string> cached;
    for (auto const& message : app.messageDict().at("40"))
        cached.push_back(std::to_string(message->status) + "/" + message->path.value_or(""));
    EXPECT_EQ(cached, (std::vector<std::string> { "0/40_101.png", "0/", "2/", "2/" }));
}

// The server hands the offline messages over once: a quit while their files are still
// coming leaves the messages waiting for them (not failed), and the next start downloads
// them again at the sign-in, whose answer carries no messages any more, and keeps them.
TEST_F(LoginManagerTest, OfflineFilesThatAQuitCutOffAreFetchedAtTheNextStart)
{
    const std::string png = pngPicture(16, 12);
    server().hold("/files/slow.png", StandInAnswer::text(png, "image/png"));
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"9","nickname":"Ann","message":[
        {"uid":"40","nickname":"Cy","msg":[
            {"type":1,"url":"/files/slow.png","time":"101","ext":".png"},
            {"type":2,"url":"/files/next.amr","time":"102","ext":".amr"},
            {"type":0,"message":"after","time":"103"}]}]}})");
    auto& app = Zun_Application::sharedApplication();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([&] { return server().requestsTo("/files/slow.png").size() == 1; }));
    auto rows = [&] {
        std::vector<std::string> list;
        for (auto const& message : app.readAllMessageByUid("40"))
            list.push_back(
                message->time.value_or("") + "/" + std::to_string(message->status) + "/" + message->path.value_or(""));
        return list;
    };
    // The program quits: its transfers end cancelled, and what they posted runs.
    kit::HttpClient::shared().shutdown();
    kit::RunLoop::main().drain();
    EXPECT_EQ(rows(), (std::vector<std::string> { "101/1/", "102/1/", "103/0/" }));
    server().release();

    // The next start reads the store again; the same person signs in.
    MessageManager::resetSharedInstanceForTesting();
    Zun_Application::resetSharedApplicationForTesting();
    server().answer("/files/slow.png", StandInAnswer::text(png, "image/png"));
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"9","nickname":"Ann"}})");
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }));
    ASSERT_TRUE(filesEnded({ "40" }));
    // The voice's address answers nothing: it fails now, as a download that ended does.
    EXPECT_EQ(rows(), (std::vector<std::string> { "101/0/40_101.png", "102/2/", "103/0/" }));
    EXPECT_EQ(readFile(CustomTools::getImagePathWithName("40_101.png")), png);
    EXPECT_EQ(server().requestsTo("/files/slow.png").size(), 2u);

    // Nothing is left to download: a later start fetches nothing again.
    MessageManager::resetSharedInstanceForTesting();
    Zun_Application::resetSharedApplicationForTesting();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute(kDevice)).size() == 3; }));
    runFor(0.2);
    EXPECT_EQ(server().requestsTo("/files/slow.png").size(), 2u);
    EXPECT_EQ(server().requestsTo("/files/next.amr").size(), 1u);
}

// A download that a quit cut off is made again at the next start from the chat-media host
// that start's settings name: the pending download keeps the path its message carried.
// Those that an earlier version kept as full addresses of the old host are tried on the
// new host first and then where they were, so that none is lost.
TEST_F(LoginManagerTest, ADownloadThatAQuitCutOffGoesToTheChatMediaHostOfTheNextStart)
{
    const std::string png = pngPicture(16, 12);
    server().hold("/chat/40_101.png", StandInAnswer::text(png, "image/png"));
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"9","nickname":"Ann","message":[
        {"uid":"40","nickname":"Cy","msg":[
            {"type":1,"url":"/chat/40_101.png","time":"101","ext":".png"},
            {"type":1,"url":"/chat/40_102.png","time":"102","ext":".png"}]}]}})");
    auto& app = Zun_Application::sharedApplication();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([&] { return server().requestsTo("/chat/40_101.png").size() == 1; }));
    kit::HttpClient::shared().shutdown();
    kit::RunLoop::main().drain();
    server().release();
    std::vector<std::string> kept;
    ASSERT_TRUE(DBManager::sharedInstance().enumerateRowsWithSql("select url from PendingFileTab order by rowid", {},
        [&](const nlohmann::json& row) { kept.push_back(row.value("url", "")); }));
    EXPECT_EQ(kept, (std::vector<std::string> { "/chat/40_101.png", "/chat/40_102.png" }));
    // Two more, as an earlier version kept them: full addresses on the old host.
    for (std::string time : { "103", "104" }) {
        MessageItem message;
        message.uid = "40";
        message.time = time;
        message.type = 1;
        message.status = 1;
        MessageManager::sharedInstance().insertMessageInfo(message);
        nlohmann::json row = { { "uid", "40" }, { "time", time }, { "type", 1 }, { "ext", ".png" },
            { "url", server().url("/chat/40_" + time + ".png") }, { "userid", "9" } };
        DBManager::sharedInstance().insertData(nlohmann::json::array({ row }), "PendingFileTab");
    }

    // The chat media moved to another host; the old one still serves one of the files.
    HttpStandIn moved;
    for (std::string time : { "101", "102", "103" })
        moved.answer("/chat/40_" + time + ".png", StandInAnswer::text(png, "image/png"));
    server().answer("/chat/40_104.png", StandInAnswer::text(png, "image/png"));
    kit::Settings::set("chatMediaBaseURL", moved.baseURL());
    MessageManager::resetSharedInstanceForTesting();
    Zun_Application::resetSharedApplicationForTesting();
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"9","nickname":"Ann"}})");
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }));
    ASSERT_TRUE(filesEnded({ "40" }));

    std::vector<std::string> rows;
    for (auto const& message : app.readAllMessageByUid("40"))
        rows.push_back(
            message->time.value_or("") + "/" + std::to_string(message->status) + "/" + message->path.value_or(""));
    EXPECT_EQ(rows,
        (std::vector<std::string> { "101/0/40_101.png", "102/0/40_102.png", "103/0/40_103.png", "104/0/40_104.png" }));
    std::vector<std::string> fromMoved;
    for (auto const& request : moved.requests())
        fromMoved.push_back(request.path);
    EXPECT_EQ(fromMoved,
        (std::vector<std::string> { "/chat/40_101.png", "/chat/40_102.png", "/chat/40_103.png", "/chat/40_104.png" }));
    EXPECT_EQ(server().requestsTo("/chat/40_101.png").size(), 1u) << "only before the quit";
    EXPECT_EQ(server().requestsTo("/chat/40_102.png").size(), 0u);
    EXPECT_EQ(server().requestsTo("/chat/40_103.png").size(), 0u);
    EXPECT_EQ(server().requestsTo("/chat/40_104.png").size(), 1u) << "where it was, after the new host had none";
}

// The server hands the offline messages over once, in the login answer, and keeps no copy:
// an answer far past the bound of lists and pages (here two texts of a million ideographs,
// each written as six bytes) still signs in, on the account's path and a provider's, and
// stores the texts whole.
TEST_F(LoginManagerTest, OfflineTextsPastTheBoundOfOtherAnswersArriveWhole)
{
    std::string ideographs;
    for (int i = 0; i < 1'000'000; ++i)
        ideographs += "字";
    auto& manager = LoginManager::sharedInstance();
    auto& app = Zun_Application::sharedApplication();
    // The message store lives for the process, so these users appear in no other test.
    for (const auto& [route, partner] : { std::pair { kLogin, "51" }, std::pair { kSdk, "52" } }) {
        SCOPED_TRACE(route);
        nlohmann::json texts = nlohmann::json::array();
        for (int i = 0; i < 2; ++i)
            texts.push_back({ { "type", 0 }, { "message", std::to_string(i) + ideographs },
                { "time", std::to_string(1418000000 + i) } });
        nlohmann::json answer = { { "code", 1 },
            { "body",
                { { "uid", "11" }, { "nickname", "Cy" },
                    { "message", { { { "uid", partner }, { "nickname", "Ed" }, { "msg", texts } } } } } } };
        std::string body = answer.dump(-1, ' ', true);
        ASSERT_GT(body.size(), 2 * kit::kHttpMaxAnswerBytes);
        server().clearRequests();
        server().answerJSON(apiRoute(route), body);
        if (route == kLogin) {
            manager.zunoLoginWithAccount("13800000000", "pw");
        } else {
            manager.setLoginType(LoginManager::kLoginTypeQQ);
            manager.loginWithData({ { "type", "qq" }, { "openid", "OPEN" }, { "info", "{}" } });
        }
        ASSERT_TRUE(settledWith(kDevice, 60));
        EXPECT_TRUE(app.isLogin());
        auto stored = app.readAllMessageByUid(partner);
        ASSERT_EQ(stored.size(), 2u);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(stored[std::size_t(i)]->message == std::to_string(i) + ideographs) << i;
    }
}

// Storing offline messages costs the same for each message however many came: with the
// partner already in the list, the database reads a bounded number of rows per message
// (reading the whole conversation again for each one would read millions here), and the
// partner still shows every message, its unread count and its last time.
TEST_F(LoginManagerTest, ManyOfflineMessagesAreStoredWithBoundedReadsEach)
{
    // The message store lives for the process, so this user appears in no other test.
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"9","nickname":"Bo","message":[
        {"uid":"31","nickname":"Di","msg":[{"type":0,"message":"first","time":"100"}]}]}})");
    auto& manager = LoginManager::sharedInstance();
    manager.zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(settledWith(kDevice));

    constexpr int kCount = 3000;
    nlohmann::json messages = nlohmann::json::array();
    for (int i = 0; i < kCount; ++i)
        messages.push_back(
            { { "type", 0 }, { "message", "m" + std::to_string(i) }, { "time", std::to_string(200 + i) } });
    nlohmann::json answer = { { "code", 1 },
        { "body",
            { { "uid", "9" }, { "nickname", "Bo" },
                { "message", { { { "uid", "31" }, { "nickname", "Di" }, { "msg", messages } } } } } } };
    server().clearRequests();
    server().answerJSON(apiRoute(kLogin), answer.dump());
    auto before = DBManager::rowsRead();
    manager.zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(settledWith(kDevice));
    EXPECT_LE(DBManager::rowsRead() - before, 3u * kCount);

    auto& app = Zun_Application::sharedApplication();
    ASSERT_EQ(app.messageList().size(), 1u);
    auto const& partner = *app.messageList().front();
    EXPECT_EQ(partner.unReadMsgCount, kCount + 1);
    EXPECT_EQ(partner.time, std::to_string(200 + kCount - 1));
    auto stored = app.readAllMessageByUid("31");
    ASSERT_EQ(stored.size(), std::size_t(kCount + 1));
    EXPECT_EQ(stored[1]->message, "m0");
    EXPECT_EQ(stored.back()->message, "m" + std::to_string(kCount - 1));
}

// Offline messages from thousands of partners, their times interleaved: storing them looks
// each partner up by its id instead of walking the whole list for every message or
// partner, whether the partners are new to the list (a first sign-in) or already in it (a
// second), and the list, its order, the counts and the stored rows are as they were when
// the list was walked.
TEST_F(LoginManagerTest, OfflineMessagesFromManyPartnersLookEachPartnerUp)
{
    constexpr int kPartners = 2000;
    constexpr int kEach = 3;
    // Partner i's message j of a sign-in is sent at second j * kPartners + i / 2 of it, so
    // that the conversations interleave and each pair of partners ends at the same second.
    auto time = [](int round, int i, int j) { return 1'400'000'000 + round * 10 * kPartners + j * kPartners + i / 2; };
    auto answer = [&](int round) {
        nlohmann::json partners = nlohmann::json::array();
        for (int i = 0; i < kPartners; ++i) {
            nlohmann::json messages = nlohmann::json::array();
            for (int j = 0; j < kEach; ++j)
                messages.push_back({ { "type", 0 }, { "message", std::to_string(round) + "/" + std::to_string(j) },
                    { "time", std::to_string(time(round, i, j)) } });
            partners.push_back(
                { { "uid", std::to_string(5000 + i) }, { "nickname", "n" + std::to_string(i) }, { "msg", messages } });
        }
        return nlohmann::json {
            { "code", 1 }, { "body", { { "uid", "7" }, { "nickname", "Ed" }, { "message", partners } } }
        }.dump();
    };
    auto& manager = LoginManager::sharedInstance();
    auto& app = Zun_Application::sharedApplication();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The message store lives for the process, so this user appears in no other test.
        server().clearRequests();
        server().answerJSON(apiRoute(kLogin), answer(round));
        auto before = app.partnersVisited();
        manager.zunoLoginWithAccount("13800000000", "pw");
        ASSERT_TRUE(settledWith(kDevice, 60));
        // A few visits for each message and partner; walking the list once for each
        // partner would make millions.
        EXPECT_LE(app.partnersVisited() - before, 4u * (kPartners * kEach + kPartners));

        ASSERT_EQ(app.messageList().size(), std::size_t(kPartners));
        ASSERT_EQ(MessageManager::sharedInstance().readAllMessageSender().size(), std::size_t(kPartners));
        app.sortMessageListByTime();
        // Newest conversation first; a pair that ends at the same second keeps the order the
        // list had: new partners go first as they come, so the later one leads after the first
        // sign-in, and stored partners come in the order they were stored after the second.
        std::vector<std::string> expected;
        for (int pair = kPartners / 2 - 1; pair >= 0; --pair) {
            int first = round == 1 ? 2 * pair + 1 : 2 * pair;
            expected.push_back(std::to_string(5000 + first));
            expected.push_back(std::to_string(5000 + (4 * pair + 1 - first)));
        }
        std::vector<std::string> shown;
        for (auto const& partner : app.messageList()) {
            shown.push_back(partner->uid.value_or(""));
            int i = std::stoi(shown.back()) - 5000;
            EXPECT_EQ(partner->unReadMsgCount, round * kEach) << i;
            EXPECT_EQ(partner->time, std::to_string(time(round, i, kEach - 1))) << i;
        }
        EXPECT_EQ(shown, expected);
        for (int i : { 0, 1, 999, kPartners - 1 }) {
            auto stored = app.readAllMessageByUid(std::to_string(5000 + i));
            ASSERT_EQ(stored.size(), std::size_t(round * kEach));
            EXPECT_EQ(stored.back()->message, std::to_string(round) + "/" + std::to_string(kEach - 1));
            EXPECT_EQ(stored.back()->time, std::to_string(time(round, i, kEach - 1)));
        }
    }
}

TEST_F(LoginManagerTest, ASecondSignInDoesNotDuplicateThePartners)
{
    // The message store lives for the process, so this user appears in no other test.
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"8","nickname":"Ann","message":[
        {"uid":"30","nickname":"Cy","msg":[{"type":0,"message":"hi","time":"100"}]}]}})");
    auto& manager = LoginManager::sharedInstance();
    manager.zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(settledWith(kDevice));
    server().clearRequests();
    server().answerJSON(apiRoute(kLogin), R"({"code":1,"body":{"uid":"8","nickname":"Ann"}})");
    manager.zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(settledWith(kDevice));
    auto const& list = Zun_Application::sharedApplication().messageList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->uid, "30");
}

// A quit that comes while the sign-in's answer arrives (here its first half has come and
// the network stalls) waits for the rest, stores the offline messages it hands over and the
// sign-in, and starts nothing more: no profile, no device registration, no channel. The
// next start finds the messages.
TEST_F(LoginManagerTest, AQuitWhileTheSignInsAnswerArrivesWaitsForItAndKeepsItsMessages)
{
    auto answer = heldSignIn("12", "61");
    auto& application = kit::Application::sharedApplication();
    ASSERT_TRUE(application.launch({}));
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([&] { return answerBegan(); })) << "the answer did not begin";
    EXPECT_EQ(application.backgroundTaskCount(), 1u);

    // The rest of the answer comes while the quit waits.
    kit::MainQueue::async([&] { server().release(); });
    application.terminate();
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    auto& app = Zun_Application::sharedApplication();
    EXPECT_TRUE(app.isLogin());
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, "password"), "pw");
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13800000000");
    kit::HttpClient::shared().shutdown();
    kit::RunLoop::main().drain();
    EXPECT_EQ(actions(), std::vector<std::string> { kLogin });

    // The next start reads the store again.
    MessageManager::resetSharedInstanceForTesting();
    Zun_Application::resetSharedApplicationForTesting();
    Zun_Application::sharedApplication().setUserid(std::string("12"));
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid("61");
    ASSERT_EQ(stored.size(), answer.size());
    for (std::size_t i = 0; i < answer.size(); ++i)
        EXPECT_TRUE(stored[i]->message == answer[i]) << i;
}

// The quit waits for the sign-in from the moment its request is sent, not only once its
// answer has begun: the server hands the offline messages over when it takes the request.
// An answer that comes within the bound is kept; past the bound the log says that none of
// it had arrived and what that costs.
TEST_F(LoginManagerTest, AQuitBeforeTheSignInsAnswerBeginsWaitsForIt)
{
    struct Case {
        const char* name;
        bool answerComes;
    };
    const Case cases[] = { { "the answer comes while the quit waits", true }, { "the bound passes first", false } };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A user of its own in each round: the message store lives for the process.
        std::string user = std::to_string(14 + round);
        std::string partner = std::to_string(63 + round++);
        nlohmann::json answer = {
            { "code", 1 },
            { "body",
                { { "uid", user }, { "nickname", "Cy" },
                    { "message",
                        { { { "uid", partner }, { "nickname", "Ed" },
                            { "msg",
                                { { { "type", 0 }, { "message", "first" }, { "time", "1418000000" } },
                                    { { "type", 0 }, { "message", "second" }, { "time", "1418000001" } } } } } } } } }
        };
        server().clearRequests();
        server().hold(apiRoute(kLogin), StandInAnswer::json(answer.dump()));
        kit::Settings::set("quitWaitSeconds", "5");
        auto& application = kit::Application::sharedApplication();
        application.reset();
        ASSERT_TRUE(application.launch({}));
        Zun_Application::resetSharedApplicationForTesting();
        LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
        ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute(kLogin)).size() == 1; }));
        EXPECT_FALSE(answerBegan());

        // What is posted before the quit runs before its wait: the answer is let go, or
        // the clock passes the bound.
        if (c.answerComes)
            kit::MainQueue::async([&] { server().release(); });
        else
            kit::MainQueue::async([&] { kit::MainQueue::async([&] { advance(5); }); });
        std::string log = quitAndReadLog();
        server().release();
        EXPECT_NE(log.find("quit: waiting up to 5 s for the sign-in's answer"), std::string::npos) << log;

        auto& app = Zun_Application::sharedApplication();
        auto stored = app.readAllMessageByUid(partner);
        if (c.answerComes) {
            EXPECT_TRUE(app.isLogin());
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_EQ(stored[0]->message, "first");
            EXPECT_EQ(stored[1]->message, "second");
            EXPECT_EQ(log.find("not kept"), std::string::npos) << log;
        } else {
            EXPECT_FALSE(app.isLogin());
            EXPECT_TRUE(stored.empty());
            EXPECT_NE(log.find("login: the quit did not wait longer for the sign-in's answer (no byte of it had "
                               "arrived): the offline chat messages it carries are not kept"),
                std::string::npos)
                << log;
        }
        // Nothing more is sent during a quit: no profile, no device registration.
        EXPECT_EQ(apiActions(), std::vector<std::string> { kLogin });
    }
}

// The offline messages are stored off the main thread, a batch at a time, in order: the
// caches take each stored batch, so that the conversation list and a chat opened meanwhile
// show what is stored so far, in order. A quit while they are stored waits within its bound,
// then keeps every message stored by then, in the store and in the caches alike, and the
// log says how many of them were not kept and whose they were; the sign-in and its account
// are kept, and nothing more is sent.
TEST_F(LoginManagerTest, AQuitWhileTheOfflineMessagesAreStoredKeepsThoseStoredAndNamesTheRest)
{
    // Two partners of many short texts each, far more than one batch takes.
    constexpr int kEach = 3000;
    answerSignInWithShortTexts("16", "Fay", { "71", "72" }, kEach);
    kit::Settings::set("quitWaitSeconds", "5");
    auto& application = kit::Application::sharedApplication();
    ASSERT_TRUE(application.launch({}));
    auto& app = Zun_Application::sharedApplication();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");

    // The first batch is in the caches while the rest is still to be stored.
    ASSERT_TRUE(runUntil([&] { return !app.messageList().empty(); }, 60));
    // The chat with the partner shows stored messages, in order: a run of the newest the
    // caches took, as the store holds them.
    auto cached = app.messageDict().at("71");
    ASSERT_EQ(cached.size(), Zun_Application::kCachedMessagesPerPartner);
    auto first = std::stoul(cached.front()->message.value_or("71/x").substr(3));
    auto storedSoFar = app.readAllMessageByUid("71");
    ASSERT_GE(storedSoFar.size(), first + cached.size());
    for (std::size_t i = 0; i < cached.size(); ++i) {
        EXPECT_EQ(cached[i]->message, "71/" + std::to_string(first + i));
        EXPECT_EQ(storedSoFar[first + i]->message, cached[i]->message);
    }

    kit::MainQueue::async([&] { kit::MainQueue::async([&] { advance(5); }); });
    std::string log = quitAndReadLog();

    static const std::regex lost(
        R"(login: the quit did not wait longer for the sign-in's offline chat messages: ([0-9]+) of ([0-9]+) are )"
        R"(stored; ([0-9]+) \(([0-9]+) bytes of text, from ([0-9, ]+)\) are not kept)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, lost)) << log;
    std::size_t kept = std::stoul(match[1]);
    EXPECT_EQ(std::stoul(match[2]), std::size_t(2 * kEach));
    EXPECT_EQ(kept + std::stoul(match[3]), std::size_t(2 * kEach));
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, std::size_t(kEach)) << "the quit came while the first partner's messages were stored";
    EXPECT_EQ(match[5], "71, 72");
    EXPECT_NE(log.find("quit: waiting up to 5 s for the sign-in's answer"), std::string::npos) << log;

    // The store holds the first `kept` messages in order, and the caches agree with it.
    auto stored = app.readAllMessageByUid("71");
    ASSERT_EQ(stored.size(), kept);
    for (std::size_t i = 0; i < kept; ++i)
        ASSERT_EQ(stored[i]->message, "71/" + std::to_string(i));
    EXPECT_TRUE(app.readAllMessageByUid("72").empty());
    auto shown = app.messageDict().at("71");
    ASSERT_EQ(shown.size(), std::min<std::size_t>(kept, Zun_Application::kCachedMessagesPerPartner));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->message, "71/" + std::to_string(kept - shown.size() + i));
    ASSERT_EQ(app.messageList().size(), 1u);
    EXPECT_EQ(app.messageList().front()->unReadMsgCount, std::int32_t(kept));
    EXPECT_EQ(MessageManager::sharedInstance().readAllMessageSender().size(), 1u);

    // The sign-in is kept for the next start, and nothing more was sent.
    EXPECT_TRUE(app.isLogin());
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, "password"), "pw");
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13800000000");
    EXPECT_EQ(actions(), std::vector<std::string> { kLogin });
}

// A message of the answer of a kind this client does not know is dropped with a line in the
// log, as the channel drops a file of such a kind, instead of showing as an empty text; the
// kinds it knows are stored, named by a word or a number.
TEST_F(LoginManagerTest, OfflineMessagesOfAnUnknownKindAreDroppedAsOnTheChannel)
{
    struct Case {
        nlohmann::json type;
        bool kept;
    };
    const Case cases[] = { { "text", true }, { 0, true }, { "0", true }, { nullptr, true }, { "video", false },
        { "Image", false }, { 5, false }, { "5", false }, { -1, false }, { nlohmann::json::array({ 1 }), false },
        { true, false }, { nlohmann::json::object(), false } };
    nlohmann::json messages = nlohmann::json::array();
    std::vector<std::string> expected;
    int dropped = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto text = "m" + std::to_string(i);
        messages.push_back({ { "type", cases[i].type }, { "message", text }, { "time", std::to_string(100 + i) } });
        if (cases[i].kept)
            expected.push_back(text);
        else
            ++dropped;
    }
    // The message store lives for the process, so this user appears in no other test.
    server().answerJSON(apiRoute(kLogin),
        nlohmann::json { { "code", 1 },
            { "body",
                { { "uid", "17" }, { "nickname", "Gus" },
                    { "message", { { { "uid", "73" }, { "nickname", "Hal" }, { "msg", messages } } } } } } }
            .dump());
    testing::internal::CaptureStderr();
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    bool settled = settledWith(kDevice);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled) << log;
    std::vector<std::string> stored;
    for (auto const& message : Zun_Application::sharedApplication().readAllMessageByUid("73"))
        stored.push_back(message->message.value_or("") + "/" + std::to_string(message->type));
    for (auto& text : expected)
        text += "/0";
    EXPECT_EQ(stored, expected);
    EXPECT_NE(log.find("login: " + std::to_string(dropped)
                  + " offline chat messages of a kind this client does not know are dropped"),
        std::string::npos)
        << log;
}

// The screen in front hears of each stored batch once, as of a received message, so that a
// list of conversations follows the partners and counts as they grow; a chat is not told
// of its own partner's messages one by one (it shows what was stored when it was opened).
TEST_F(LoginManagerTest, TheScreenInFrontHearsOfEachStoredBatchOnce)
{
    struct Front : MessageInboxListener {
        std::vector<std::string> heard;
        [[nodiscard]] bool showsConversationWith(const std::optional<std::string>& uid) const override
        {
            return uid == "82";
        }
        void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere) override
        {
            heard.push_back(message->message.value_or("") + (shownHere ? "/shown" : ""));
        }
    };
    auto front = std::make_shared<Front>();
    MessageInbox::sharedInbox().setFrontListener(front);
    // Of each partner more messages than a batch takes.
    constexpr int kEach = 600;
    // The message store lives for the process, so this user appears in no other test.
    answerSignInWithShortTexts("18", "Ivy", { "81", "82" }, kEach);
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(settledWith(kDevice, 60));
    // Each batch holds at most kBatchItems messages and partners: the first partner's
    // messages take three batches, the last of which reaches the second partner.
    static_assert(
        2 * OfflineMessageStore::kBatchItems < kEach + 1 && kEach + 2 <= 3 * OfflineMessageStore::kBatchItems);
    ASSERT_EQ(front->heard.size(), 3u) << testing::PrintToString(front->heard);
    EXPECT_EQ(front->heard.back(), "81/" + std::to_string(kEach - 1));
    for (auto const& heard : front->heard)
        EXPECT_TRUE(heard.starts_with("81/")) << heard;
    MessageInbox::sharedInbox().setFrontListener(nullptr);
}

// Past its bound the quit goes on without the answer: the log says what could not be kept,
// and the sign-in, cancelled, keeps and sends nothing.
TEST_F(LoginManagerTest, AQuitPastItsBoundSaysWhatOfTheSignInsAnswerIsLost)
{
    heldSignIn("13", "62");
    kit::Settings::set("quitWaitSeconds", "5");
    auto& application = kit::Application::sharedApplication();
    ASSERT_TRUE(application.launch({}));
    LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
    ASSERT_TRUE(runUntil([&] { return answerBegan(); })) << "the answer did not begin";
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
    auto size = server().requestsTo(apiRoute(kLogin)).size();
    ASSERT_EQ(size, 1u);

    // What is posted before the quit runs before its wait; this posts the clock's step.
    kit::MainQueue::async([&] { kit::MainQueue::async([&] { advance(5); }); });
    std::string log = quitAndReadLog();
    server().release();
    static const std::regex lost(
        R"(login: the quit did not wait longer for the sign-in's answer \(([0-9]+) of ([0-9]+) bytes had arrived\): )"
        R"(the offline chat messages it carries are not kept)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, lost)) << log;
    EXPECT_GT(std::stoull(match[1]), 0u);
    EXPECT_EQ(match[2], std::to_string(m_heldBodySize));
    EXPECT_NE(log.find("login: the sign-in's answer failed: http -999"), std::string::npos) << log;

    EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
    EXPECT_TRUE(Zun_Application::sharedApplication().readAllMessageByUid("62").empty());
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, "password"));
    EXPECT_EQ(actions(), std::vector<std::string> { kLogin });
}

}
}
