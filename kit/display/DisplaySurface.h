#pragma once
// A BGRA pixel surface, in place of the phone's shared surface object: width, height, its
// real row length and a change counter (the seed) that grows whenever its content is
// replaced. The recorder copies each display frame into one of these.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

class DisplaySurface {
public:
    static constexpr std::uint32_t kPixelFormatBGRA = 0x42475241;

    // Rows are bytesPerRow apart; a bytesPerRow below width × 4 is raised to it.
    DisplaySurface(int width, int height, int bytesPerRow = 0);

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] int bytesPerRow() const { return m_bytesPerRow; }
    [[nodiscard]] int bytesPerElement() const { return 4; }
    [[nodiscard]] std::uint32_t pixelFormat() const { return kPixelFormatBGRA; }
    [[nodiscard]] std::size_t allocationSize() const { return m_pixels.size(); }
    [[nodiscard]] std::uint8_t* baseAddress() { return m_pixels.data(); }
    [[nodiscard]] const std::uint8_t* baseAddress() const { return m_pixels.data(); }
    [[nodiscard]] std::uint32_t seed() const { return m_seed; }
    // Called by whoever replaced the content.
    void contentChanged() { ++m_seed; }

private:
    int m_width;
    int m_height;
    int m_bytesPerRow;
    std::uint32_t m_seed = 0;
    std::vector<std::uint8_t> m_pixels;
};

}
