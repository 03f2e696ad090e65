#include "LoginManager.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/LoginManager/OfflineMessageStore.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/RequestTool/RequestTool.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/ReceivedFile.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Login/LoginAnswerReader.h"
#include "Model/Login/LoginObject.h"
#include "Model/Message/MessageItem.h"
#include "Model/User/UserInfoObject.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Application.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

namespace zun {

namespace {

constexpr const char* kLoginStatusKey = "loginStatus";
constexpr const char* kLoginTypeKey = "loginType";
constexpr const char* kAccountKey = "account";
constexpr const char* kLoggingIn = "登录中...";

std::int64_t codeOf(const std::shared_ptr<LoginObject>& answer)
{
    return answer ? static_cast<std::int64_t>(answer->code) : 0;
}

// A version 4 identifier in its text form, in place of the phone's vendor identifier.
std::string makeDeviceIdentifier()
{
    std::random_device random;
    unsigned char bytes[16];
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random() & 0xff);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0f];
    }
    return text;
}

// Whether the app is quitting: what would only start something (a request, the channel, a
// toast) is then left undone.
bool quitting()
{
    return kit::Application::sharedApplication().isQuitting();
}

}

// A sign-in that a quit waits for, from the moment its request is sent until the offline
// chat messages of its answer are stored: the server keeps no copy of them once it has
// answered, and it may be answering already when the quit comes.
struct LoginManager::SignIn {
    kit::RequestId request = 0;
    std::shared_ptr<LoginAnswerReader> reader;
    std::optional<kit::Application::BackgroundTaskId> task;
    // Set once the quit stopped waiting: an answer that comes after that is not taken.
    bool expired = false;
    // The storing of the answer's messages, while it runs.
    std::shared_ptr<OfflineMessageStore> store;

    void begin(const std::shared_ptr<SignIn>& self)
    {
        task = kit::Application::sharedApplication().beginBackgroundTaskWithName(
            "the sign-in's answer", [weak = std::weak_ptr<SignIn>(self)] {
                if (auto signIn = weak.lock())
                    signIn->expire();
            });
    }
    void end()
    {
        if (task)
            kit::Application::sharedApplication().endBackgroundTask(*task);
        task.reset();
    }
    // Says what the quit could not keep: the messages of an answer that was not whole, not
    // yet read or not yet stored.
    void expire()
    {
        task.reset();
        expired = true;
        if (store) {
            // What is stored stays; the storing says what it could not keep.
            auto storing = store;
            storing->stop();
            return;
        }
        auto progress = kit::HttpClient::shared().answerProgress(request);
        std::string state = "its progress is unknown";
        if (progress && progress->reading)
            state = "it had arrived whole (" + std::to_string(progress->received) + " bytes) and "
                + std::to_string(reader->messagesRead()) + " of its messages had been read";
        else if (progress && progress->received == 0 && !progress->announced)
            state = "no byte of it had arrived";
        else if (progress)
            state = std::to_string(progress->received) + " of "
                + (progress->announced ? std::to_string(*progress->announced) : std::string("an unannounced number of"))
                + " bytes had arrived";
        kit::log("login: the quit did not wait longer for the sign-in's answer (", state,
            "): the offline chat messages it carries are not kept, and the server keeps no copy of them");
    }
};

// Sends a sign-in request as RequestTool::get does, but with the bound of an answer that
// hands over what the server keeps no copy of: the sign-in's answer carries every chat
// message that arrived while the account was away, which may be far larger than any list.
// It is read into its models as it is parsed, from a file it goes to as it arrives, and a
// quit waits for it (within its bound) from the moment the request is sent; the block
// stores its messages, and ends the wait once they are stored.
void LoginManager::requestLogin(
    const std::string& url, const std::map<std::string, std::string>& form, AnswerBlock block)
{
    auto request = RequestTool::dataRequest(url, form);
    request.maxBodyBytes = kit::kHttpMaxHandOverAnswerBytes;
    auto signIn = std::make_shared<SignIn>();
    signIn->reader = std::make_shared<LoginAnswerReader>();
    signIn->request = kit::HttpClient::shared().sendJSONReading(
        std::move(request), signIn->reader, [signIn, block = std::move(block)](kit::Result<void> read) {
            // The quit said already that this answer's messages are not kept: nothing of it is
            // taken now, as the program is ending.
            if (read && signIn->expired)
                read = std::unexpected(kit::Error { "http", kit::kHttpCancelled, "cancelled" });
            if (!read)
                kit::log("login: the sign-in's answer failed: ", read.error().description());
            block(read ? kit::Result<std::shared_ptr<LoginObject>>(signIn->reader->answer())
                       : std::unexpected(read.error()),
                signIn);
            if (!signIn->store)
                signIn->end();
        });
    signIn->begin(signIn);
    m_signIn = signIn;
}

