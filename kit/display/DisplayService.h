#pragma once
// The display driver services by class name, in place of the phone's service matching:
// a framebuffer is opened through the first driver name that is registered. On Linux the
// X display is registered under the first name the recorder looks for; tests register
// their own framebuffers. Main thread only; the opener it hands out may run anywhere.

#include "kit/display/Framebuffer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class DisplayService {
public:
    using Opener = std::function<Result<std::unique_ptr<Framebuffer>>()>;

    [[nodiscard]] static DisplayService& shared();

    // The driver class names in the order the recorder tries them.
    [[nodiscard]] static const std::vector<std::string>& driverClassNames();

    void registerDriver(const std::string& className, Opener opener);
    void unregisterDriver(const std::string& className);
    // The opener of the first registered name of the list; empty when none matches.
    [[nodiscard]] Opener matching(const std::vector<std::string>& classNames) const;
    // Back to the X display alone (between tests).
    void reset();

private:
    DisplayService();
    std::map<std::string, Opener> m_drivers;
};

}
