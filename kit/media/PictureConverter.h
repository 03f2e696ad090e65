#pragma once
// Turns decoded pictures of any pixel format that libswscale reads into the kit's opaque
// BGRA images of the same size. Every conversion into a picture that the kit allocates goes
// through here: the player's pictures, the thumbnails and the camera's stills.
//
// libswscale's SIMD converters write whole blocks of pixels: a row may run up to 32 bytes
// past width x 4, into the next row or, after the last row, past the buffer; and where the
// row length leaves no room for the block they skip the right-most pixels instead. So the
// pictures made here have rows aligned to 64 bytes and spare bytes after the last row
// (Image::createPixelsWithSlack), and show exactly width x height pixels.
//
// A converter keeps the memory of the pictures it made once they are dropped and makes its
// next pictures of the same size in it, so that a movie's pictures do not each take fresh
// pages from the system (which the system clears first). Its pictures may outlive it and be
// dropped on any thread.

#include "kit/foundation/Error.h"

#include <memory>

struct AVBufferPool;
struct AVFrame;
struct SwsContext;

namespace kit {

class Image;

class PictureConverter {
public:
    // The domain of the converter's errors, by which a caller tells them from the decoder's.
    static constexpr const char* kErrorDomain = "picture";

    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // The frame as a picture. Fails on a size or pixel format the scaler refuses and on a
    // picture that cannot be allocated, so that the caller ends its work with an error.
    // The scaler is kept while the frames' size and format stay the same.
    [[nodiscard]] Result<std::shared_ptr<Image>> convert(const AVFrame& frame);

private:
    SwsContext* m_scaler = nullptr;
    AVBufferPool* m_blocks = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
};

}