std::optional<kit::HttpClient::AnswerProgress> LoginManager::signInProgress() const
{
    auto signIn = m_signIn.lock();
    if (!signIn)
        return std::nullopt;
    return kit::HttpClient::shared().answerProgress(signIn->request);
}

namespace {

// The end of an offline file's download: the message points at the kept file (status 0)
// or is marked failed (status 2), in the store and on screen, and its download is no
// longer to be made.
void storeOfflineFile(MessageItem& message, const ReceivedFile::Kept& kept)
{
    kept.applyTo(message);
    MessageInbox::sharedInbox().receivedFileDidEnd(message);
    MessageManager::sharedInstance().removePendingFile(message);
}

}

std::shared_ptr<LoginManager>& LoginManager::sharedSlot()
{
    static std::shared_ptr<LoginManager> shared;
    return shared;
}

LoginManager& LoginManager::sharedInstance()
{
    auto& shared = sharedSlot();
    if (!shared)
        shared.reset(new LoginManager());
    return *shared;
}

void LoginManager::resetSharedInstanceForTesting()
{
    // A storing of offline messages still under way ends here, before the stores it writes
    // to are made again for the next test.
    if (auto& shared = sharedSlot())
        if (auto signIn = shared->m_signIn.lock(); signIn && signIn->store)
            std::shared_ptr<OfflineMessageStore>(signIn->store)->stop();
    sharedSlot().reset();
}

LoginManager::LoginManager()
{
    auto& defaults = kit::UserDefaults::standard();
    m_loginStatus = defaults.boolForKey(kLoginStatusKey);
    m_loginType = static_cast<std::int32_t>(defaults.integerForKey(kLoginTypeKey));
    // The channel stands below the session, so it learns here whom to tell when the account
    // is signed in elsewhere. The app makes this manager at launch, before any sign-in
    // could connect the channel.
    SocketIOManager::setForcedLogoutHandler([] { LoginManager::sharedInstance().exitLogin(); });
}

void LoginManager::autoLogin()
{
    if (!m_loginStatus) {
        uploadDeviceToken();
        return;
    }
    switch (m_loginType) {
    case kLoginTypeAccount:
        zunoAutoLogin();
        break;
    case kLoginTypeWeiXin:
        WeiXinManager::sharedInstance().weixinAutoLogin();
        break;
    case kLoginTypeSina:
        SinaManager::sharedInstance().sinaAutoLogin();
        break;
    case kLoginTypeQQ:
        QQManager::sharedInstance().qqAutoLogin();
        break;
    default:
        break;
    }
}

void LoginManager::zunoAutoLogin()
{
    auto account = kit::UserDefaults::standard().stringForKey(kAccountKey);
    auto password = kit::Keychain::get(kKeychainService, kPasswordAccount);
    if (!account || !password) {
        uploadDeviceToken();
        return;
    }
    CustomTools::showWithStatus(kLoggingIn);
    requestLogin(Endpoints::url(Endpoints::kLogin),
        RequestTool::Parameters { { "login", *account }, { "password", *password }, { "type", "2" } },
        [weak = weak_from_this(), credentials = std::make_pair(*account, *password)](
            kit::Result<std::shared_ptr<LoginObject>> result, const std::shared_ptr<SignIn>& signIn) {
            auto self = weak.lock();
            if (!self)
                return;
            auto answer = result.value_or(nullptr);
            self->handleLoginAnswer(Path::Automatic, answer, codeOf(answer), credentials, signIn);
        });
}

