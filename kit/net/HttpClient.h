#pragma once
// The HTTP client, in place of the phone's networking library: GET, form POST, multipart
// POST with text fields and file parts streamed from disk or memory, raw GET of bytes.
// Transfers run on one transfer thread (libcurl's multi interface); every completion
// runs on the main thread, exactly once.
// At most 8 connections go to one server (scheme, host and port) and 32 in all; further
// requests wait their turn in the order they were made, their time-outs not yet running,
// JSON answers before the rest. Pictures, files and uploads hold at most 6 of a server's
// connections and 28 in all, so that a JSON request never waits behind them.
// A redirect is followed only to the same scheme, host and port and only for a request
// without a body; any other redirect ends the request with its 3xx answer as the response.
// A JSON answer that may be very large is received into a file and read by the caller's
// reader as it is parsed (sendJSONReading).

#include "kit/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

class JsonAnswerReader;

// One part of a multipart body: a text field when fileName is empty, else a file whose
// bytes come from `data` or, when filePath is set, are streamed from that file
// (`length` bytes from `offset`; the rest of the file when length is none).
struct HttpPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
    std::string filePath;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;

    // A text field.
    [[nodiscard]] static HttpPart field(std::string name, std::string value)
    {
        HttpPart part;
        part.name = std::move(name);
        part.data = std::move(value);
        return part;
    }
    // A file whose bytes are in memory.
    [[nodiscard]] static HttpPart fileData(
        std::string name, std::string fileName, std::string contentType, std::string bytes)
    {
        HttpPart part = field(std::move(name), std::move(bytes));
        part.fileName = std::move(fileName);
        part.contentType = std::move(contentType);
        return part;
    }
    // A file streamed from disk: `length` bytes from `offset`, or the rest of the file.
    [[nodiscard]] static HttpPart fileSlice(std::string name, std::string fileName, std::string contentType,
        std::string filePath, std::uint64_t offset = 0, std::optional<std::uint64_t> length = std::nullopt)
    {
        HttpPart part = fileData(std::move(name), std::move(fileName), std::move(contentType), {});
        part.filePath = std::move(filePath);
        part.offset = offset;
        part.length = length;
        return part;
    }
};

// A request. A form, parts or a body make it a POST unless the method names another one.
struct HttpRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url; // sent exactly as given
    std::vector<std::pair<std::string, std::string>> headers;
    // A form POST: the pairs, percent-escaped, as "application/x-www-form-urlencoded".
    std::optional<std::vector<std::pair<std::string, std::string>>> form;
    // A multipart POST ("multipart/form-data") when not empty.
    std::vector<HttpPart> parts;
    // A raw body with its content type, for anything else.
    std::string body;
    std::string contentType;
    // Seconds of silence after which the request fails with kHttpTimedOut.
    double timeoutSeconds = 60;
    // What the request is for, which chooses its total deadline and how large an answer
    // it takes when the two fields below are left at 0.
    enum class Kind { Normal, Upload, Download };
    Kind kind = Kind::Normal;
    // Seconds from the start after which the request fails with kHttpTimedOut even while
    // bytes still trickle in. 0: the kind's setting ("requestDeadlineSeconds",
    // "uploadDeadlineSeconds", "downloadDeadlineSeconds"; defaults 120, 600 and 300);
    // below 0: none.
    double deadlineSeconds = 0;
    // The most bytes of answer body taken; a longer answer fails with
    // kHttpAnswerTooLarge as soon as it passes the bound. 0: the kind's bound
    // (kHttpMaxAnswerBytes; for downloads kHttpMaxDownloadBytes in memory, or the setting
    // "downloadMaxBytes", default kHttpMaxFileDownloadBytes, into a file).
    std::uint64_t maxBodyBytes = 0;
    // A file download: when set, the body of a 2xx answer is written as it arrives to a
    // temporary file beside this path (owner-only), which replaces the file at the path by
    // rename once the answer is whole; the response's body then stays empty. A failed or
    // cancelled transfer, or any other status, removes the temporary file and leaves what
    // was at the path untouched (the body of another status is kept in memory, bounded as
    // a JSON answer). The folder must exist. A cancel that comes after the file was put in
    // place still reports kHttpCancelled; the file then stays.
    std::string downloadPath;
};

