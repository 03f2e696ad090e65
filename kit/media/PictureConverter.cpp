/*
 * Converts decoded frames to BGRA images, keeping one scaler and one buffer pool while frames keep
 * the same size and pixel format, and rebuilding both when either changes. Each image's pixels are
 * a block taken from the pool, and releasing the image hands the block back.
 */
#include "kit/media/PictureConverter.h"

#include "kit/graphics/Image.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace kit {

PictureConverter::~PictureConverter()
{
    sws_freeContext(m_scaler);
    // The pool is freed once the last of its pictures is dropped.
    av_buffer_pool_uninit(&m_blocks);
}

Result<std::shared_ptr<Image>> PictureConverter::convert(const AVFrame& frame)
{
    auto format = static_cast<AVPixelFormat>(frame.format);
    // A missing scaler also forces a rebuild, so after a failed creation every call tries again.
    if (!m_scaler || frame.width != m_width || frame.height != m_height || frame.format != m_format) {
        sws_freeContext(m_scaler);
        // The pool's blocks are sized for the old picture, so the pool is let go along with the
        // scaler.
        av_buffer_pool_uninit(&m_blocks);
        m_scaler = sws_getContext(frame.width, frame.height, format, frame.width, frame.height, AV_PIX_FMT_BGRA,
            SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_width = frame.width;
        m_height = frame.height;
        m_format = frame.format;
    }
    if (!m_scaler)
        return fail(kErrorDomain, 1,
            "cannot convert a picture of " + std::to_string(frame.width) + " x " + std::to_string(frame.height));
    std::size_t bytes = Image::slackBlockBytes(frame.width, frame.height);
    if (bytes > 0 && !m_blocks)
        m_blocks = av_buffer_pool_init(bytes, nullptr);
    AVBufferRef* block = m_blocks ? av_buffer_pool_get(m_blocks) : nullptr;
    // Dropping the image drops its reference to the block, which returns the block to the pool.
    auto giveBack = [](void* context) {
        auto* reference = static_cast<AVBufferRef*>(context);
        av_buffer_unref(&reference);
    };
    auto image
        = block ? Image::createPixelsWithSlack(frame.width, frame.height, { block->data, giveBack, block }) : nullptr;
    if (!image)
        return fail(kErrorDomain, 2,
            "no memory for a picture of " + std::to_string(frame.width) + " x " + std::to_string(frame.height));
    std::uint8_t* planes[4] = { image->mutablePixels(), nullptr, nullptr, nullptr };
    int strides[4] = { image->bytesPerRow(), 0, 0, 0 };
    // The BGRA conversion leaves alpha opaque.
    if (int rows = sws_scale(m_scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
        rows != frame.height)
        return fail(kErrorDomain, 3, "the picture could not be converted");
    return image;
}

}