void LoginManager::zunoLoginWithAccount(const std::string& account, const std::string& password)
{
    m_loginType = kLoginTypeAccount;
    CustomTools::showWithStatus(kLoggingIn);
    requestLogin(Endpoints::url(Endpoints::kLogin),
        RequestTool::Parameters { { "login", account }, { "password", password }, { "type", "2" } },
        [weak = weak_from_this(), credentials = std::make_pair(account, password)](
            kit::Result<std::shared_ptr<LoginObject>> result, const std::shared_ptr<SignIn>& signIn) {
            auto self = weak.lock();
            if (!self)
                return;
            auto answer = result.value_or(nullptr);
            self->handleLoginAnswer(Path::Account, answer, codeOf(answer), credentials, signIn);
        });
}

void LoginManager::loginWithData(const std::map<std::string, std::string>& data)
{
    CustomTools::showWithStatus(kLoggingIn);
    requestLogin(Endpoints::url(Endpoints::kLoginBySdk), data,
        [weak = weak_from_this()](
            kit::Result<std::shared_ptr<LoginObject>> result, const std::shared_ptr<SignIn>& signIn) {
            auto self = weak.lock();
            if (!self)
                return;
            auto answer = result.value_or(nullptr);
            self->handleLoginAnswer(Path::Provider, answer, codeOf(answer), std::nullopt, signIn);
        });
}

void LoginManager::handleLoginAnswer(Path path, const std::shared_ptr<LoginObject>& answer, std::int64_t code,
    std::optional<std::pair<std::string, std::string>> credentials, const std::shared_ptr<SignIn>& signIn)
{
    auto& defaults = kit::UserDefaults::standard();
    auto& app = Zun_Application::sharedApplication();
    if (path == Path::Automatic)
        CustomTools::dismiss();
    // An answer that says yes but names no user cannot sign anyone in: it fails as an
    // unreadable answer does, and nothing of it is kept.
    bool readable = answer && answer->body && answer->body->uid && !answer->body->uid->empty();
    if (code == 1 && !readable) {
        kit::log("login: the answer names no usable user id; nobody is signed in");
        code = 0;
    }
    bool success = code == 1 && readable;
    if (!success) {
        // A sign-in that a quit cut off shows nothing and sends nothing more.
        if (quitting())
            return;
        auto text = CustomTools::getErrorMessageWithCode(code);
        switch (path) {
        case Path::Account:
            CustomTools::dismissError(text);
            break;
        case Path::Provider:
            WeiXinManager::sharedInstance().setWxlogin(false);
            CustomTools::dismissError("登录失败");
            CustomTools::showTipViewWithText(text);
            uploadDeviceToken();
            break;
        case Path::Automatic:
            CustomTools::showTipViewWithText(text);
            uploadDeviceToken();
            break;
        }
        return;
    }
    auto storeStatus = [&] {
        m_loginStatus = true;
        defaults.setBool(kLoginStatusKey, true);
        defaults.setInteger(kLoginTypeKey, m_loginType);
    };
    if (path == Path::Account) {
        CustomTools::dismissSuccess("登录成功");
        storeStatus();
    } else if (path == Path::Provider) {
        storeStatus();
        CustomTools::dismissSuccess("登录成功");
    }
    auto body = answer->body;
    app.setUserid(body->uid);
    app.setNickname(body->nickname);
    app.setIsLogin(true);
    // A second sign-in in one run must not add the partners and notices again.
    app.clearCaches();
    app.writeMessageToMemory();
    app.readRemoteNotification();
    std::vector<std::shared_ptr<MessageObject>> partners;
    if (body->message)
        partners = *body->message;
    // The steps after the messages wait until they are stored: live messages of the channel
    // then come after them, as they were sent.
    importOfflineMessages(std::move(partners), signIn,
        [weak = weak_from_this(), path, credentials = std::move(credentials), account = body->uid](bool whole) {
            auto self = weak.lock();
            if (self)
                self->finishLogin(path, credentials, account, whole);
        });
}

