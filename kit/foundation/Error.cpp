/*
 * Formats errors as text and writes log lines to standard error.
 */
#include "kit/foundation/Error.h"
#include "kit/foundation/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace kit {

std::string Error::description() const
{
    return domain + " " + std::to_string(code) + ": " + message;
}

void logLine(std::string_view line)
{
    // One lock keeps lines from concurrent threads from interleaving.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}
