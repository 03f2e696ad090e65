// A picture as the network and the picture cache deliver it: PNG or JPEG recognised by its
// first bytes, decoded with the size bounds and the EXIF turn of JPEG photos at the size a
// cell or the whole screen shows it, or (one input in four) reduced row by row to a view's
// size within the screen's pixels, then drawn scaled as a cell does. A bad picture is an
// error; a hostile header allocates nothing large and costs no noticeable time (scripts/fuzz
// fails an input that takes longer than its time-out).

#include "kit/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    auto format = kit::Image::sniff(bytes);
    // A cell of 80 points, or the longer side of the screen, at scale 2.
    int cover = size % 2 ? 160 : 1136;
    if (size % 4 == 1) {
        kit::DecodeSize shown { cover, cover / 2, 640 * 1136, 1136 };
        auto reduced = kit::Image::fromData(bytes, 2, shown);
        if (!reduced)
            return 0;
        int width = (*reduced)->pixelWidth(), height = (*reduced)->pixelHeight();
        if (width <= 0 || height <= 0 || width > 1136 || height > 1136 || width * height > 640 * 1136)
            __builtin_trap();
        (void)(*reduced)->pixelAt(width - 1, height - 1);
        return 0;
    }
    auto image = kit::Image::fromData(bytes, size % 3 + 1, cover);
    if (!image)
        return 0;
    if (format == kit::ImageFormat::Unknown)
        __builtin_trap();
    const auto& picture = *image;
    // Every pixel row must be there as the header said.
    int width = picture->pixelWidth(), height = picture->pixelHeight();
    if (width <= 0 || height <= 0)
        __builtin_trap();
    (void)picture->pixelAt(width - 1, height - 1);
    (void)picture->scaledToSize({ 8, 8 });
    return 0;
}
