#pragma once
// An opened display framebuffer, in place of the phone's display framebuffer with its
// surface accelerator: it copies what the display shows into a BGRA surface of any size.

#include "kit/foundation/Error.h"

namespace kit {

class DisplaySurface;

class Framebuffer {
public:
    virtual ~Framebuffer() = default;

    struct Transfer {
        // The display's change counter read before and after the copy; when they differ
        // the display changed during the copy and the picture may be torn.
        unsigned long seedBefore = 0;
        unsigned long seedAfter = 0;
        [[nodiscard]] bool isStable() const { return seedBefore == seedAfter; }
    };

    // Copies the current picture into the surface, scaled to its size, honouring its row
    // length, and marks the surface changed.
    virtual Result<Transfer> transferInto(DisplaySurface& destination) = 0;
};

}