void LoginManager::finishLogin(Path path, const std::optional<std::pair<std::string, std::string>>& credentials,
    const std::optional<std::string>& account, bool whole)
{
    auto storeCredentials = [&] {
        if (path != Path::Account || !credentials)
            return;
        kit::UserDefaults::standard().setString(kAccountKey, credentials->first);
        kit::Keychain::set(kKeychainService, kPasswordAccount, credentials->second);
    };
    // A quit that waited for this answer keeps the sign-in and what it stored of its
    // messages, and starts nothing that the quit would only cut off: the next start signs
    // in again.
    if (quitting() || !whole) {
        storeCredentials();
        return;
    }
    // Signed out (or in as another) while the messages were stored: nothing of this sign-in
    // goes on.
    if (Zun_Application::sharedApplication().userid() != account)
        return;
    // The sign-in is whole once its messages are stored, whatever files are still coming:
    // a quit meanwhile keeps the person signed in, and live chat does not wait for a slow
    // download.
    getUserInfo();
    if (path == Path::Account) {
        uploadDeviceToken();
        SocketIOManager::sharedManager().connectSocket();
        storeCredentials();
    } else {
        SocketIOManager::sharedManager().connectSocket();
        uploadDeviceToken();
    }
}

void LoginManager::importOfflineMessages(std::vector<std::shared_ptr<MessageObject>> partners,
    const std::shared_ptr<SignIn>& signIn, std::function<void(bool whole)> then)
{
    // The downloads that an earlier run of this account left unmade come first; what their
    // senders claimed of a voice was not kept, so their frames alone measure them.
    auto files = std::make_shared<std::vector<OfflineFile>>();
    for (auto& message : MessageManager::sharedInstance().takePendingFilesOfEarlierRun())
        files->push_back({ std::move(message), 0 });
    std::erase(partners, nullptr);
    if (partners.empty()) {
        downloadOfflineFiles(std::move(*files));
        then(true);
        return;
    }
    auto& app = Zun_Application::sharedApplication();
    app.setReceiveRemoteNot(true);
    // Every message is stored before any file is fetched: the server keeps none of them
    // after this answer, so a download that stalls, and a quit meanwhile, must not cost the
    // messages behind it. A picture or voice whose file is to come is stored with status 1
    // and completed, or marked failed (2), when its download ends; one whose file cannot be
    // fetched at all is stored failed at once. The storing runs off the main thread, in
    // batches, and the sign-in's wait for the quit lasts until it ends.
    signIn->store = OfflineMessageStore::start(std::move(partners), app.userid(),
        [signIn, files, then = std::move(then)](OfflineMessageStore::Outcome outcome) {
            signIn->store.reset();
            for (auto& file : outcome.files)
                files->push_back({ std::move(file.message), file.claimedSeconds });
            downloadOfflineFiles(std::move(*files));
            then(outcome.whole);
            signIn->end();
        });
}

void LoginManager::downloadOfflineFiles(std::vector<OfflineFile> files)
{
    // During a quit the downloads stay noted in the store, to be made at the next start.
    if (quitting())
        return;
    struct OfflineDownloads {
        std::vector<OfflineFile> files;
        std::size_t next = 0;
        std::function<void()> step;
    };
    auto downloads = std::make_shared<OfflineDownloads>();
    downloads->files = std::move(files);
    // One download after the other, each off the main thread; its end is stored on the
    // main thread before the next one starts. A file is tried at each of its addresses in
    // turn (ReceivedFile::addressesToFetch) until one serves it.
    struct Try {
        static void fetch(const std::shared_ptr<OfflineDownloads>& state, OfflineFile file,
            std::vector<std::string> addresses, std::size_t index)
        {
            // The file goes to disk as it arrives, into a temporary file of its own that is
            // then moved (a picture) or decoded (a voice) into place, so that a large file
            // never sits whole in memory.
            auto downloaded = AudioManager::makeTemporaryPath(file.message->type == 2 ? ".amr" : ".png");
            if (!downloaded) {
                storeOfflineFile(*file.message, {});
                kit::MainQueue::async([state] { state->step(); });
                return;
            }
            kit::HttpRequest request;
            request.url = addresses[index];
            request.kind = kit::HttpRequest::Kind::Download;
            request.downloadPath = downloaded->string();
            kit::HttpClient::shared().send(std::move(request),
                [state, file = std::move(file), addresses = std::move(addresses), index, downloaded = *downloaded](
                    kit::Result<kit::HttpResponse> reply) mutable {
                    auto message = file.message;
                    bool arrived = reply && reply->status >= 200 && reply->status < 300;
                    if (!arrived) {
                        // Nothing to check: the file goes at once, also when the program
                        // quits and no other task runs after this one. A download cancelled
                        // by the quit starts no other, and it is not the file's end: the
                        // message waits for it, to be downloaded at the next sign-in.
                        std::error_code error;
                        std::filesystem::remove(downloaded, error);
                        if (!reply && reply.error().code == kit::kHttpCancelled)
                            return;
                        if (index + 1 < addresses.size()) {
                            fetch(state, std::move(file), std::move(addresses), index + 1);
                            return;
                        }
                        storeOfflineFile(*message, {});
                        state->step();
                        return;
                    }
                    // The file is checked, measured and kept off the main thread, as
                    // every received file is; its end is stored back on the main thread.
                    ReceivedFile::keep(
                        *message, downloaded, file.claimedSeconds, [state, message](const ReceivedFile::Kept& kept) {
                            storeOfflineFile(*message, kept);
                            state->step();
                        });
                });
        }
    };
    downloads->step = [weak = std::weak_ptr<OfflineDownloads>(downloads)] {
        auto state = weak.lock();
        if (!state)
            return;
        while (state->next < state->files.size()) {
            auto file = state->files[state->next++];
            auto addresses = ReceivedFile::addressesToFetch(file.message->url.value_or(""));
            if (addresses.empty()) {
                storeOfflineFile(*file.message, {});
                continue;
            }
            Try::fetch(state, std::move(file), std::move(addresses), 0);
            return;
        }
        state->step = nullptr; // ends the cycle that keeps the downloads alive
    };
    downloads->step();
}

