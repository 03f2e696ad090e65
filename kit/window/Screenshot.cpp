#include "kit/window/Screenshot.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace kit {

namespace {

std::vector<Screenshot::PendingCheck>& pendingChecks()
{
    static std::vector<Screenshot::PendingCheck> checks;
    return checks;
}

bool somethingPending()
{
    return std::ranges::any_of(pendingChecks(), [](const auto& check) { return check(); });
}

}

void Screenshot::addPendingCheck(PendingCheck check)
{
    if (check)
        pendingChecks().push_back(std::move(check));
}

bool Screenshot::waitUntilSettled(double timeoutSeconds)
{
    using Steady = std::chrono::steady_clock;
    auto seconds = [](Steady::duration d) { return std::chrono::duration<double>(d).count(); };
    auto& loop = RunLoop::main();
    auto start = Steady::now();
    auto lastWork = start;
    // Whatever is already queued counts as work, so that an empty turn is really quiet.
    loop.drain();
    for (;;) {
        // Without a display nothing draws between turns, and rows and pictures are made
        // when the window lays out: lay it out as a frame would, so that what it shows
        // starts loading now rather than when the picture is taken.
        if (auto window = Window::keyWindow())
            window->layoutIfNeeded();
        auto now = Steady::now();
        double left = timeoutSeconds - seconds(now - start);
        if (left <= 0)
            return false;
        if (seconds(now - lastWork) >= kQuietTime && Animation::runningCount() == 0 && !somethingPending())
            return true;
        if (loop.runOnce(std::min(left, kQuietTime / 3)))
            lastWork = Steady::now();
    }
}

Result<std::shared_ptr<Image>> Screenshot::capture()
{
    auto window = Window::keyWindow();
    if (!window)
        return fail("Screenshot", 1, "no window to take a picture of");
    auto image = window->render(Device::currentDevice().profile().scale);
    if (!image)
        return fail("Screenshot", 2, "the window could not be rendered");
    return image;
}

Result<void> Screenshot::write(const std::filesystem::path& path)
{
    auto image = capture();
    if (!image)
        return std::unexpected(image.error());
    auto png = (*image)->pngData();
    if (!png)
        return std::unexpected(png.error());
    std::string bytes(png->begin(), png->end());
    if (!writeFileAtomically(path, bytes))
        return fail("Screenshot", 3, "cannot write " + path.string());
    return {};
}

}
