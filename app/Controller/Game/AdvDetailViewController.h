#pragma once
// An ad's own web page inside the app, under a bar with the ad's name. An ad that asks for
// it gets its login variant: the login address with the saved own account and password as
// query values, sent only to an https address and never written to the log. A campaign
// page can ask for the record page through two addresses of the app's own scheme.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/WebView.h"

#include <memory>
#include <string>

namespace zun {

class AdvItem;

class AdvDetailViewController : public BaseViewController, public kit::WebViewDelegate, public kit::AlertViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<AdvDetailViewController> create();

    [[nodiscard]] const std::shared_ptr<AdvItem>& advItem() const { return m_advItem; }
    void setAdvItem(std::shared_ptr<AdvItem> item) { m_advItem = std::move(item); }
    [[nodiscard]] const std::shared_ptr<kit::WebView>& webView() const { return m_webView; }

    // The address the page loads for the ad: its link, or for an ad that needs a login its
    // login address with the escaped account name and password (empty values when the
    // last login was not through an own account, or the address is not https).
    [[nodiscard]] static std::string addressForAd(const AdvItem& ad);

    void viewDidLoad() override;

    static constexpr const char* kNoLotteryChances = "com.zunogame://no_lottery_chances";
    static constexpr const char* kStartRecord = "com.zunogame://start_record";

    bool shouldStartLoadWithRequest(
        kit::WebView& webView, const kit::URLRequest& request, kit::WebViewNavigationType type) override;
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

protected:
    friend class kit::ViewController;
    AdvDetailViewController() = default;

private:
    std::shared_ptr<AdvItem> m_advItem;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::AlertView> m_alert;
};

}
