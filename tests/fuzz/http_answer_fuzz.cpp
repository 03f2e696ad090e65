// The rules by which the HTTP layer takes an answer as JSON: any status, content type and
// body is an answer of an object or a list within the depth bound, or a failure with its
// code, never a crash.

// The rules live inside the client's source; the target compiles it in to reach them.
#include "kit/net/HttpClient.cpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Two bytes of status (100 to 611), a content type up to the first newline, the body.
    kit::HttpResponse response;
    response.status = 100 + (data[0] << 8 | data[1]) % 512;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto newline = rest.find('\n');
    response.contentType = std::string(rest.substr(0, newline));
    response.body = newline == std::string_view::npos ? std::string() : std::string(rest.substr(newline + 1));
    auto answer = kit::jsonOf(std::move(response));
    if (answer && answer->json && !answer->json->is_object() && !answer->json->is_array())
        std::abort();
    if (answer && (answer->status < 200 || answer->status > 299))
        std::abort();
    return 0;
}
