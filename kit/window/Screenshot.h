#pragma once
// A picture of the app as its window would show it, taken without any window: the main
// run loop runs until start-up has settled, then the key window's view tree is rendered
// at the phone's scale and written as PNG. `zun --screenshot FILE` uses it, so that it
// works with or without a display.

#include "kit/foundation/Error.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace kit {

class Image;

class Screenshot {
public:
    // Says whether something the screen shows is still on its way (a picture loading).
    using PendingCheck = std::function<bool()>;
    // Adds a check that waitUntilSettled asks; checks stay for the process's life.
    static void addPendingCheck(PendingCheck check);

    // Runs the main run loop until nothing has run for kQuietTime, no animation is under
    // way and no pending check says something is still coming, or until timeoutSeconds of
    // real time passed. Returns whether it settled.
    static bool waitUntilSettled(double timeoutSeconds = kSettleTimeout);
    // The key window rendered at the device's scale; an error when there is none.
    [[nodiscard]] static Result<std::shared_ptr<Image>> capture();
    // Captures and writes a PNG file; a crash leaves the old file or the new one.
    [[nodiscard]] static Result<void> write(const std::filesystem::path& path);

    static constexpr double kQuietTime = 0.3;
    static constexpr double kSettleTimeout = 10;
};

}
