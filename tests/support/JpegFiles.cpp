#include "support/JpegFiles.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdlib>
#include <jpeglib.h>

namespace zun::test {

namespace {

// Writing into memory fails only for a wrong setting, which is the test's own fault.
[[noreturn]] void jpegWriteFailed(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    std::fprintf(stderr, "cannot write the test's JPEG: %s\n", message);
    std::abort();
}

}

std::vector<std::uint8_t> quarteredJpeg(int width, int height, JpegKind kind)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = jpegWriteFailed;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (!kind.subsampled) {
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    }
    if (kind.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Two rows serve the whole picture, so that a large one costs little to make.
    std::vector<std::uint8_t> top, bottom;
    for (int x = 0; x < width; ++x) {
        bool right = x >= width / 2;
        for (int c = 0; c < 3; ++c) {
            // Red, green; blue, white.
            top.push_back(static_cast<std::uint8_t>(c == (right ? 1 : 0) ? 255 : 0));
            bottom.push_back(static_cast<std::uint8_t>(right || c == 2 ? 255 : 0));
        }
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = info.next_scanline >= static_cast<JDIMENSION>(height / 2) ? bottom.data() : top.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}
