#include "kit/graphics/PngReader.h"

#include "kit/graphics/PictureReducer.h"

#include <bit>
#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

namespace kit {

namespace {

// Where the alpha byte sits in a pixel of Cairo's byte order.
constexpr int kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;
// Ancillary chunks (text, colour profiles) may hold no more than this once inflated, so that
// a few bytes of compressed text cannot take much memory.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

// What a read holds, kept in memory the jump back cannot lose: everything allocated here is
// released after the jump as well.
struct PngReadState {
    std::span<const std::uint8_t> data;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* row = nullptr;
    unsigned char* whole = nullptr;
    png_bytep* rows = nullptr;
    // Whether any pixel can be less than opaque, so that colours need premultiplying.
    bool alpha = false;
    char message[200] = {};
};

void readFromState(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (state->data.size() - state->offset < length)
        png_error(png, "truncated PNG");
    std::memcpy(out, state->data.data() + state->offset, length);
    state->offset += length;
}

[[noreturn]] void pngFailed(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void pngQuiet(png_structp, png_const_charp)
{
}

void premultiply(const PngReadState* state, unsigned char* row, int width)
{
    if (!state->alpha)
        return;
    for (int x = 0; x < width; ++x) {
        unsigned char* pixel = row + static_cast<std::size_t>(x) * 4;
        unsigned alpha = pixel[kAlphaByte];
        if (alpha == 255)
            continue;
        for (int byte = 0; byte < 4; ++byte) {
            if (byte != kAlphaByte)
                pixel[byte] = static_cast<unsigned char>((pixel[byte] * alpha + 127) / 255);
        }
    }
}

void releaseRead(PngReadState* state)
{
    png_destroy_read_struct(&state->png, &state->info, nullptr);
    std::free(state->row);
    std::free(state->whole);
    std::free(state->rows);
    state->row = state->whole = nullptr;
    state->rows = nullptr;
}

// The read itself. libpng reports fatal errors by jumping back here, so no object with a
// destructor lives in this frame: what it allocates is in the state.
bool readPng(PngReadState* state, int width, int height, int outHeight, PictureReducer* reducer)
{
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, pngFailed, pngQuiet);
    if (!state->png) {
        std::strcpy(state->message, "out of memory");
        return false;
    }
    state->info = png_create_info_struct(state->png);
    if (!state->info) {
        std::strcpy(state->message, "out of memory");
        releaseRead(state);
        return false;
    }
    if (setjmp(png_jmpbuf(state->png))) {
        releaseRead(state);
        return false;
    }
    png_set_read_fn(state->png, state, readFromState);
    png_set_user_limits(state->png, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height));
    png_set_chunk_malloc_max(state->png, kMaxChunkBytes);
    png_read_info(state->png, state->info);
    if (png_get_image_width(state->png, state->info) != static_cast<png_uint_32>(width)
        || png_get_image_height(state->png, state->info) != static_cast<png_uint_32>(height))
        png_error(state->png, "the header does not match the measured size");
    int colourType = png_get_color_type(state->png, state->info);
    state->alpha
        = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(state->png, state->info, PNG_INFO_tRNS) != 0;
    png_set_expand(state->png);
    png_set_strip_16(state->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(state->png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(state->png);
        png_set_filler(state->png, 0xff, PNG_FILLER_AFTER);
    } else {
        png_set_filler(state->png, 0xff, PNG_FILLER_BEFORE);
        png_set_swap_alpha(state->png);
    }
    int passes = png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    auto rowBytes = static_cast<std::size_t>(width) * 4;
    if (png_get_rowbytes(state->png, state->info) != rowBytes)
        png_error(state->png, "unexpected row layout");

    if (passes == 1) {
        state->row = static_cast<unsigned char*>(std::malloc(rowBytes));
        if (!state->row)
            png_error(state->png, "out of memory");
        for (int y = 0; y < height; ++y) {
            png_read_row(state->png, state->row, nullptr);
            premultiply(state, state->row, width);
            reducer->addRow(state->row);
        }
    } else if (outHeight * 2 <= height) {
        // The last pass holds every odd row whole; the earlier ones must still be read
        // through, but nothing of them is kept.
        state->row = static_cast<unsigned char*>(std::malloc(rowBytes));
        if (!state->row)
            png_error(state->png, "out of memory");
        for (int pass = 0; pass < passes - 1; ++pass) {
            for (int y = 0; y < height; ++y)
                png_read_row(state->png, nullptr, nullptr);
        }
        for (int y = 0; y < height; ++y) {
            png_read_row(state->png, state->row, nullptr);
            if (y % 2 == 1) {
                premultiply(state, state->row, width);
                reducer->addRow(state->row);
            }
        }
    } else {
        state->whole = static_cast<unsigned char*>(std::malloc(rowBytes * static_cast<std::size_t>(height)));
        state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<std::size_t>(height)));
        if (!state->whole || !state->rows)
            png_error(state->png, "out of memory");
        for (int y = 0; y < height; ++y)
            state->rows[y] = state->whole + rowBytes * static_cast<std::size_t>(y);
        png_read_image(state->png, state->rows);
        for (int y = 0; y < height; ++y) {
            premultiply(state, state->rows[y], width);
            reducer->addRow(state->rows[y]);
        }
    }
    releaseRead(state);
    return true;
}

}

Result<_cairo_surface*> PngReader::decode(
    std::span<const std::uint8_t> data, int width, int height, int outWidth, int outHeight)
{
    if (width < 1 || height < 1 || outWidth < 1 || outHeight < 1 || outWidth > width || outHeight > height)
        return fail("image", 3, "PNG dimensions out of range");
    // An interlaced picture read from its odd rows alone has half the rows to reduce.
    bool interlaced = data.size() > 28 && data[28] != 0;
    int sourceHeight = interlaced && outHeight * 2 <= height ? height / 2 : height;
    PictureReducer reducer(width, sourceHeight, outWidth, outHeight);
    if (!reducer.isValid())
        return fail("image", 4, "cannot decode PNG: out of memory");
    PngReadState state;
    state.data = data;
    if (!readPng(&state, width, height, outHeight, &reducer))
        return fail("image", 4, std::string("cannot decode PNG: ") + state.message);
    return reducer.take();
}

}
