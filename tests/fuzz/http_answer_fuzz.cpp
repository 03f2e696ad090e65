// The rules by which the HTTP layer takes an answer as JSON: any status, content type and
// body is an answer of an object or a list within the depth bound, or a failure with its
// code, never a crash; and an answer read as it is parsed meets the same rules.

// The rules live inside the client's source; the target compiles it in to reach them.
#include "kit/net/HttpClient.cpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// A reader that takes every event and keeps nothing.
class EventCount : public kit::JsonAnswerReader {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
};

}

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
    // An answer read as it is parsed (sendJSONReading) keeps the same rules: a 2xx answer
    // that jsonOf takes, the reader takes, and one that jsonOf refuses fails with its code.
    std::optional<int> readCode;
    if (response.status >= 200 && response.status <= 299) {
        kit::Transfer transfer;
        transfer.shared = std::make_shared<kit::SharedState>();
        transfer.reader = std::make_shared<EventCount>();
        transfer.response.body = response.body;
        transfer.response.headers["content-type"] = response.contentType;
        auto read = kit::readAnswer(transfer, response.status, [] { return false; });
        readCode = read ? 0 : read.error().code;
    }
    auto answer = kit::jsonOf(std::move(response));
    if (answer && answer->json && !answer->json->is_object() && !answer->json->is_array())
        std::abort();
    if (answer && (answer->status < 200 || answer->status > 299))
        std::abort();
    if (readCode && *readCode != (answer ? 0 : answer.error().code))
        std::abort();
    return 0;
}
