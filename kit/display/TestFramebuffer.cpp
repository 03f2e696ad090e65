/*
 * Runs the painter once per transfer and turns its answer into the seed pair.
 */
#include "kit/display/TestFramebuffer.h"

#include "kit/display/DisplaySurface.h"

namespace kit {

TestFramebuffer::TestFramebuffer(Painter painter)
    : m_painter(std::move(painter))
{
}

Result<Framebuffer::Transfer> TestFramebuffer::transferInto(DisplaySurface& destination)
{
    unsigned long before = ++m_seed;
    bool stable = m_painter(destination, m_index++);
    // A torn frame bumps the seed a second time, so seedAfter ends one past seedBefore and
    // isStable() is false.
    if (!stable)
        ++m_seed;
    destination.contentChanged();
    return Transfer { before, m_seed };
}

}
