/*
 * One static QQKitState holds the installed flag, the id of the last object made, the call log and
 * weak references to every object that create made. Each object keeps its own authorisation state.
 * The static handleOpenURL and answerUserInfo find objects through liveObjects and hand results to
 * delegates through deliver, which queues them on MainQueue. An authorisation URL is taken only by
 * an object whose authorize succeeded, and getUserInfo works only after a successful answer has
 * set a token.
 */
#include "kit/services/QQAuthorization.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/services/CallbackURL.h"

#include <algorithm>
#include <numeric>

namespace kit {

namespace {

constexpr const char* kAuthHost = "auth";

struct QQKitState {
    bool installed = false;
    std::string appId;
    std::vector<KitCall> calls;
    // These references are weak, so the kit never keeps an object alive. Expired entries are
    // removed each time liveObjects runs.
    std::vector<std::weak_ptr<QQAuthorization>> objects;
};

QQKitState& qqState()
{
    static QQKitState shared;
    return shared;
}

// Prunes expired entries, then returns strong references in creation order, which keeps the
// objects alive while callers loop over them.
std::vector<std::shared_ptr<QQAuthorization>> liveObjects()
{
    auto& objects = qqState().objects;
    std::erase_if(objects, [](auto const& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<QQAuthorization>> live;
    for (auto const& weak : objects)
        if (auto object = weak.lock())
            live.push_back(std::move(object));
    return live;
}

// Runs the callback on the main thread once the current call has returned, while both
// the object and its delegate still exist.
template<typename F>
void deliver(const std::shared_ptr<QQAuthorization>& object, std::weak_ptr<QQSessionDelegate> delegate, F call)
{
    // The object is captured weakly as well, so a queued callback does not extend its life.
    MainQueue::async([weakObject = std::weak_ptr<QQAuthorization>(object), delegate = std::move(delegate), call] {
        // keep holds the object for the length of the call, so the delegate can use it safely
        // while it runs.
        auto keep = weakObject.lock();
        auto target = delegate.lock();
        if (keep && target)
            call(*target);
    });
}

}

QQAuthorization::QQAuthorization(std::string appId, std::weak_ptr<QQSessionDelegate> delegate)
    : m_appId(std::move(appId))
    , m_delegate(std::move(delegate))
{
}

std::shared_ptr<QQAuthorization> QQAuthorization::create(std::string appId, std::weak_ptr<QQSessionDelegate> delegate)
{
    // appId is passed by copy, not moved, because the lines below still need it.
    auto object = SharedFactory::make<QQAuthorization>(appId, std::move(delegate));
    // The object made last wins: its id also becomes the one QQApi checks and builds URLs with.
    qqState().appId = appId;
    qqState().objects.push_back(object);
    qqState().calls.push_back({ "create", { appId } });
    return object;
}

bool QQAuthorization::authorize(const std::vector<std::string>& permissions, bool inSafari)
{
    // authorize({"get_user_info"}, false) is recorded as {"get_user_info", "inApp"}.
    KitCall call { "authorize", permissions };
    call.values.push_back(inSafari ? "inSafari" : "inApp");
    qqState().calls.push_back(std::move(call));
    // Without the QQ app, m_authorizing stays false, so a later authorisation URL is not given to
    // this object.
    if (!qqState().installed) {
        deliver(shared_from_this(), m_delegate, [](QQSessionDelegate& d) { d.tencentDidNotNetWork(); });
        return false;
    }
    // This flag is what handleOpenURL looks for when it picks the object to answer.
    m_authorizing = true;
    return true;
}

bool QQAuthorization::getUserInfo()
{
    qqState().calls.push_back({ "getUserInfo", {} });
    // Only the presence of a token is checked, not its expiry date.
    if (!m_accessToken)
        return false;
    // Each request counts one, and answerUserInfo answers each of them with one callback.
    ++m_pendingUserInfo;
    return true;
}

void QQAuthorization::logout(std::weak_ptr<QQSessionDelegate> delegate)
{
    qqState().calls.push_back({ "logout", {} });
    // Logging out also clears pending profile requests, so answerUserInfo sends this object
    // nothing for requests made before it. The logout goes to the delegate passed in, not to
    // m_delegate.
    m_openId.reset();
    m_accessToken.reset();
    m_expirationDate.reset();
    m_authorizing = false;
    m_pendingUserInfo = 0;
    // The owner often lets go of the object right after logging out; the delegate hears
    // of the logout all the same.
    MainQueue::async([delegate = std::move(delegate)] {
        if (auto target = delegate.lock())
            target->tencentDidLogout();
    });
}

bool QQAuthorization::handleOpenURL(const std::string& url)
{
    qqState().calls.push_back({ "handleOpenURL", { url } });
    auto parsed = CallbackURL::parse(url);
    // The check uses the registered id of the last object made, not this object's own m_appId.
    if (!parsed || qqState().appId.empty() || parsed->scheme != "tencent" + qqState().appId
        || parsed->host != kAuthHost)
        return false;
    // The QQ app answers the authorisation started last.
    auto live = liveObjects();
    // The search runs backwards through creation order, so among several objects that are
    // authorising, the most recently made one gets the answer.
    auto found = std::find_if(live.rbegin(), live.rend(), [](auto const& object) { return object->m_authorizing; });
    if (found == live.rend()) {
        log("qq: an authorisation answer that no authorisation awaits was dropped");
        return true;
    }
    auto object = *found;
    // The flag is cleared before the content is checked, so a failed answer also ends the
    // authorisation.
    object->m_authorizing = false;
    auto openId = parsed->item("openid");
    auto token = parsed->item("access_token");
    auto expiresIn = parsed->number("expires_in");
    // Any error item, a missing or empty openid or access_token, or a missing expires_in counts as
    // failure. A URL with an openid but no access_token gives tencentDidNotLogin(false), and a
    // token held from before is kept.
    if (parsed->item("error") || !openId || openId->empty() || !token || token->empty() || !expiresIn) {
        bool cancelled = parsed->item("error") == "cancelled";
        deliver(object, object->m_delegate, [cancelled](QQSessionDelegate& d) { d.tencentDidNotLogin(cancelled); });
        return true;
    }
    object->m_openId = *openId;
    object->m_accessToken = *token;
    // The expiry is now plus expires_in: at now 1000 with expires_in 7200, it becomes 8200.
    object->m_expirationDate = Clock::current().now() + static_cast<double>(*expiresIn);
    deliver(object, object->m_delegate, [](QQSessionDelegate& d) { d.tencentDidLogin(); });
    return true;
}

bool QQAuthorization::isQQInstalled()
{
    return qqState().installed;
}

void QQAuthorization::setQQInstalled(bool installed)
{
    qqState().installed = installed;
}

const std::string& QQAuthorization::registeredAppId()
{
    return qqState().appId;
}

const std::vector<KitCall>& QQAuthorization::calls()
{
    return qqState().calls;
}

void QQAuthorization::reset()
{
    // The weak references go too, so objects made before a reset are no longer reached by
    // handleOpenURL or answerUserInfo.
    qqState() = QQKitState {};
}

std::string QQAuthorization::authorizationCallbackURL(
    const std::string& openId, const std::string& accessToken, long long expiresIn)
{
    // The URL uses the registered id, and its items match what handleOpenURL reads: openid,
    // access_token and expires_in.
    return CallbackURL {
        "tencent" + qqState().appId, kAuthHost,
        { { "openid", openId }, { "access_token", accessToken }, { "expires_in", std::to_string(expiresIn) } }
    }.text();
}

std::string QQAuthorization::cancelledAuthorizationCallbackURL()
{
    return CallbackURL { "tencent" + qqState().appId, kAuthHost, { { "error", "cancelled" } } }.text();
}

std::size_t QQAuthorization::answerUserInfo(const QQUserInfoResponse& response)
{
    std::size_t answered = 0;
    for (auto const& object : liveObjects()) {
        // Every pending request is counted down and gets its own queued callback. With two objects
        // holding 2 and 1 requests, three callbacks are queued, 3 is returned and both counts end
        // at zero.
        for (; object->m_pendingUserInfo > 0; --object->m_pendingUserInfo, ++answered)
            deliver(object, object->m_delegate, [response](QQSessionDelegate& d) { d.getUserInfoResponse(response); });
    }
    return answered;
}

std::size_t QQAuthorization::pendingUserInfoRequests()
{
    auto live = liveObjects();
    // Only live objects count. A request of an object that has been destroyed is not part of the
    // sum.
    return std::accumulate(live.begin(), live.end(), std::size_t { 0 },
        [](std::size_t sum, auto const& o) { return sum + o->m_pendingUserInfo; });
}

}
