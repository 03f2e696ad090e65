#pragma once
// Copies of pictures scaled to the pixel size at which they are shown. Drawing a large
// picture (a photo of a few megapixels in a chat bubble) scales all its pixels down on every
// frame; drawing its copy at that size costs only the pixels shown. A copy is made once for
// each picture and pixel size and kept while its picture lives, within a bound of bytes (the
// least recently used go first), and every copy is let go on the memory warning, as the
// picture cache lets go of its pictures. Main thread only.

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <tuple>

namespace kit {

class Image;

class ScaledImageCache {
public:
    [[nodiscard]] static ScaledImageCache& shared();

    // The picture scaled to the pixel size (at the given scale, pixels per point), made now
    // when none is kept; the picture itself for a stretchable one or a size of no pixels.
    [[nodiscard]] std::shared_ptr<Image> copyOf(
        const std::shared_ptr<Image>& image, int pixelWidth, int pixelHeight, double scale);
    void removeAllCopies();

    [[nodiscard]] std::size_t count() const { return m_order.size(); }
    [[nodiscard]] std::size_t totalBytes() const { return m_totalBytes; }
    // How many copies were made so far, over the process.
    [[nodiscard]] unsigned long long copiesMade() const { return m_copiesMade; }

    static constexpr std::size_t kByteLimit = 32u << 20;

private:
    ScaledImageCache() = default;
    void observeMemoryWarnings();
    // Drops the copies of pictures that are gone, then the least recently used while the
    // total passes the bound.
    void trimTo(std::size_t bytes);

    using Key = std::tuple<const Image*, int, int>;
    struct Entry {
        Key key;
        std::weak_ptr<Image> source;
        std::shared_ptr<Image> copy;
        std::size_t bytes = 0;
    };
    // Most recently used first.
    std::list<Entry> m_order;
    std::map<Key, std::list<Entry>::iterator> m_entries;
    std::size_t m_totalBytes = 0;
    unsigned long long m_copiesMade = 0;
};

}