// An answer of a normal request or an upload is a JSON value of a few pages of a list; a
// download kept in memory is one picture; a download into a file may be a whole video.
inline constexpr std::uint64_t kHttpMaxAnswerBytes = 4 * 1024 * 1024;
// The bound of an answer that hands over what the server keeps no copy of once it has
// answered (the sign-in's answer carries every chat message that arrived while the account
// was away), which the caller sets as the request's maxBodyBytes. Thirty texts of 3,500,000
// ideographs come to 630 MB when a server escapes each as "\uXXXX" (six bytes), and thirty
// of the largest messages the channel takes (kSocketIOMaxFrameBytes) to 960 MiB; a gibibyte
// holds either, and still stops a server that never ends its answer. Such an answer is
// received into a file and read from there (sendJSONReading), so that the bound costs
// disk space while it arrives, not memory.
inline constexpr std::uint64_t kHttpMaxHandOverAnswerBytes = 1024ull * 1024 * 1024;
inline constexpr std::uint64_t kHttpMaxDownloadBytes = 32 * 1024 * 1024;
inline constexpr std::uint64_t kHttpMaxFileDownloadBytes = 4ull * 1024 * 1024 * 1024;

struct HttpResponse {
    long status = 0;
    std::string contentType; // as the server sent it, parameters included
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// The answer of a JSON request: the parsed value, or none for an empty body
// (no bytes, or blanks only) with a 2xx status.
struct JsonAnswer {
    std::shared_ptr<const nlohmann::json> json;
    long status = 0;
};

// Error codes of the "http" domain.
enum HttpErrorCode : int {
    kHttpNoConnection = -1004, // could not connect / resolve
    kHttpTimedOut = -1001,
    kHttpBadURL = -1000, // an address that is no http or https address
    kHttpConnectionLost = -1005, // the server closed the connection before its answer was whole
    kHttpCancelled = -999,
    kHttpBadStatus = -1011, // a status outside 200..299
    kHttpBadContentType = -1016,
    kHttpBadJSON = 3840, // text that is not JSON, or whose top level is no object or list
    kHttpFileError = -1100, // a file part could not be read, or a download not written
    kHttpAnswerTooLarge = -1103, // the answer's body passed the request's bound
    kHttpOther = -1,
};

using RequestId = std::uint64_t;

class HttpClient {
public:
    [[nodiscard]] static HttpClient& shared();

    using Completion = std::function<void(Result<HttpResponse>)>;
    using JsonCompletion = std::function<void(Result<JsonAnswer>)>;
    // Bytes sent so far and the total, on the main thread. A transfer has at most one call
    // waiting on the main loop, which gives the newest count when it runs; the last count
    // comes before the completion, and none after it.
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

    // Any status is a response; only transport failures are errors.
    RequestId send(HttpRequest request, Completion completion, Progress progress = {});
    // Accepts status 200..299 and a content type of "application/json", "text/json" or
    // "text/javascript" (an empty body needs none); parses on the transfer thread.
    RequestId sendJSON(HttpRequest request, JsonCompletion completion, Progress progress = {});
    // A JSON answer that may be far too large to hold in memory more than once (the
    // sign-in's, which hands over every chat message kept while the account was away): the
    // body of a 2xx answer goes, as it arrives, to an unnamed owner-only file in the home's
    // tmp/ (to memory only when that file cannot be written), and once it is whole the
    // reader is given its events on a thread of the client's while other transfers go on.
    // The rules of sendJSON hold: the status, the content type, and a blank body, which
    // gives the reader no event at all and succeeds. The completion runs on the main thread:
    // success once the reader has taken the whole answer, else the error (kHttpBadJSON for
    // text that is no JSON, nests too deep or has no object or list at its top, or that the
    // reader refused). A cancel, or shutdown(), stops the reading within a few events and
    // ends it with kHttpCancelled. The reader is the client's until the completion runs.
    // answerBegins runs on the main thread once, when the body of a 2xx answer begins to
    // arrive, before the completion.
    using ReadCompletion = std::function<void(Result<void>)>;
    RequestId sendJSONReading(HttpRequest request, std::shared_ptr<JsonAnswerReader> reader, ReadCompletion completion,
        std::function<void()> answerBegins = {});

    // How far the answer of a request has come: the bytes of its body received so far,
    // the length it announced (none when it announced none) and whether its reader is
    // reading it; none for an unknown request or one whose completion has run.
    struct AnswerProgress {
        std::uint64_t received = 0;
        std::optional<std::uint64_t> announced;
        bool reading = false;
    };
    [[nodiscard]] std::optional<AnswerProgress> answerProgress(RequestId id) const;

    // Stops a transfer; its completion runs with kHttpCancelled (on the main thread), also
    // when the answer had already arrived but its completion had not run yet. Unknown or
    // finished ids are ignored.
    void cancel(RequestId id);

    // How many requests have not yet had their completion run on the main thread: those
    // waiting for a connection, under way, and answered but not yet handed back. A test
    // waits for it to fall to zero to know that every answer sent has been handled.
    [[nodiscard]] std::size_t unanswered() const;

    // Stops the transfer thread and the readers of sendJSONReading (at exit and between
    // tests); transfers and readings under way end with kHttpCancelled. The next request
    // starts the thread again.
    void shutdown();

private:
    HttpClient();
    ~HttpClient();
    struct Impl;
    Impl* m_impl;
};

}
