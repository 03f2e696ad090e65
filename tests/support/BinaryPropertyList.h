#pragma once
// Binary property lists made byte by byte, for the tests of what the readers refuse: lists
// whose references are shared, nested or point back, and texts that no library would write.

#include <cstdint>
#include <string>
#include <vector>

namespace zun::test {

// An object reference (or any big-endian number) of `size` bytes.
inline std::string bigEndian(std::uint64_t value, int size)
{
    std::string bytes;
    for (int i = size - 1; i >= 0; --i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

// A binary list of the given objects, the first one the root, with offsets as wide as the
// file needs and references of `refSize` bytes.
inline std::string binaryList(const std::vector<std::string>& objects, int refSize)
{
    std::string data = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(data.size());
        data += object;
    }
    std::size_t table = data.size();
    int offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    for (auto offset : offsets)
        data += bigEndian(offset, offsetSize);
    std::string trailer(6, '\0');
    trailer += static_cast<char>(offsetSize);
    trailer += static_cast<char>(refSize);
    trailer += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return data + trailer;
}

// Lists of `levels` levels, each holding the next one `width` times (the same object each
// time); the last holds the object `leaf` (a one-letter text unless given). A few bytes a
// level name width^levels copies of the leaf.
inline std::string sharedLevels(int levels, int width, int refSize, const std::string& leaf = "\x51x")
{
    std::vector<std::string> objects;
    for (int level = 0; level < levels; ++level) {
        std::string list(1, static_cast<char>(0xA0 | width));
        for (int i = 0; i < width; ++i)
            list += bigEndian(static_cast<std::uint64_t>(level + 1), refSize);
        objects.push_back(list);
    }
    objects.push_back(leaf);
    return binaryList(objects, refSize);
}

}
