#pragma once
// The X display as the framebuffer: the root window read with X11 shared-memory images
// (plain images when the server offers no shared memory). One thread uses it at a time.

#include "kit/display/Framebuffer.h"

#include <memory>
#include <string>

namespace kit {

class XDisplayFramebuffer final : public Framebuffer {
public:
    // Opens the named display, or $DISPLAY when the name is empty.
    [[nodiscard]] static Result<std::unique_ptr<Framebuffer>> open(const std::string& displayName = {});
    ~XDisplayFramebuffer() override;

    Result<Transfer> transferInto(DisplaySurface& destination) override;

private:
    XDisplayFramebuffer();
    struct State;
    std::unique_ptr<State> m_state;
};

}
