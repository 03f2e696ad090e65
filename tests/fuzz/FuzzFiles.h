#pragma once
// Files for the targets that read their input from disk: a folder of the process's own in
// the temporary directory, and the input written into it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz {

inline const std::filesystem::path& folder(const char* target)
{
    static const std::filesystem::path path = [target] {
        auto made = std::filesystem::temp_directory_path()
            / ("zun-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

inline void write(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}
