/*
 * Shows an ad's web page under a bar titled with the ad's name, loading an address built from the
 * ad, and turns two app-scheme addresses that the page navigates to into native actions.
 * viewDidLoad builds the web view and loads addressForAd. shouldStartLoadWithRequest watches each
 * navigation and may raise an alert, and clickedButtonAtIndex answers that alert.
 */
#include "Controller/Game/AdvDetailViewController.h"

#include "Common/LoginManager/LoginManager.h"
#include "Model/Video/AdvItem.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <cctype>

namespace zun {

namespace {

constexpr const char* kAdvAccountKey = "account";

bool isHttps(std::string_view address)
{
    constexpr std::string_view kScheme = "https://";
    if (address.size() < kScheme.size())
        return false;
    return std::equal(kScheme.begin(), kScheme.end(), address.begin(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}

std::shared_ptr<AdvDetailViewController> AdvDetailViewController::create()
{
    return kit::ViewController::make<AdvDetailViewController>();
}

std::string AdvDetailViewController::addressForAd(const AdvItem& ad)
{
    if (ad.needlogin != 1)
        return ad.link.value_or("");
    const std::string loginLink = ad.login_link.value_or("");
    std::string account;
    std::string password;
    // The account and its password go only to an https page, and only when the last login
    // was through an own account: a provider login has no password of ours to send.
    if (isHttps(loginLink) && LoginManager::sharedInstance().loginType() == LoginManager::kLoginTypeAccount) {
        account = kit::UserDefaults::standard().stringForKey(kAdvAccountKey).value_or("");
        password = kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount).value_or("");
    }
    // Both keys are always appended, so a non-https address or a provider login still gets
    // "?username=&password=" with empty values.
    return loginLink + "?username=" + kit::percentEscapeQueryValue(account)
        + "&password=" + kit::percentEscapeQueryValue(password);
}

void AdvDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_advItem ? m_advItem->name.value_or("") : "");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();

    auto screen = kit::Screen::mainScreen().bounds();
    auto bar = navBarBgImgView();
    // Without a bar image, the web view starts 64 points down.
    double barHeight = bar ? bar->frame().height() : 64;
    m_webView = kit::WebView::create({ 0, barHeight, screen.width(), screen.height() - barHeight });
    m_webView->setScalesPageToFit(true);
    m_webView->setDelegate(self<AdvDetailViewController>());
    view()->addSubview(m_webView);

    // An address that is not a valid URL loads nothing; the page stays blank with its title.
    if (m_advItem)
        m_webView->loadRequest({ addressForAd(*m_advItem) });
}

bool AdvDetailViewController::shouldStartLoadWithRequest(
    kit::WebView&, const kit::URLRequest& request, kit::WebViewNavigationType)
{
    // The match is on the whole address, so an app-scheme address with a query or an extra path
    // matches neither constant.
    auto address = request.absoluteString().value_or(request.url);
    if (address == kNoLotteryChances) {
        m_alert = kit::AlertView::create("",
            "你已经没有机会抽奖了哦，上传视频即可获得更多抽奖机会（每上传一个视频即可获得一次抽奖机会，每天最多可获得3"
            "次抽奖机会）",
            self<AdvDetailViewController>(), "取消", { "确定" });
        m_alert->show();
    } else if (address == kStartRecord) {
        presentRecordScreenVC();
    }
    // Every navigation goes ahead; the two app addresses only add the alert or the record page on
    // top.
    return true;
}

void AdvDetailViewController::clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex)
{
    // Any button but cancel (the alert has one other) opens the record page.
    if (buttonIndex != alertView.cancelButtonIndex())
        presentRecordScreenVC();
}

}
