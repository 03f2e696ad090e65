#pragma once
// A framebuffer fed by a function, for tests and for machines without a display: the
// function paints each frame into the surface and may say that the picture changed
// during the copy.

#include "kit/display/Framebuffer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kit {

class TestFramebuffer final : public Framebuffer {
public:
    // Paints frame number `index` (0, 1, 2, ...) into the surface; returns false when the
    // picture changed during the copy.
    using Painter = std::function<bool(DisplaySurface& surface, std::int64_t index)>;

    explicit TestFramebuffer(Painter painter);
    Result<Transfer> transferInto(DisplaySurface& destination) override;

private:
    Painter m_painter;
    std::int64_t m_index = 0;
    unsigned long m_seed = 0;
};

}
