/*
 * One static QQApiState is shared by every QQApi call. sendToQZone records each send together with
 * its result code, and on success it keeps the content and counts one pending share. handleOpenURL
 * uses up one pending share for each share result it accepts and queues the response for the
 * delegate on MainQueue. shareCallbackURL builds exactly the URL that handleOpenURL accepts.
 */
#include "kit/services/QQApi.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/services/CallbackURL.h"
#include "kit/services/QQAuthorization.h"

namespace kit {

namespace {

constexpr const char* kShareHost = "share";

struct QQApiState {
    std::vector<KitCall> calls;
    std::vector<QQVideoLinkObject> sent;
    std::size_t pendingShares = 0;
};

QQApiState& qqApiState()
{
    static QQApiState shared;
    return shared;
}

}

int QQApi::sendToQZone(const QQVideoLinkObject& content)
{
    int result = kSendSuccess;
    // The first failing check decides the code: with no app registered and QQ missing, the answer
    // is kAppNotRegistered (6), not kQQNotInstalled.
    if (QQAuthorization::registeredAppId().empty())
        result = kAppNotRegistered;
    else if (!QQAuthorization::isQQInstalled())
        result = kQQNotInstalled;
    else if (content.url.empty())
        result = kContentNull;
    // The result code is recorded as text, so a successful send adds the values {url, title, "0"}.
    qqApiState().calls.push_back({ "sendToQZone", { content.url, content.title, std::to_string(result) } });
    if (result == kSendSuccess) {
        qqApiState().sent.push_back(content);
        ++qqApiState().pendingShares;
    }
    return result;
}

bool QQApi::handleOpenURL(const std::string& url, std::weak_ptr<QQApiDelegate> delegate)
{
    qqApiState().calls.push_back({ "handleOpenURL", { url } });
    auto const& appId = QQAuthorization::registeredAppId();
    auto parsed = CallbackURL::parse(url);
    // With app id "123", only scheme "tencent123" and host "share" pass. Returning false leaves
    // the URL to other handlers.
    if (!parsed || appId.empty() || parsed->scheme != "tencent" + appId || parsed->host != kShareHost)
        return false;
    // The URL is still claimed (true), since it is this app's share result, but no delegate hears
    // of it.
    if (qqApiState().pendingShares == 0) {
        log("qq: a share result that no share awaits was dropped");
        return true;
    }
    --qqApiState().pendingShares;
    // A URL without a result item gives an empty result text.
    QQShareResponse response { parsed->item("result").value_or("") };
    // The pending count is already lowered here, so if the delegate is gone when the block runs,
    // that share's answer is lost.
    MainQueue::async([delegate = std::move(delegate), response] {
        if (auto target = delegate.lock())
            target->onResp(response);
    });
    return true;
}

const std::vector<KitCall>& QQApi::calls()
{
    return qqApiState().calls;
}

const std::vector<QQVideoLinkObject>& QQApi::sentToQZone()
{
    return qqApiState().sent;
}

void QQApi::reset()
{
    qqApiState() = QQApiState {};
}

std::string QQApi::shareCallbackURL(const std::string& result)
{
    // The current registered id builds the scheme. Before any registration it is "tencent" alone,
    // which handleOpenURL rejects because the app id is empty.
    return CallbackURL { "tencent" + QQAuthorization::registeredAppId(), kShareHost, { { "result", result } } }.text();
}

}