void LoginManager::getUserInfo()
{
    auto& app = Zun_Application::sharedApplication();
    std::string url = Endpoints::url(Endpoints::kUserInfo, { { "value", app.userid().value_or("") } });
    RequestTool::get<UserInfoObject>(url, std::nullopt, [](const kit::Result<std::shared_ptr<UserInfoObject>>& answer) {
        if (answer && (*answer)->code == 1) {
            Zun_Application::sharedApplication().setUserbody((*answer)->body);
            return;
        }
        // A failed request reads as code 0, whose text is "网络错误".
        CustomTools::showTipViewWithText(CustomTools::getErrorMessageWithCode(answer ? (*answer)->code : 0));
    });
}

std::string LoginManager::deviceIdentifier()
{
    if (auto existing = kit::Keychain::get(kKeychainService, kDeviceAccount); existing && !existing->empty())
        return *existing;
    auto created = makeDeviceIdentifier();
    kit::Keychain::set(kKeychainService, kDeviceAccount, created);
    return created;
}

std::optional<std::string> LoginManager::getChannelID()
{
    auto list = kit::Bundle::main().propertyList("channel");
    if (!list || !list->is_object())
        return std::nullopt;
    auto found = list->find("CHANNELID");
    if (found == list->end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

void LoginManager::uploadDeviceToken()
{
    auto& app = Zun_Application::sharedApplication();
    RequestTool::Parameters form { { "platform", "ios" }, { "device_udid", deviceIdentifier() } };
    if (app.deviceToken())
        form["xg_token"] = *app.deviceToken();
    if (app.userid())
        form["uid"] = *app.userid();
    if (auto channel = getChannelID(); channel && !channel->empty())
        form["ext_id"] = *channel;
    RequestTool::getCurrentDataWithUrl(
        Endpoints::url(Endpoints::kSaveObject), form, std::nullopt, [](auto const&, auto const&) {});
}

void LoginManager::loginOut()
{
    if (!m_loginStatus)
        return;
    m_loginStatus = false;
    kit::UserDefaults::standard().setBool(kLoginStatusKey, false);
    switch (m_loginType) {
    case kLoginTypeQQ:
        QQManager::sharedInstance().qqLogout();
        break;
    case kLoginTypeSina:
        SinaManager::sharedInstance().sinaLogout();
        break;
    case kLoginTypeWeiXin:
        WeiXinManager::sharedInstance().weixinLogout();
        break;
    default:
        break;
    }
}

void LoginManager::exitLogin()
{
    SocketIOManager::sharedManager().disConnectSocket();
    Zun_Application::sharedApplication().forgetSignedInUser();
    kit::Keychain::remove(kKeychainService, kPasswordAccount);
    loginOut();
}
}
