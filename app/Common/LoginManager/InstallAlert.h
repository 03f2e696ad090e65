#pragma once
// The alert that offers to install a provider's app (WeChat or Weibo) when its login
// button is pressed without it: "下载" (the cancel button) opens the app's page in the app
// store, "取消" only closes the alert. The account manager is the alert's delegate and
// passes its clicks to clicked().

#include <memory>
#include <string>

namespace kit {
class AlertView;
class AlertViewDelegate;
}

namespace zun {

class InstallAlert {
public:
    static constexpr int kTag = 123456;

    static void show(const std::string& message, std::weak_ptr<kit::AlertViewDelegate> delegate);
    // Opens the store address when the click is "下载" of an install alert.
    static void clicked(const kit::AlertView& alertView, long buttonIndex, const std::string& appStoreURL);
};

}
