#pragma once
// The sign-in state of the app: whether a login through this manager succeeded and which
// kind it was (0 own account, 1 WeChat, 2 Weibo, 3 QQ), kept in the user defaults across
// starts. It signs in with a phone number and password, performs the server half of the
// provider logins, signs in again at start-up, runs the fixed steps after every login
// (state object, chat caches, notices, offline messages, profile, device registration,
// real-time channel), registers the device, logs out and signs out. The login screen
// closes itself when the state object's isLogin turns true, so no screen is reached from
// here.

#include "kit/foundation/Error.h"
#include "kit/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class LoginObject;
class MessageItem;
class MessageObject;

class LoginManager : public std::enable_shared_from_this<LoginManager> {
public:
    static constexpr std::int32_t kLoginTypeAccount = 0;
    static constexpr std::int32_t kLoginTypeWeiXin = 1;
    static constexpr std::int32_t kLoginTypeSina = 2;
    static constexpr std::int32_t kLoginTypeQQ = 3;

    [[nodiscard]] static LoginManager& sharedInstance();
    // Lets go of the shared manager, so that the next use makes a new one from the stored
    // login of the current home; a sign-in still under way then ends unheard.
    static void resetSharedInstanceForTesting();

    [[nodiscard]] bool loginStatus() const { return m_loginStatus; }
    void setLoginStatus(bool value) { m_loginStatus = value; }
    [[nodiscard]] std::int32_t loginType() const { return m_loginType; }
    void setLoginType(std::int32_t value) { m_loginType = value; }

    // Signs in again with the saved login, once at launch; without one only the device
    // is registered. A saved kind this build does not know sends nothing at all.
    void autoLogin();
    // Signs in again with the saved phone number and password.
    void zunoAutoLogin();
    // Signs in with a phone number and password; both are saved only on success.
    void zunoLoginWithAccount(const std::string& account, const std::string& password);
    // The server half of a QQ, WeChat or Weibo login: the form (type, openid, info) is
    // posted as given. The provider manager sets loginType just before.
    void loginWithData(const std::map<std::string, std::string>& data);
    // Refreshes the signed-in user's profile in the state object.
    void getUserInfo();
    // Registers the device, its push token, the signed-in user and the channel.
    void uploadDeviceToken();
    // "CHANNELID" of the bundle's "channel.plist"; none when missing or not a text.
    [[nodiscard]] static std::optional<std::string> getChannelID();
    // The device identifier, created once and kept in the keychain.
    [[nodiscard]] static std::string deviceIdentifier();

    // Forgets the saved login ("loginStatus" stored as false) and logs out of the QQ,
    // WeChat or Weibo account it was made with. Nothing happens while no login through
    // this manager is in force. "loginType" and "account" stay stored.
    void loginOut();
    // Signs out: disconnects the real-time channel, empties the caches and notices of the
    // state object, forgets the user and the stored password, and then logs out as
    // loginOut does. The channel calls it when the account is signed in elsewhere.
    void exitLogin();

    // The keychain names of the sign-in secrets.
    static constexpr const char* kKeychainService = "com.tarlimo.zuno";
    static constexpr const char* kPasswordAccount = "password";
    static constexpr const char* kDeviceAccount = "com.tarlimo.zuno";

    // How far the answer of the sign-in sent last has come, while it comes or is read;
    // none before the first sign-in and once its answer has been taken.
    [[nodiscard]] std::optional<kit::HttpClient::AnswerProgress> signInProgress() const;

private:
    enum class Path { Account, Provider, Automatic };
    // One sign-in from its request until its offline messages are stored, which a quit
    // waits for.
    struct SignIn;
    using AnswerBlock = std::function<void(kit::Result<std::shared_ptr<LoginObject>>, const std::shared_ptr<SignIn>&)>;

    LoginManager();
    // The shared manager, none before the first use and after a reset.
    static std::shared_ptr<LoginManager>& sharedSlot();

    // Sends a sign-in request whose answer may hand over the offline messages; a quit waits
    // for it from now on.
    void requestLogin(const std::string& url, const std::map<std::string, std::string>& form, AnswerBlock block);
    void handleLoginAnswer(Path path, const std::shared_ptr<LoginObject>& answer, std::int64_t code,
        std::optional<std::pair<std::string, std::string>> credentials, const std::shared_ptr<SignIn>& signIn);
    // The steps of a successful sign-in after its offline messages are stored (whole: all
    // of them, rather than what a quit left time for).
    void finishLogin(Path path, const std::optional<std::pair<std::string, std::string>>& credentials,
        const std::optional<std::string>& account, bool whole);
    // Stores the offline messages of the answer off the main thread, each picture and voice
    // with its file pending and its download noted in the store, then starts fetching the
    // files (first those whose downloads an earlier run of this account left unmade), which
    // complete their rows in the background, and runs `then`: the sign-in does not wait
    // for the files.
    void importOfflineMessages(std::vector<std::shared_ptr<MessageObject>> partners,
        const std::shared_ptr<SignIn>& signIn, std::function<void(bool whole)> then);
    // A received file of an offline message still to be fetched: its stored message, and
    // the length its sender gave a voice (0 for none), which is weighed against the frames
    // once the file is here and is not stored before.
    struct OfflineFile {
        std::shared_ptr<MessageItem> message;
        std::int32_t claimedSeconds = 0;
    };
    // Fetches the files of the stored messages one after the other, storing the end of
    // each; a download that a quit cut off has no end and is made again at the next start.
    static void downloadOfflineFiles(std::vector<OfflineFile> files);

    bool m_loginStatus = false;
    std::int32_t m_loginType = kLoginTypeAccount;
    // The sign-in sent last, while it is under way.
    std::weak_ptr<SignIn> m_signIn;
};

}
