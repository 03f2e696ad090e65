#pragma once
// Reduces a picture that a decoder hands over row by row to a smaller size as the rows come,
// so that a large picture never has to be held whole: each pixel of the result is the
// average of the block of source pixels it covers. The result is a Cairo ARGB32 surface of
// exactly the size asked for.
//
// Rows are 4 bytes a pixel in the surface's byte order with the colour premultiplied by
// alpha. Of one thread; the surface is handed over with take().

#include <cstdint>
#include <vector>

struct _cairo_surface;

namespace kit {

class PictureReducer {
public:
    // A source of width x height pixels reduced to outWidth x outHeight, each side no larger
    // than the source's and at least 1.
    PictureReducer(int width, int height, int outWidth, int outHeight);
    ~PictureReducer();
    PictureReducer(const PictureReducer&) = delete;
    PictureReducer& operator=(const PictureReducer&) = delete;

    // False when the sizes are out of order or the result could not be allocated.
    [[nodiscard]] bool isValid() const { return m_surface != nullptr; }
    // The next row of the source, width pixels; rows past the last are ignored.
    void addRow(const std::uint8_t* row);
    // The result, once every row was added (rows that never came stay transparent); none
    // when the reducer is not valid. The caller owns it.
    [[nodiscard]] _cairo_surface* take();

private:
    void flush();

    _cairo_surface* m_surface = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_sourceRow = 0;
    // The output row being summed and how many source rows went into it.
    int m_outRow = 0;
    int m_rowsSummed = 0;
    // Per source column, its output column; per output column, how many source columns it
    // covers; per output byte, the sum of the source bytes so far.
    std::vector<std::uint32_t> m_columnOf;
    std::vector<std::uint32_t> m_columnWidth;
    std::vector<std::uint64_t> m_sums;
};

}
