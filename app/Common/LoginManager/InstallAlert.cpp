/*
 * Shows the install offer tagged with kTag. On a click, it opens the store address only when the
 * tag matches and the index is the cancel button's, which is the download button.
 */
#include "InstallAlert.h"

#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"

namespace zun {

void InstallAlert::show(const std::string& message, std::weak_ptr<kit::AlertViewDelegate> delegate)
{
    auto alert = kit::AlertView::create("温馨提示", message, std::move(delegate), "下载", { "取消" });
    alert->setTag(kTag);
    alert->show();
}

void InstallAlert::clicked(const kit::AlertView& alertView, long buttonIndex, const std::string& appStoreURL)
{
    if (alertView.tag() == kTag && buttonIndex == alertView.cancelButtonIndex())
        kit::Application::sharedApplication().openURL(appStoreURL);
}

}
