/*
 * Negative sizes become zero, and a short row length is raised to width × 4 before the zeroed
 * pixel buffer is sized; width 10 with bytesPerRow 0 gives rows of 40 bytes.
 */
#include "kit/display/DisplaySurface.h"

#include <algorithm>

namespace kit {

DisplaySurface::DisplaySurface(int width, int height, int bytesPerRow)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_bytesPerRow(std::max(bytesPerRow, m_width * 4))
    , m_pixels(static_cast<std::size_t>(m_bytesPerRow) * static_cast<std::size_t>(m_height))
{
}

}
