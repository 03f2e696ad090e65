#pragma once
// What turns a large JSON answer into the caller's own value while it is parsed
// (HttpClient::sendJSONReading), so that neither the answer's text nor a parsed copy of
// all of it is held beside that value: the JSON library's event handler, given the
// answer's events in order on a thread of the client's. The client checks that the top
// level is an object or a list and that nothing nests deeper than kJsonMaxDepth before an
// event reaches the reader, and stops the parse when the request is cancelled or the
// client shuts down. A handler that returns false ends the parse as a bad answer.
// Included by the readers' sources only, because it brings in the full JSON header.

#include <nlohmann/json.hpp>

namespace kit {

class JsonAnswerReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // A parse error comes to the client, which reports it; a reader need not handle it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    // JSON text carries no binary values.
    bool binary(binary_t&) override { return false; }
};

}
