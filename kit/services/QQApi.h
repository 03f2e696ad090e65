#pragma once
// The share part of the QQ kit, in place of the phone's QQ message interface: it sends a
// video link to QQ Zone and hands the QQ app's share result, which arrives later as a URL
// that opens this app, to the delegate given with that URL. It needs the application id
// that making a QQAuthorization registers.
//
// The QQ app does not exist here: unless a test says it is installed (QQAuthorization::
// setQQInstalled), a send answers kQQNotInstalled. Sends are recorded with their content;
// tests play the QQ app's side with shareCallbackURL. The result reaches the delegate on
// the main thread after handleOpenURL has returned. Main thread only.

#include "kit/services/KitCall.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

// A video link for QQ Zone: the video's short link, its title, its description and the
// preview picture's encoded bytes.
struct QQVideoLinkObject {
    std::string url;
    std::string title;
    std::string description;
    std::string previewImageData;
};

// The QQ app's answer to a share: the result as the text QQ sends ("0" sent, "-4" the
// user cancelled, other values failures).
struct QQShareResponse {
    std::string result;
};

class QQApiDelegate {
public:
    virtual ~QQApiDelegate() = default;
    virtual void onResp(const QQShareResponse& response) { (void)response; }
};

class QQApi {
public:
    // The answers of a send.
    static constexpr int kSendSuccess = 0;
    static constexpr int kQQNotInstalled = 1;
    static constexpr int kContentNull = 4;
    static constexpr int kAppNotRegistered = 6;

    // Sends the video link to QQ Zone; kSendSuccess when the QQ app took it.
    static int sendToQZone(const QQVideoLinkObject& content);
    // The share part of the shell's URL routing: accepts the QQ app's share results
    // ("tencent<appid>://share?result=..."); a result that no send awaits is dropped.
    static bool handleOpenURL(const std::string& url, std::weak_ptr<QQApiDelegate> delegate);

    // "sendToQZone" (with its result code), "handleOpenURL", oldest first.
    [[nodiscard]] static const std::vector<KitCall>& calls();
    // The contents the QQ app took, oldest first.
    [[nodiscard]] static const std::vector<QQVideoLinkObject>& sentToQZone();
    static void reset();

    // The QQ app's side, for tests: the URL of a share result.
    [[nodiscard]] static std::string shareCallbackURL(const std::string& result);
};

}
