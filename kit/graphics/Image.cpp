#include "kit/graphics/Image.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/graphics/PictureReducer.h"
#include "kit/graphics/PngReader.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <jpeglib.h>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace kit {

namespace {

// Pictures larger than this are refused rather than allocated: a hostile header must not make
// the app reserve gigabytes.
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = 40'000'000;
// Pictures to decode may have at most 25 megapixels: more than any phone camera saves by
// default (12 megapixels, 4032 x 3024), a 24-megapixel camera (6000 x 4000), or a 4K or 5K
// screenshot (3840 x 2160, 5120 x 2880); a few bytes that declare more are refused before
// anything is decoded.
constexpr int64_t kMaxDecodedPixels = 25'000'000;
// A progressive JPEG is decoded scan by scan, each over every block of the picture whatever
// size it is decoded at. Encoders write about ten scans; a few hundred bytes of hostile
// scans must not cost minutes, so the scans times the blocks are bounded (some tenths of a
// second), which lets a 25-megapixel picture have 16 scans and a small one hundreds.
constexpr double kMaxJpegScanBlocks = 16'000'000;
constexpr int kMinJpegScans = 16;

// The offset of a JPEG's frame header: segments follow the start marker, each with its
// length, up to a frame header (SOF0 to SOF15 but for DHT, JPG and DAC), which holds the
// precision, height, width and components. None when there is none, whole, in the bytes.
std::optional<std::size_t> jpegFrameHeader(std::span<const uint8_t> data)
{
    auto be16 = [&](std::size_t at) { return static_cast<std::size_t>(data[at]) << 8 | data[at + 1]; };
    for (std::size_t at = 2; at + 4 <= data.size();) {
        if (data[at] != 0xFF)
            return std::nullopt;
        uint32_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at + 9 <= data.size() ? std::optional(at) : std::nullopt;
        at += 2 + be16(at + 2);
    }
    return std::nullopt;
}

// Whether the frame marker is one of a picture sent in scans that each refine all of it
// (progressive, Huffman or arithmetic coded, and the hierarchical kinds), which libjpeg
// decodes into a buffer of the whole picture's coefficients.
bool jpegIsProgressive(uint8_t marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

bool acceptableDimensions(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

bool decodableDimensions(int64_t width, int64_t height)
{
    return acceptableDimensions(width, height) && width * height <= kMaxDecodedPixels;
}

// The eighths of its size (1..8) that a JPEG of width x height is decoded at to cover a
// square of `cover` pixels a side, as a view filling that square shows it; no more than four
// such squares of pixels come out, so that a long strip does not keep its full size.
int jpegEighths(int64_t width, int64_t height, int cover)
{
    if (cover <= 0)
        return 8;
    double shorter = static_cast<double>(std::min(width, height));
    double covering = std::ceil(8 * cover / shorter - 1e-9);
    double bounded = std::floor(8 * std::sqrt(4.0 * cover * cover / (static_cast<double>(width) * height)));
    return static_cast<int>(std::clamp(std::min(covering, bounded), 1.0, 8.0));
}

int pixelsFor(double points, double scale)
{
    double pixels = std::ceil(points * scale - 1e-9);
    // Anything that is not a sane pixel count (NaN included) becomes 0, which is refused.
    return pixels >= 1 && pixels <= kMaxSide ? static_cast<int>(pixels) : 0;
}

// Converts any Cairo image surface into ARGB32, taking over the reference.
cairo_surface_t* toArgb32(cairo_surface_t* surface)
{
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32)
        return surface;
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(converted);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return converted;
}

struct ReadCursor {
    std::span<const uint8_t> data;
    size_t offset = 0;
};

cairo_status_t readFromSpan(void* closure, unsigned char* out, unsigned int length)
{
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->data.size() - cursor->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, cursor->data.data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendToVector(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::vector<uint8_t>*>(closure)->insert(
        static_cast<std::vector<uint8_t>*>(closure)->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

Result<cairo_surface_t*> decodePng(std::span<const uint8_t> data)
{
    // Width and height sit in the IHDR chunk right after the signature.
    if (data.size() < 24)
        return fail("image", 2, "truncated PNG");
    auto be32 = [&](size_t at) {
        return int64_t(data[at]) << 24 | int64_t(data[at + 1]) << 16 | int64_t(data[at + 2]) << 8
            | int64_t(data[at + 3]);
    };
    if (!decodableDimensions(be32(16), be32(20)))
        return fail("image", 3, "PNG dimensions out of range");
    ReadCursor cursor { data };
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readFromSpan, &cursor);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::string message = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return fail("image", 4, "cannot decode PNG: " + message);
    }
    return toArgb32(surface);
}

// libjpeg reports fatal errors through error_exit, which must not return; it jumps back to
// the decoding or encoding function, which keeps no C++ objects alive across the jump.
struct JpegErrorManager {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int maxScans = 1 << 30;
};

// Called by libjpeg while it reads the scans of a progressive picture.
void jpegProgress(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    if (!info->is_decompressor || reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= errors->maxScans)
        return;
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", errors->maxScans);
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegQuiet(j_common_ptr, int)
{
}

// Turns a row of inverted CMYK, as libjpeg hands it over, into opaque pixels. Photoshop
// writes CMYK JPEGs inverted; that is the only kind met in practice.
void cmykRowToArgb(unsigned char* pixels, unsigned width)
{
    auto* row = reinterpret_cast<uint32_t*>(pixels);
    for (unsigned x = 0; x < width; ++x) {
        const auto* p = reinterpret_cast<const uint8_t*>(&row[x]);
        uint32_t k = p[3];
        uint32_t r = p[0] * k / 255, g = p[1] * k / 255, b = p[2] * k / 255;
        row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// The size a JPEG is decoded at: with a cover, the decoder's eighths (jpegEighths) as they
// come; with an exact size, the smallest eighth at least as large, reduced to it.
struct JpegTarget {
    int cover = 0;
    int width = 0;
    int height = 0;
};

int eighthsCovering(int64_t width, int64_t height, const JpegTarget& target)
{
    for (int eighths = 1; eighths < 8; ++eighths) {
        if ((width * eighths + 7) / 8 >= target.width && (height * eighths + 7) / 8 >= target.height)
            return eighths;
    }
    return 8;
}

bool decodeJpegInto(std::span<const uint8_t> data, const JpegTarget& target, cairo_surface_t** result,
    JpegErrorManager* errors, bool* tooLarge)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = jpegErrorExit;
    errors->manager.emit_message = jpegQuiet;
    jpeg_progress_mgr progress {};
    progress.progress_monitor = jpegProgress;
    // Freed after a jump back as well; the reducer holds the surface being made.
    PictureReducer* volatile reducer = nullptr;
    unsigned char* volatile row = nullptr;
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(&info);
        delete reducer;
        std::free(row);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    info.progress = &progress;
    jpeg_read_header(&info, TRUE);
    if (!decodableDimensions(info.image_width, info.image_height)) {
        *tooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    double blocks = std::ceil(info.image_width / 8.0) * std::ceil(info.image_height / 8.0) * info.num_components;
    errors->maxScans = static_cast<int>(std::max<double>(kMinJpegScans, std::floor(kMaxJpegScanBlocks / blocks)));
    // libjpeg skips the detail that a smaller picture cannot show, so a picture decoded
    // smaller costs less time, not only less memory.
    bool exact = target.width > 0 && target.height > 0;
    info.scale_num = static_cast<unsigned>(exact ? eighthsCovering(info.image_width, info.image_height, target)
                                                 : jpegEighths(info.image_width, info.image_height, target.cover));
    info.scale_denom = 8;
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : (std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    jpeg_start_decompress(&info);
    auto width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    reducer = new PictureReducer(
        width, height, exact ? std::min(target.width, width) : width, exact ? std::min(target.height, height) : height);
    row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * 4));
    if (!reducer->isValid() || !row) {
        std::strcpy(errors->message, "out of memory");
        jpeg_destroy_decompress(&info);
        delete reducer;
        std::free(row);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW scanline = row;
        jpeg_read_scanlines(&info, &scanline, 1);
        if (cmyk)
            cmykRowToArgb(row, info.output_width);
        reducer->addRow(row);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *result = reducer->take();
    delete reducer;
    std::free(row);
    return true;
}

// The EXIF orientation (1..8) of a JPEG, 1 when it has none. Phones store photos as the
// sensor saw them and record in this tag how to turn them upright.
int jpegOrientation(std::span<const uint8_t> data)
{
    size_t at = 2;
    while (at + 4 <= data.size() && data[at] == 0xFF) {
        uint8_t marker = data[at + 1];
        size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > data.size())
            break;
        std::span<const uint8_t> segment = data.subspan(at + 4, length - 2);
        static constexpr uint8_t kExif[] = { 'E', 'x', 'i', 'f', 0, 0 };
        if (marker == 0xE1 && segment.size() >= 14 && std::equal(std::begin(kExif), std::end(kExif), segment.begin())) {
            std::span<const uint8_t> tiff = segment.subspan(6);
            bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
                return 1;
            auto read16 = [&](size_t o) -> uint32_t {
                return little ? tiff[o] | tiff[o + 1] << 8 : tiff[o] << 8 | tiff[o + 1];
            };
            auto read32 = [&](size_t o) -> uint32_t {
                return little ? read16(o) | read16(o + 2) << 16 : read16(o) << 16 | read16(o + 2);
            };
            size_t ifd = read32(4);
            if (ifd + 2 > tiff.size())
                return 1;
            uint32_t entries = read16(ifd);
            for (uint32_t i = 0; i < entries; ++i) {
                size_t entry = ifd + 2 + size_t(i) * 12;
                if (entry + 12 > tiff.size())
                    break;
                if (read16(entry) == 0x0112) {
                    uint32_t value = read16(entry + 8);
                    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

// Turns decoded pixels upright as the EXIF orientation says, taking over the reference.
cairo_surface_t* applyOrientation(cairo_surface_t* surface, int orientation)
{
    if (orientation <= 1)
        return surface;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    bool swaps = orientation >= 5;
    cairo_surface_t* upright = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, swaps ? h : w, swaps ? w : h);
    if (cairo_surface_status(upright) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(upright);
        return surface;
    }
    const unsigned char* in = cairo_image_surface_get_data(surface);
    unsigned char* out = cairo_image_surface_get_data(upright);
    int inStride = cairo_image_surface_get_stride(surface), outStride = cairo_image_surface_get_stride(upright);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(in + static_cast<size_t>(y) * inStride);
        for (int x = 0; x < w; ++x) {
            int ox = x, oy = y;
            switch (orientation) {
            case 2:
                ox = w - 1 - x;
                break;
            case 3:
                ox = w - 1 - x, oy = h - 1 - y;
                break;
            case 4:
                oy = h - 1 - y;
                break;
            case 5:
                ox = y, oy = x;
                break;
            case 6:
                ox = h - 1 - y, oy = x;
                break;
            case 7:
                ox = h - 1 - y, oy = w - 1 - x;
                break;
            default:
                ox = y, oy = w - 1 - x;
                break;
            }
            reinterpret_cast<uint32_t*>(out + static_cast<size_t>(oy) * outStride)[ox] = row[x];
        }
    }
    cairo_surface_mark_dirty(upright);
    cairo_surface_destroy(surface);
    return upright;
}

Result<cairo_surface_t*> decodeJpeg(std::span<const uint8_t> data, const JpegTarget& target)
{
    JpegErrorManager errors {};
    cairo_surface_t* surface = nullptr;
    bool tooLarge = false;
    if (!decodeJpegInto(data, target, &surface, &errors, &tooLarge))
        return tooLarge ? fail("image", 3, "JPEG dimensions out of range")
                        : fail("image", 5, std::string("cannot decode JPEG: ") + errors.message);
    return applyOrientation(surface, jpegOrientation(data));
}

bool encodeJpegInto(
    cairo_surface_t* surface, int quality, unsigned char** buffer, unsigned long* size, JpegErrorManager* errors)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = jpegErrorExit;
    errors->manager.emit_message = jpegQuiet;
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    info.input_components = 4;
    info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.next_scanline) * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

double scaleFromFileName(const std::filesystem::path& path)
{
    std::string stem = path.stem().string();
    for (int scale : { 2, 3 }) {
        std::string suffix = "@" + std::to_string(scale) + "x";
        if (stem.size() > suffix.size() && stem.ends_with(suffix))
            return scale;
    }
    return 1;
}

}

Image::Image(cairo_surface_t* surface, double scale)
    : m_surface(surface)
    , m_scale(scale > 0 ? scale : 1)
{
}

Image::~Image()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

std::shared_ptr<Image> Image::adoptSurface(cairo_surface_t* surface, double scale)
{
    if (!surface)
        return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return SharedFactory::make<Image>(toArgb32(surface), scale);
}

ImageFormat Image::sniff(std::span<const uint8_t> data)
{
    static constexpr uint8_t kPng[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (data.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), data.begin()))
        return ImageFormat::Png;
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

std::optional<std::pair<int32_t, int32_t>> Image::pixelSizeFromHeader(std::span<const uint8_t> data)
{
    auto byte = [&](std::size_t at) { return static_cast<uint32_t>(data[at]); };
    auto be16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    auto be32 = [&](std::size_t at) { return be16(at) << 16 | be16(at + 2); };
    auto fits = [](uint32_t value) { return value > 0 && value <= INT32_MAX; };
    switch (sniff(data)) {
    case ImageFormat::Png:
        // The signature, then the IHDR chunk's length and type, then width and height.
        if (data.size() >= 24 && std::equal(data.begin() + 12, data.begin() + 16, "IHDR") && fits(be32(16))
            && fits(be32(20)))
            return std::pair { static_cast<int32_t>(be32(16)), static_cast<int32_t>(be32(20)) };
        return std::nullopt;
    case ImageFormat::Jpeg:
        if (auto frame = jpegFrameHeader(data); frame && fits(be16(*frame + 5)) && fits(be16(*frame + 7)))
            return std::pair { static_cast<int32_t>(be16(*frame + 7)), static_cast<int32_t>(be16(*frame + 5)) };
        return std::nullopt;
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

namespace {

// The size a picture's header gives, or why fromData refuses it before decoding anything.
Result<std::pair<int32_t, int32_t>> measuredForDecoding(std::span<const uint8_t> data)
{
    if (Image::sniff(data) == ImageFormat::Unknown)
        return fail("image", 1, "not a PNG or JPEG picture");
    auto measured = Image::pixelSizeFromHeader(data);
    if (!measured)
        return fail("image", 2, "no picture header");
    if (!decodableDimensions(measured->first, measured->second))
        return fail("image", 3, "picture dimensions out of range");
    return *measured;
}

}

Result<std::uint64_t> Image::decodingBytes(std::span<const uint8_t> data, const DecodeSize& size)
{
    auto measured = measuredForDecoding(data);
    if (!measured)
        return std::unexpected(measured.error());
    ImageFormat format = sniff(data);
    auto [width, height] = *measured;
    auto [outWidth, outHeight] = size.pixelSizeFor(width, height);
    auto picture = [](int64_t w, int64_t h) { return static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4; };
    // What every decode holds: the decoder's own state (zlib's window, libjpeg's tables), the
    // picture that comes out and the reducer's sums of an output row (eight bytes for each
    // byte) with its table of source columns.
    constexpr uint64_t kDecoderState = 512 * 1024;
    auto reduced = [&](int64_t sourceWidth) {
        return kDecoderState + picture(outWidth, outHeight) + static_cast<uint64_t>(sourceWidth) * 8
            + static_cast<uint64_t>(outWidth) * 40;
    };
    if (format == ImageFormat::Png) {
        // libpng's rows (the filtered one, the one before it and the expanded one) and ours.
        uint64_t rows = static_cast<uint64_t>(width) * 24;
        bool interlaced = data.size() > 28 && data[28] != 0;
        // An interlaced picture not read from its last pass alone is read whole first.
        if (interlaced && outHeight * 2 > height)
            rows += picture(width, height) + static_cast<uint64_t>(height) * sizeof(void*);
        return reduced(width) + rows;
    }
    // A JPEG is decoded at the eighths that cover the size, reduced from there; one stored
    // turned is turned upright into a second picture of the same size.
    std::size_t frame = *jpegFrameHeader(data);
    int eighths = eighthsCovering(width, height, JpegTarget { 0, outWidth, outHeight });
    int64_t scaledWidth = (static_cast<int64_t>(width) * eighths + 7) / 8;
    uint64_t bytes = reduced(scaledWidth) + static_cast<uint64_t>(width) * 64;
    if (jpegOrientation(data) > 1)
        bytes += picture(outWidth, outHeight);
    // A progressive picture keeps the coefficients of all its blocks until its last scan,
    // 128 bytes a block, whatever size it is decoded at. Each component has its own blocks:
    // its samples are the picture's scaled by its sampling factors against the largest.
    if (!jpegIsProgressive(data[frame + 1]))
        return bytes;
    std::size_t components = frame + 10 <= data.size() ? data[frame + 9] : 0;
    int maxH = 1, maxV = 1;
    std::vector<std::pair<int, int>> factors;
    for (std::size_t i = 0; i < components && frame + 10 + 3 * i + 2 < data.size(); ++i) {
        uint8_t sampling = data[frame + 11 + 3 * i];
        int h = std::clamp(sampling >> 4, 1, 4), v = std::clamp(sampling & 0x0F, 1, 4);
        factors.emplace_back(h, v);
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    // A header that names no components is decoded as if it had three at full size.
    if (factors.empty())
        factors.assign(3, { 1, 1 });
    auto roundUp = [](int64_t value, int64_t multiple) { return (value + multiple - 1) / multiple * multiple; };
    for (auto [h, v] : factors) {
        int64_t blocksWide = (static_cast<int64_t>(width) * h + int64_t(8) * maxH - 1) / (int64_t(8) * maxH);
        int64_t blocksHigh = (static_cast<int64_t>(height) * v + int64_t(8) * maxV - 1) / (int64_t(8) * maxV);
        bytes += static_cast<uint64_t>(roundUp(blocksWide, h) * roundUp(blocksHigh, v)) * 128;
    }
    return bytes;
}

Result<std::shared_ptr<Image>> Image::fromData(std::span<const uint8_t> data, double scale, int cover)
{
    Result<cairo_surface_t*> surface = fail("image", 1, "not a PNG or JPEG picture");
    switch (sniff(data)) {
    case ImageFormat::Png:
        surface = decodePng(data);
        break;
    case ImageFormat::Jpeg:
        surface = decodeJpeg(data, JpegTarget { cover });
        break;
    case ImageFormat::Unknown:
        break;
    }
    if (!surface)
        return std::unexpected(surface.error());
    return SharedFactory::make<Image>(*surface, scale);
}

std::pair<int, int> DecodeSize::pixelSizeFor(int width, int height) const
{
    if (width < 1 || height < 1)
        return { std::max(width, 1), std::max(height, 1) };
    double w = width, h = height;
    double factor = 1;
    if (coverWidth > 0 && coverHeight > 0)
        factor = std::min(factor, std::max(coverWidth / w, coverHeight / h));
    if (maxSide > 0)
        factor = std::min(factor, maxSide / std::max(w, h));
    if (maxPixels > 0)
        factor = std::min(factor, std::sqrt(static_cast<double>(maxPixels) / (w * h)));
    // The side that sets the factor comes out exact; the other is rounded down, which keeps
    // the bound and still covers, since the cover is met by the side that set it.
    auto side = [&](double whole) {
        return std::clamp(static_cast<int>(std::floor(whole * factor + 1e-6)), 1, static_cast<int>(whole));
    };
    return { side(w), side(h) };
}

Result<std::shared_ptr<Image>> Image::fromData(std::span<const uint8_t> data, double scale, const DecodeSize& size)
{
    auto measured = measuredForDecoding(data);
    if (!measured)
        return std::unexpected(measured.error());
    ImageFormat format = sniff(data);
    auto [width, height] = *measured;
    Result<cairo_surface_t*> surface = nullptr;
    int outWidth = 0, outHeight = 0;
    if (format == ImageFormat::Png) {
        std::tie(outWidth, outHeight) = size.pixelSizeFor(width, height);
        surface = PngReader::decode(data, width, height, outWidth, outHeight);
    } else {
        // The size asked for is of the upright picture; the decoder sees it as stored.
        int orientation = jpegOrientation(data);
        bool turned = orientation >= 5;
        std::tie(outWidth, outHeight) = size.pixelSizeFor(turned ? height : width, turned ? width : height);
        JpegTarget target { 0, turned ? outHeight : outWidth, turned ? outWidth : outHeight };
        surface = decodeJpeg(data, target);
        std::tie(width, height) = turned ? std::pair { height, width } : std::pair { width, height };
    }
    if (!surface)
        return std::unexpected(surface.error());
    auto image = SharedFactory::make<Image>(*surface, scale);
    image->m_reduced = image->pixelWidth() < width || image->pixelHeight() < height;
    return image;
}

Result<std::shared_ptr<Image>> Image::fromFile(const std::filesystem::path& path)
{
    // Through the home's door, which also reads the bundle's pictures: what is not a regular
    // file within a picture's bound is never waited on or read, and one of the home's (a
    // thumbnail, a picture of the photo library) is set aside.
    auto file = readHomeFile(path, kMaxFileBytes);
    if (!file.isRead())
        return fail("image", 6, "cannot read " + path.string());
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size());
    auto image = fromData(bytes, scaleFromFileName(path));
    if (!image)
        return fail("image", image.error().code, image.error().message + " (" + path.filename().string() + ")");
    return image;
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    // Named pictures are shared, as the phone caches them; they are never changed.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<Image>> cache;
    std::string key(name);
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end())
            return it->second;
    }
    auto resource = Bundle::main().imageNamed(name);
    if (!resource)
        return nullptr;
    auto image = fromFile(resource->path);
    if (!image) {
        kit::log("image: ", image.error().message);
        return nullptr;
    }
    std::lock_guard lock(mutex);
    return cache.emplace(key, *image).first->second;
}

std::shared_ptr<Image> Image::createPixels(int pixelWidth, int pixelHeight, double scale)
{
    if (!acceptableDimensions(pixelWidth, pixelHeight))
        return nullptr;
    return adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight), scale);
}

size_t Image::slackBlockBytes(int pixelWidth, int pixelHeight)
{
    if (!acceptableDimensions(pixelWidth, pixelHeight))
        return 0;
    size_t stride = (static_cast<size_t>(pixelWidth) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // The spare bytes in front let the first row start aligned; those after the last row take
    // the library's overrun.
    return kRowAlignment + stride * static_cast<size_t>(pixelHeight) + kRowAlignment;
}

std::shared_ptr<Image> Image::createPixelsWithSlack(int pixelWidth, int pixelHeight)
{
    size_t bytes = slackBlockBytes(pixelWidth, pixelHeight);
    if (bytes == 0)
        return nullptr;
    // The pixels are not cleared: the library writes every one, and clearing a picture of a
    // video's size at every frame cost as much as a tenth of decoding it.
    void* memory = std::malloc(bytes);
    if (!memory)
        return nullptr;
    return createPixelsWithSlack(pixelWidth, pixelHeight, PixelBlock { memory, std::free, memory });
}

std::shared_ptr<Image> Image::createPixelsWithSlack(int pixelWidth, int pixelHeight, PixelBlock block)
{
    auto release = [](void* data) {
        auto* held = static_cast<PixelBlock*>(data);
        held->release(held->context);
        delete held;
    };
    auto* held = new PixelBlock(block);
    if (!acceptableDimensions(pixelWidth, pixelHeight)) {
        release(held);
        return nullptr;
    }
    size_t stride = (static_cast<size_t>(pixelWidth) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    auto address = reinterpret_cast<uintptr_t>(block.memory);
    auto* first = reinterpret_cast<unsigned char*>((address + kRowAlignment - 1) / kRowAlignment * kRowAlignment);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        first, CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight, static_cast<int>(stride));
    static const cairo_user_data_key_t blockKey {};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &blockKey, held, release) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        release(held);
        return nullptr;
    }
    return adoptSurface(surface, 1);
}

std::shared_ptr<Image> Image::create(Size size, double scale)
{
    if (scale <= 0)
        scale = 1;
    return createPixels(pixelsFor(size.width, scale), pixelsFor(size.height, scale), scale);
}

std::shared_ptr<Image> Image::withColor(const Color& color, Size size, double scale)
{
    auto image = create(size, scale);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->m_surface);
    if (color.pattern) {
        cairo_scale(cr, image->m_scale, image->m_scale);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(color.pattern->m_surface);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, color.pattern->m_scale, color.pattern->m_scale);
        cairo_pattern_set_matrix(pattern, &matrix);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
    } else {
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
}

Size Image::size() const
{
    return { pixelWidth() / m_scale, pixelHeight() / m_scale };
}

int Image::pixelWidth() const
{
    return cairo_image_surface_get_width(m_surface);
}

int Image::pixelHeight() const
{
    return cairo_image_surface_get_height(m_surface);
}

const uint8_t* Image::pixels() const
{
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

uint8_t* Image::mutablePixels()
{
    cairo_surface_flush(m_surface);
    cairo_surface_mark_dirty(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

int Image::bytesPerRow() const
{
    return cairo_image_surface_get_stride(m_surface);
}

uint32_t Image::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return 0;
    uint32_t value;
    std::memcpy(&value, pixels() + static_cast<size_t>(y) * bytesPerRow() + static_cast<size_t>(x) * 4, 4);
    return value;
}

std::shared_ptr<Image> Image::copy() const
{
    auto image = createPixels(pixelWidth(), pixelHeight(), m_scale);
    if (!image)
        return nullptr;
    const uint8_t* from = pixels();
    uint8_t* to = image->mutablePixels();
    auto rowBytes = static_cast<size_t>(pixelWidth()) * 4;
    for (int y = 0; y < pixelHeight(); ++y)
        std::memcpy(to + static_cast<size_t>(y) * image->bytesPerRow(), from + static_cast<size_t>(y) * bytesPerRow(),
            rowBytes);
    image->m_stretchable = m_stretchable;
    image->m_capInsets = m_capInsets;
    return image;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets capInsets) const
{
    // The copy shares nothing mutable with this image; pixels are copied once, which is cheap
    // for the small bubbles and bars that are made stretchable.
    auto image = copy();
    if (!image)
        return nullptr;
    Size points = size();
    capInsets.left = std::clamp(capInsets.left, 0.0, points.width);
    capInsets.right = std::clamp(capInsets.right, 0.0, points.width - capInsets.left);
    capInsets.top = std::clamp(capInsets.top, 0.0, points.height);
    capInsets.bottom = std::clamp(capInsets.bottom, 0.0, points.height - capInsets.top);
    image->m_stretchable = true;
    image->m_capInsets = capInsets;
    return image;
}

std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const
{
    Size points = size();
    EdgeInsets insets;
    if (leftCapWidth > 0) {
        insets.left = leftCapWidth;
        insets.right = std::max(0.0, points.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        insets.top = topCapHeight;
        insets.bottom = std::max(0.0, points.height - topCapHeight - 1);
    }
    return resizableImageWithCapInsets(insets);
}

std::shared_ptr<Image> Image::scaledToSize(Size size, double scale) const
{
    if (scale <= 0)
        scale = m_scale;
    return scaledToPixelSize(pixelsFor(size.width, scale), pixelsFor(size.height, scale), scale);
}

std::shared_ptr<Image> Image::scaledToPixelSize(int pixelWidth, int pixelHeight, double scale) const
{
    auto image = createPixels(pixelWidth, pixelHeight, scale > 0 ? scale : m_scale);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->m_surface);
    cairo_scale(
        cr, double(image->pixelWidth()) / this->pixelWidth(), double(image->pixelHeight()) / this->pixelHeight());
    cairo_set_source_surface(cr, m_surface, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    image->m_reduced = m_reduced || pixelWidth < this->pixelWidth() || pixelHeight < this->pixelHeight();
    return image;
}

Result<std::vector<uint8_t>> Image::pngData() const
{
    std::vector<uint8_t> out;
    cairo_status_t status = cairo_surface_write_to_png_stream(m_surface, appendToVector, &out);
    if (status != CAIRO_STATUS_SUCCESS)
        return fail("image", 7, std::string("cannot encode PNG: ") + cairo_status_to_string(status));
    return out;
}

Result<std::vector<uint8_t>> Image::jpegData(double quality) const
{
    // The app's 0..1 maps onto libjpeg's 1..100.
    int libjpegQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 99)) + 1;
    cairo_surface_flush(m_surface);
    JpegErrorManager errors {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = encodeJpegInto(m_surface, libjpegQuality, &buffer, &size, &errors);
    std::vector<uint8_t> out;
    if (ok)
        out.assign(buffer, buffer + size);
    std::free(buffer);
    if (!ok)
        return fail("image", 8, std::string("cannot encode JPEG: ") + errors.message);
    return out;
}

Result<void> Image::writePng(const std::filesystem::path& path) const
{
    auto data = pngData();
    if (!data)
        return std::unexpected(data.error());
    auto bytes = std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
    // A file of the home is written through its door, atomically and never outside the home;
    // any other (a test's rendering) is written as it stands.
    if (isHomePath(path)) {
        if (!writeHomeFile(path, bytes))
            return fail("image", 9, "cannot write " + path.string());
        return {};
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return fail("image", 9, "cannot write " + path.string());
    return {};
}

}
