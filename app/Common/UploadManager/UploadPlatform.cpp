/*
 * Fills the uploader's platform hooks with the toolbox's free disk space and toast and the kit's
 * main screen size, each read again on every call.
 */
#include "Common/UploadManager/UploadPlatform.h"

#include "Common/CustomTools.h"
#include "kit/ui/Screen.h"

namespace zun {

UploadPlatform UploadPlatform::standard()
{
    UploadPlatform platform;
    platform.freeDiskSpace = [] { return CustomTools::freeDiskSpace(); };
    platform.screenSize = [] { return kit::Screen::mainScreen().bounds().size; };
    platform.showTip = [](const std::string& text) { CustomTools::showTipViewWithText(text); };
    return platform;
}

}
