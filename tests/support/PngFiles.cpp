/*
 * Builds PNG files in memory with libpng for decoding tests. pngBytes turns each pixel of a
 * PngPicture into samples of its colour type, row by row, and collects a palette on the way. It
 * then hands the rows to writePng, which writes the header, palette and transparency, then every
 * row once per interlace pass, into a byte vector. quarteredPng makes only one top row and one
 * bottom row and serves them for every line, and hugeQuarteredPng keeps one 5000 x 5000 such file
 * as a string.
 */
#include "support/PngFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <png.h>

namespace zun::test {

namespace {

// libpng's write callback: the io pointer is the vector that writePng passed to png_set_write_fn,
// and each chunk of output is appended to it.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp)
{
}

// Writing into memory fails only for a wrong header, which is the test's own fault.
[[noreturn]] void writeFailed(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "cannot write the test's PNG: %s\n", message);
    // Because this aborts, libpng never gets control back after an error, so writePng sets up no
    // recovery point.
    std::abort();
}

// The samples of one pixel in the picture's colour type, each 8 or 16 bits wide.
void appendSamples(
    std::vector<std::uint8_t>& row, const PngPicture& picture, std::uint32_t argb, std::vector<std::uint32_t>& palette)
{
    auto a = argb >> 24 & 0xff, r = argb >> 16 & 0xff, g = argb >> 8 & 0xff, b = argb & 0xff;
    // Depths below 8 keep the top bits, so depth 1 turns 0xff into 1 and depth 4 turns 0xa0 into
    // 0xa. At depth 16 the byte is written twice, so 0xff becomes 0xffff and 0x80 becomes 0x8080.
    auto sample = [&](std::uint32_t value) {
        if (picture.bitDepth == 16) {
            row.push_back(static_cast<std::uint8_t>(value));
            row.push_back(static_cast<std::uint8_t>(value));
        } else {
            row.push_back(static_cast<std::uint8_t>(value >> (8 - picture.bitDepth)));
        }
    };
    switch (picture.colourType) {
    case PNG_COLOR_TYPE_GRAY:
        sample(r);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        sample(r);
        sample(a);
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        // A colour's index is the order of its first appearance: the first colour seen is 0 and
        // the next new one is 1.
        auto found = std::ranges::find(palette, argb);
        if (found == palette.end()) {
            palette.push_back(argb);
            found = palette.end() - 1;
        }
        row.push_back(static_cast<std::uint8_t>(found - palette.begin()));
        break;
    }
    case PNG_COLOR_TYPE_RGB_ALPHA:
        sample(r), sample(g), sample(b), sample(a);
        break;
    default:
        sample(r), sample(g), sample(b);
        break;
    }
}

// The file of a picture whose rows are given by row(y), ready to write.
std::vector<std::uint8_t> writePng(const PngPicture& picture, const std::vector<std::uint32_t>& palette,
    const std::function<const std::uint8_t*(int y)>& row)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, writeFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
        picture.bitDepth, picture.colourType, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (std::uint32_t argb : palette) {
            colours.push_back(
                { static_cast<png_byte>(argb >> 16), static_cast<png_byte>(argb >> 8), static_cast<png_byte>(argb) });
            alphas.push_back(static_cast<png_byte>(argb >> 24));
        }
        // Each palette entry gets one alpha, in the same order, taken from the top byte of its
        // colour; both lists must be set before png_write_info writes them.
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    // Rows that repeat the one above compress to almost nothing with the "up" filter.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Rows hold one sample per byte even below 8 bits, and packing has libpng squeeze them into
    // the file's bit width.
    png_set_packing(png);
    // Adam7 asks for seven passes, otherwise one; every pass gets all rows in full, and libpng
    // takes that pass's pixels from them.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < picture.height; ++y)
            png_write_row(png, row(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}

std::vector<std::uint8_t> pngBytes(const PngPicture& picture)
{
    // The rows and the palette are made first: the palette goes before the pixels.
    std::vector<std::uint32_t> palette;
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            appendSamples(rows[static_cast<std::size_t>(y)], picture, picture.colour(x, y), palette);
    }
    // The rows live in this frame until writePng returns, so the pointers the lambda gives out
    // stay valid throughout.
    return writePng(picture, palette, [&](int y) { return rows[static_cast<std::size_t>(y)].data(); });
}

std::vector<std::uint8_t> quarteredPng(int width, int height, bool interlaced)
{
    // Two rows serve the whole picture, so that a large one costs little to make.
    PngPicture picture { width, height, PNG_COLOR_TYPE_RGB, 8, interlaced, {} };
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> top, bottom;
    for (int x = 0; x < width; ++x) {
        // x >= width / 2 is the right half: for width 5, columns 2 to 4 are right and 0 to 1 left,
        // so an odd width gives the extra column to the right.
        appendSamples(top, picture, kQuarterColours[x >= width / 2 ? 1 : 0], palette);
        appendSamples(bottom, picture, kQuarterColours[x >= width / 2 ? 3 : 2], palette);
    }
    return writePng(picture, palette, [&](int y) { return y >= height / 2 ? bottom.data() : top.data(); });
}

const std::string& hugeQuarteredPng()
{
    // A function-local static is built once, on the first call, even when several threads call at
    // once.
    static const std::string bytes = [] {
        auto png = quarteredPng(kHugePngSide, kHugePngSide);
        return std::string(png.begin(), png.end());
    }();
    return bytes;
}

}
