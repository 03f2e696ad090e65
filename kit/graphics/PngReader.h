#pragma once
// Decodes a PNG row by row with libpng into a picture of a given size, reducing it while the
// rows come (PictureReducer), so that a picture shown smaller than it is never exists whole
// in memory. Every colour type and depth is turned into Cairo's ARGB32 as Cairo's own PNG
// loader does (palette and grey expanded, 16 bits cut to 8, transparency kept, colour
// premultiplied). An interlaced picture reduced to half its height or less is read from its
// last pass alone, the odd rows, which that pass holds whole; otherwise it is read whole
// first, which is then no more than four times the result.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <span>

struct _cairo_surface;

namespace kit {

class PngReader {
public:
    // The PNG's pixels at outWidth x outHeight (each no larger than the picture's, which the
    // caller has measured from the header as width x height); an error for bytes that do not
    // decode or do not match the measured size. The caller owns the surface.
    [[nodiscard]] static Result<_cairo_surface*> decode(
        std::span<const std::uint8_t> data, int width, int height, int outWidth, int outHeight);
};

}
