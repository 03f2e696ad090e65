#pragma once
// Console diagnostics on stderr. Never pass a password, token or key to it.

#include <sstream>
#include <string_view>

namespace kit {

void logLine(std::string_view line);

// kit::log("upload failed: ", code, " ", message) writes one line.
template<typename... Args> void log(const Args&... args)
{
    std::ostringstream out;
    (out << ... << args);
    logLine(out.str());
}

}
