#include "kit/net/HttpClient.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/FirstFrameGate.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Text.h"
#include "kit/net/CurlLibrary.h"
#include "kit/net/JsonAnswerReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <fcntl.h>
#include <istream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace kit {

namespace {

constexpr const char* kDomain = "http";

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What the caller's cancel() sets, read by the completion on the main thread, so that a
// cancelled request reports the cancellation even when its answer was already on the way;
// and how far the answer has come, which answerProgress() reads while it arrives.
struct SharedState {
    std::atomic<bool> cancelled { false };
    std::atomic<std::uint64_t> received { 0 };
    std::atomic<std::int64_t> announced { -1 };
    std::atomic<bool> reading { false };
    // The newest upload progress, and whether a main-thread task that hands it over is
    // queued: a transfer has at most one such task, which shows the newest value when it
    // runs, so that a fast upload does not flood the main loop. The transfer thread posts
    // the completion after its last progress, so the completion still comes after it.
    std::mutex progressMutex;
    std::uint64_t progressSent = 0;
    std::uint64_t progressTotal = 0;
    bool progressPosted = false;
};

struct Transfer;

// A file part streamed from disk: `length` bytes from `offset`, read as libcurl asks.
struct FileSource {
    Transfer* owner = nullptr;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    std::FILE* file = nullptr;

    ~FileSource()
    {
        if (file)
            std::fclose(file);
    }
};

struct Transfer {
    RequestId id = 0;
    HttpRequest request;
    bool json = false;
    HttpClient::Completion completion;
    HttpClient::JsonCompletion jsonCompletion;
    HttpClient::Progress progress;
    std::shared_ptr<SharedState> shared;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::vector<std::unique_ptr<FileSource>> files;
    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::uint64_t lastSent = 0;
    std::uint64_t lastTotal = 0;
    std::string fileError;
    std::uint64_t maxBodyBytes = 0;
    std::uint64_t bodyBytes = 0;
    bool tooLarge = false;
    // A file download: the temporary file beside request.downloadPath while the body
    // arrives (-1 before the first byte and for an answer kept in memory), and whether
    // the status was known yet when the body began.
    int downloadFd = -1;
    std::string downloadTemp;
    bool bodyStarted = false;
    bool toFile = false;
    // A large JSON answer read by the caller's reader (sendJSONReading): the body of a 2xx
    // answer goes to an unnamed file (downloadFd, with no name to remove), and the hook
    // that is told once when that body begins.
    std::shared_ptr<JsonAnswerReader> reader;
    HttpClient::ReadCompletion readCompletion;
    std::function<void()> answerBegins;
    bool announcedBegin = false;
    bool beginsDue = false;
    // "scheme://host:port" of the address, which shares the connections of its server, and
    // whether the request sends a body (a redirect then is not followed).
    std::string origin;
    bool hasBody = false;
    int redirects = 0;

    // Removes the temporary file of a download that did not complete.
    void discardDownload()
    {
        if (downloadFd >= 0)
            ::close(downloadFd);
        downloadFd = -1;
        if (!downloadTemp.empty())
            ::unlink(downloadTemp.c_str());
        downloadTemp.clear();
    }

    ~Transfer()
    {
        discardDownload();
        if (easy)
            curl_easy_cleanup(easy);
        if (mime)
            curl_mime_free(mime);
        if (headers)
            curl_slist_free_all(headers);
    }
};

std::size_t readFilePart(char* buffer, std::size_t size, std::size_t count, void* arg)
{
    auto* source = static_cast<FileSource*>(arg);
    std::uint64_t left = source->length - source->position;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, size * count));
    if (want == 0)
        return 0;
    if (!source->file) {
        source->file = openHomeFile(source->path, kHomeFileAnySize).releaseAsFile();
        if (!source->file || ::fseeko(source->file, static_cast<off_t>(source->offset + source->position), SEEK_SET)) {
            source->owner->fileError = "cannot read " + source->path;
            return CURL_READFUNC_ABORT;
        }
    }
    std::size_t got = std::fread(buffer, 1, want, source->file);
    if (got == 0) {
        // The file shrank or failed under us; sending fewer bytes than announced would
        // corrupt the body, so the transfer stops.
        source->owner->fileError = "cannot read " + source->path;
        return CURL_READFUNC_ABORT;
    }
    source->position += got;
    return got;
}

int seekFilePart(void* arg, curl_off_t offset, int origin)
{
    auto* source = static_cast<FileSource*>(arg);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > source->length)
        return CURL_SEEKFUNC_CANTSEEK;
    source->position = static_cast<std::uint64_t>(offset);
    if (source->file && ::fseeko(source->file, static_cast<off_t>(source->offset + source->position), SEEK_SET))
        return CURL_SEEKFUNC_FAIL;
    return CURL_SEEKFUNC_OK;
}

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

// Opens the temporary file of a download beside its destination: a name of its own for
// every transfer, owner-only like every file the app keeps.
bool openDownload(Transfer& transfer)
{
    static std::atomic<unsigned long> downloads { 0 };
    transfer.downloadTemp
        = transfer.request.downloadPath + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++downloads);
    transfer.downloadFd = ::open(transfer.downloadTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (transfer.downloadFd < 0) {
        transfer.fileError = "cannot write " + transfer.downloadTemp + ": " + std::strerror(errno);
        transfer.downloadTemp.clear();
        return false;
    }
    return true;
}

// Opens the unnamed file that a large JSON answer goes to: it has no name, so nothing of it
// is left behind whatever ends the process, and it is owner-only like every file the app
// keeps. Where the file system has no unnamed files, a named one is removed at once.
bool openSpool(Transfer& transfer)
{
    static std::atomic<unsigned long> spools { 0 };
    auto folder = Directories::tmp();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        auto name = folder / ("answer-" + std::to_string(::getpid()) + "-" + std::to_string(++spools));
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0) {
        transfer.fileError = "cannot keep an answer in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    transfer.downloadFd = fd;
    return true;
}

// Moves the part of a large JSON answer that went to its file into memory, where the rest
// then goes too: a full disk must not cost an answer that the server hands over only once.
bool spoolToMemory(Transfer& transfer)
{
    std::string body(transfer.bodyBytes, '\0');
    for (std::uint64_t at = 0; at < body.size();) {
        ssize_t n = ::pread(transfer.downloadFd, body.data() + at, body.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::uint64_t>(n);
    }
    transfer.discardDownload();
    transfer.toFile = false;
    transfer.response.body = std::move(body);
    kit::log("http: an answer could not be kept on disk (", transfer.fileError, "); the rest of it is kept in memory");
    transfer.fileError.clear();
    return true;
}

std::optional<std::string> originOf(const char* url);

// Says in the log how large a refused answer was, as far as it is known: the bytes taken
// when it passed its bound and the length it announced. Only the server is named, since an
// address may carry a key in its query.
void logRefusedAnswer(Transfer& transfer, std::uint64_t seen)
{
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    char* url = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
    kit::log("http: an answer from ", originOf(url).value_or("an unreadable address"), " of at least ", seen,
        " bytes passed its bound of ", transfer.maxBodyBytes, " bytes and was refused",
        announced >= 0 ? " (" + std::to_string(announced) + " bytes announced on the wire)" : std::string());
}

std::size_t takeBodyPiece(Transfer* transfer, char* data, std::size_t length)
{
    if (!transfer->bodyStarted) {
        // The status is known once the body begins: only a successful answer goes to the
        // file; any other keeps its (small) body in memory for the caller to look at.
        transfer->bodyStarted = true;
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        bool keepsFile = !transfer->request.downloadPath.empty() || transfer->reader;
        if (keepsFile && isSuccess(status)) {
            if (transfer->reader) {
                // Without a file the answer stays in memory, as any answer does.
                transfer->toFile = openSpool(*transfer);
                if (!transfer->toFile)
                    kit::log("http: ", transfer->fileError, "; the answer is kept in memory");
                transfer->fileError.clear();
                curl_off_t announced = -1;
                curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                transfer->shared->announced = announced;
                transfer->beginsDue = transfer->answerBegins && !transfer->announcedBegin;
            } else {
                if (!openDownload(*transfer))
                    return 0;
                transfer->toFile = true;
            }
        } else if (keepsFile) {
            transfer->maxBodyBytes = std::min(transfer->maxBodyBytes, kHttpMaxAnswerBytes);
        }
    }
    if (transfer->bodyBytes + length > transfer->maxBodyBytes) {
        // Returning less than was handed over makes curl end the transfer at once.
        transfer->tooLarge = true;
        logRefusedAnswer(*transfer, transfer->bodyBytes + length);
        return 0;
    }
    if (transfer->toFile) {
        for (std::size_t written = 0; written < length;) {
            ssize_t n = ::write(transfer->downloadFd, data + written, length - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                transfer->fileError = "cannot write "
                    + (transfer->reader ? std::string("an answer's file") : transfer->downloadTemp) + ": "
                    + std::strerror(errno);
                // What a full disk refuses was written only in part: the body is read back
                // whole from what was taken before, and this piece goes after it.
                if (transfer->reader && ::ftruncate(transfer->downloadFd, static_cast<off_t>(transfer->bodyBytes)) == 0
                    && spoolToMemory(*transfer))
                    break;
                return 0;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    if (!transfer->toFile)
        transfer->response.body.append(data, length);
    transfer->bodyBytes += length;
    transfer->shared->received = transfer->bodyBytes;
    return length;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* arg)
{
    auto* transfer = static_cast<Transfer*>(arg);
    std::size_t taken = takeBodyPiece(transfer, data, size * count);
    // The caller hears that the answer begins once its first piece has been counted, so
    // that what it then asks of the answer's progress already includes that piece.
    if (transfer->beginsDue) {
        transfer->beginsDue = false;
        transfer->announcedBegin = true;
        MainQueue::async([begins = transfer->answerBegins, shared = transfer->shared] {
            if (!shared->cancelled)
                begins();
        });
    }
    return taken;
}

// Puts a whole download in place of its destination; the error when that failed (the
// temporary file is then gone and the destination as it was).
std::optional<std::string> completeDownload(Transfer& transfer)
{
    // An empty answer makes an empty file, as the same answer kept in memory is empty.
    if (transfer.downloadFd < 0 && !openDownload(transfer))
        return transfer.fileError;
    int fd = transfer.downloadFd;
    transfer.downloadFd = -1;
    // Flushed before the rename, so that a crash leaves the old file or the whole new one.
    bool flushed = ::fsync(fd) == 0;
    bool closed = ::close(fd) == 0;
    if (!flushed || !closed || ::rename(transfer.downloadTemp.c_str(), transfer.request.downloadPath.c_str()) != 0) {
        std::string error = "cannot keep " + transfer.request.downloadPath + ": " + std::strerror(errno);
        transfer.discardDownload();
        return error;
    }
    transfer.downloadTemp.clear();
    return std::nullopt;
}

// The length that the headers of a response announce for its body as it arrives on the
// wire, when that is also the length of what the client takes: none without a
// Content-Length, when it is not one number, or when a content or transfer coding stands
// between the two.
std::optional<std::uint64_t> announcedBodyBytes(const Transfer& transfer)
{
    auto const& headers = transfer.response.headers;
    auto coding = headers.find("content-encoding");
    if (headers.contains("transfer-encoding") || (coding != headers.end() && lower(coding->second) != "identity"))
        return std::nullopt;
    auto length = headers.find("content-length");
    if (length == headers.end())
        return std::nullopt;
    // A length given twice is joined with ", ": it is read only when every copy says the same.
    std::string_view text = length->second;
    std::optional<std::uint64_t> value;
    for (;;) {
        auto comma = text.find(',');
        auto piece = trim(text.substr(0, comma));
        std::uint64_t number = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() || (value && *value != number))
            return std::nullopt;
        value = number;
        if (comma == std::string_view::npos)
            return value;
        text.remove_prefix(comma + 1);
    }
}

// Whether the response whose headers just ended announces a body past the bound it would
// be taken with (that of its status, see takeBodyPiece): it is refused at once, before any
// of the body arrives, rather than once the bound has been received. A redirect's body is
// never taken, and a body that the status says is not there is not looked at.
bool refuseAnnouncedBody(Transfer& transfer)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || (status >= 300 && status < 400) || status == 204)
        return false;
    auto announced = announcedBodyBytes(transfer);
    if (!announced)
        return false;
    std::uint64_t bound = transfer.maxBodyBytes;
    bool keepsFile = !transfer.request.downloadPath.empty() || transfer.reader;
    if (keepsFile && !isSuccess(status))
        bound = std::min(bound, kHttpMaxAnswerBytes);
    if (*announced <= bound)
        return false;
    transfer.maxBodyBytes = bound;
    transfer.tooLarge = true;
    char* url = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
    kit::log("http: an answer from ", originOf(url).value_or("an unreadable address"), " that announced ", *announced,
        " bytes passed its bound of ", bound, " bytes and was refused before its body");
    return true;
}

std::size_t writeHeader(char* data, std::size_t size, std::size_t count, void* arg)
{
    auto* transfer = static_cast<Transfer*>(arg);
    std::string_view line(data, size * count);
    // The blank line that ends a response's headers.
    if (trim(line).empty())
        return refuseAnnouncedBody(*transfer) ? 0 : size * count;
    if (line.starts_with("HTTP/")) {
        // A new status line (after "100 Continue" or a redirect) starts a new set of headers.
        transfer->response.headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return size * count;
    std::string name = lower(trim(line.substr(0, colon)));
    std::string_view value = trim(line.substr(colon + 1));
    // A repeated header joins the value before it with ", ", appended in place: the
    // thousands of repeats a server may send cost linear time on the shared transfer thread.
    auto& slot = transfer->response.headers[name];
    if (!slot.empty())
        slot += ", ";
    slot += value;
    return size * count;
}

int reportProgress(void* arg, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* transfer = static_cast<Transfer*>(arg);
    auto sent = static_cast<std::uint64_t>(uploaded);
    auto total = static_cast<std::uint64_t>(uploadTotal);
    if (total == 0 || (sent == transfer->lastSent && total == transfer->lastTotal))
        return 0;
    transfer->lastSent = sent;
    transfer->lastTotal = total;
    auto& shared = *transfer->shared;
    {
        std::lock_guard lock(shared.progressMutex);
        shared.progressSent = sent;
        shared.progressTotal = total;
        if (std::exchange(shared.progressPosted, true))
            return 0;
    }
    MainQueue::async([progress = transfer->progress, shared = transfer->shared] {
        std::uint64_t newestSent = 0;
        std::uint64_t newestTotal = 0;
        {
            std::lock_guard lock(shared->progressMutex);
            newestSent = shared->progressSent;
            newestTotal = shared->progressTotal;
            shared->progressPosted = false;
        }
        if (!shared->cancelled)
            progress(newestSent, newestTotal);
    });
    return 0;
}

Error errorOf(CURLcode code, const Transfer& transfer)
{
    std::string message = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
    if (transfer.tooLarge)
        return { kDomain, kHttpAnswerTooLarge,
            "the answer is larger than " + std::to_string(transfer.maxBodyBytes) + " bytes" };
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return { kDomain, kHttpNoConnection, message };
    case CURLE_OPERATION_TIMEDOUT:
        return { kDomain, kHttpTimedOut, message };
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return { kDomain, kHttpBadURL, message };
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return { kDomain, kHttpConnectionLost, message };
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        if (!transfer.fileError.empty())
            return { kDomain, kHttpFileError, transfer.fileError };
        return { kDomain, kHttpOther, message };
    default:
        return { kDomain, kHttpOther, message };
    }
}

bool isBlank(std::string_view body)
{
    return trim(body).empty();
}

// The error of a content type that no JSON answer has; none for a JSON one.
std::optional<Error> contentTypeError(const std::string& contentType, long status)
{
    std::string type = lower(trim(std::string_view(contentType).substr(0, contentType.find(';'))));
    if (type == "application/json" || type == "text/json" || type == "text/javascript")
        return std::nullopt;
    return Error { kDomain, kHttpBadContentType,
        "unacceptable content type \"" + contentType + "\" with status " + std::to_string(status) };
}

// The rules for JSON answers: a 2xx status, then no body at all or blanks only (success
// without a value), else a JSON content type and a JSON object or list.
Result<JsonAnswer> jsonOf(Result<HttpResponse> raw)
{
    if (!raw)
        return std::unexpected(raw.error());
    const HttpResponse& response = *raw;
    if (response.status < 200 || response.status > 299)
        return fail(kDomain, kHttpBadStatus, "unacceptable status " + std::to_string(response.status));
    if (isBlank(response.body))
        return JsonAnswer { nullptr, response.status };
    if (auto error = contentTypeError(response.contentType, response.status))
        return std::unexpected(*error);
    if (!jsonDepthWithin(response.body))
        return fail(kDomain, kHttpBadJSON, "the answer nests deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    auto value = std::make_shared<nlohmann::json>(nlohmann::json::parse(response.body, nullptr, false));
    if (value->is_discarded())
        return fail(kDomain, kHttpBadJSON, "the answer is not valid JSON");
    if (!value->is_object() && !value->is_array())
        return fail(kDomain, kHttpBadJSON, "the answer's top level is neither an object nor a list");
    return JsonAnswer { std::move(value), response.status };
}

// Thrown by AnswerBody once the reading is to stop, and caught by readAnswerUntilStopped: a parse that
// runs out of text inside a long token (a text of millions of characters) builds an error
// message that holds the whole token, which at a quit costs longer than the rest of the
// stop, so the parse is left at once instead.
struct ReadingStopped { };

// The body of a large answer as its reader's parse takes it: from its file, a large piece
// at a time, or from memory. Once stop() holds, the next piece throws ReadingStopped, so
// that the parse stops within a piece.
class AnswerBody : public std::streambuf {
public:
    static constexpr std::size_t kPiece = 1024 * 1024;

    AnswerBody(int fd, std::string& memory, std::function<bool()> stop)
        : m_fd(fd)
        , m_stop(std::move(stop))
    {
        if (fd < 0)
            setg(memory.data(), memory.data(), memory.data() + memory.size());
        else
            m_piece.resize(kPiece);
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_fd < 0)
            return traits_type::eof();
        if (m_stop())
            throw ReadingStopped {};
        for (;;) {
            ssize_t n = ::pread(m_fd, m_piece.data(), m_piece.size(), static_cast<off_t>(m_offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return traits_type::eof();
            m_offset += static_cast<std::uint64_t>(n);
            setg(m_piece.data(), m_piece.data(), m_piece.data() + n);
            return traits_type::to_int_type(*gptr());
        }
    }

private:
    int m_fd;
    std::function<bool()> m_stop;
    std::vector<char> m_piece;
    std::uint64_t m_offset = 0;
};

// Passes the events of a parse on to the caller's reader after the checks that the rules of
// JSON answers make: an object or a list at the top, nothing nested deeper than the bound,
// and no further event once the reading is to stop. The first error found is kept.
class CheckedEvents : public nlohmann::json_sax<nlohmann::json> {
public:
    CheckedEvents(JsonAnswerReader& reader, std::function<bool()> stop)
        : m_reader(reader)
        , m_stop(std::move(stop))
    {
    }

    [[nodiscard]] const std::optional<Error>& error() const { return m_error; }

    bool null() override { return value() && passed(m_reader.null()); }
    bool boolean(bool v) override { return value() && passed(m_reader.boolean(v)); }
    bool number_integer(number_integer_t v) override { return value() && passed(m_reader.number_integer(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value() && passed(m_reader.number_unsigned(v)); }
    bool number_float(number_float_t v, const string_t& text) override
    {
        return value() && passed(m_reader.number_float(v, text));
    }
    bool string(string_t& v) override { return value() && passed(m_reader.string(v)); }
    bool binary(binary_t&) override { return refuse("the answer is not valid JSON"); }
    bool start_object(std::size_t elements) override { return open() && passed(m_reader.start_object(elements)); }
    bool key(string_t& v) override { return going() && passed(m_reader.key(v)); }
    bool end_object() override
    {
        --m_depth;
        return going() && passed(m_reader.end_object());
    }
    bool start_array(std::size_t elements) override { return open() && passed(m_reader.start_array(elements)); }
    bool end_array() override
    {
        --m_depth;
        return going() && passed(m_reader.end_array());
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return refuse("the answer is not valid JSON");
    }

private:
    bool refuse(std::string message)
    {
        if (!m_error)
            m_error = Error { kDomain, kHttpBadJSON, std::move(message) };
        return false;
    }
    bool going()
    {
        if (!m_stop())
            return true;
        if (!m_error)
            m_error = Error { kDomain, kHttpCancelled, "cancelled" };
        return false;
    }
    bool passed(bool taken) { return taken || refuse("the reader refused the answer"); }
    bool value()
    {
        if (!going())
            return false;
        if (!m_started)
            return refuse("the answer's top level is neither an object nor a list");
        return true;
    }
    bool open()
    {
        if (!going())
            return false;
        m_started = true;
        if (++m_depth > kJsonMaxDepth)
            return refuse("the answer nests deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        return true;
    }

    JsonAnswerReader& m_reader;
    std::function<bool()> m_stop;
    std::size_t m_depth = 0;
    bool m_started = false;
    std::optional<Error> m_error;
};

// Reads the body of a 2xx answer with its reader, as the rules of JSON answers say: a
// blank body gives no event and succeeds; any other needs a JSON content type and a whole
// object or list.
Result<void> readAnswer(Transfer& transfer, long status, const std::function<bool()>& stop)
{
    transfer.shared->reading = true;
    AnswerBody body(transfer.toFile ? transfer.downloadFd : -1, transfer.response.body, stop);
    auto blank = [](int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    int next = body.sgetc();
    while (next != std::char_traits<char>::eof() && blank(next)) {
        body.sbumpc();
        next = body.sgetc();
    }
    if (next == std::char_traits<char>::eof())
        return stop() ? fail(kDomain, kHttpCancelled, "cancelled") : Result<void>();
    std::string contentType;
    if (auto type = transfer.response.headers.find("content-type"); type != transfer.response.headers.end())
        contentType = type->second;
    if (auto error = contentTypeError(contentType, status))
        return std::unexpected(*error);
    CheckedEvents events(*transfer.reader, stop);
    std::istream in(&body);
    bool parsed = nlohmann::json::sax_parse(in, &events, nlohmann::json::input_format_t::json, true);
    // A stop ends the body early, which the parser takes for text cut short; an answer
    // read whole before the stop came is kept.
    if (!parsed && stop())
        return fail(kDomain, kHttpCancelled, "cancelled");
    if (!parsed || events.error())
        return std::unexpected(
            events.error().value_or(Error { kDomain, kHttpBadJSON, "the answer is not valid JSON" }));
    return {};
}

// readAnswer, ended as a cancel when its body stops.
Result<void> readAnswerUntilStopped(Transfer& transfer, long status, const std::function<bool()>& stop)
{
    try {
        return readAnswer(transfer, status, stop);
    } catch (const ReadingStopped&) {
        return fail(kDomain, kHttpCancelled, "cancelled");
    }
}

std::uint64_t maxBodyBytesOf(const HttpRequest& request)
{
    return request.maxBodyBytes > 0     ? request.maxBodyBytes
        : !request.downloadPath.empty() ? static_cast<std::uint64_t>(
              std::max(1LL, Settings::integer("downloadMaxBytes", static_cast<long long>(kHttpMaxFileDownloadBytes))))
        : request.kind == HttpRequest::Kind::Download ? kHttpMaxDownloadBytes
                                                      : kHttpMaxAnswerBytes;
}

double deadlineOf(const HttpRequest& request)
{
    if (request.deadlineSeconds != 0)
        return request.deadlineSeconds;
    switch (request.kind) {
    case HttpRequest::Kind::Upload:
        return static_cast<double>(Settings::integer("uploadDeadlineSeconds", 600));
    case HttpRequest::Kind::Download:
        return static_cast<double>(Settings::integer("downloadDeadlineSeconds", 300));
    case HttpRequest::Kind::Normal:
        break;
    }
    return static_cast<double>(Settings::integer("requestDeadlineSeconds", 120));
}

// "scheme://host:port" of an address, the port spelled out; none for an address that
// cannot be read.
std::optional<std::string> originOf(const char* url)
{
    if (!url)
        return std::nullopt;
    CURLU* parsed = curl_url();
    if (!parsed)
        return std::nullopt;
    std::optional<std::string> origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        origin = lower(scheme) + "://" + lower(host) + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

// Connections kept open at once to one server and in all: more requests wait their turn,
// so that a long list of pictures neither floods a server nor runs out of open files.
constexpr int kMaxConnectionsPerHost = 8;
constexpr std::size_t kMaxConnections = 32;
// Of those, pictures, files and uploads hold at most these, so that an answer a screen waits
// for always finds a connection free, however slowly a server drips its pictures.
constexpr int kMaxFileConnectionsPerHost = 6;
constexpr std::size_t kMaxFileConnections = 28;
constexpr int kMaxRedirects = 10;

std::string noProxyList()
{
    // Local addresses never go through a proxy; the stand-in servers of the tests live there.
    std::string list = "127.0.0.1,localhost,::1";
    for (const char* name : { "no_proxy", "NO_PROXY" }) {
        if (const char* env = std::getenv(name); env && *env)
            return std::string(env) + "," + list;
    }
    return list;
}

}

struct HttpClient::Impl {
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<RequestId> cancels;
    // Requests whose completion has not run yet, for cancel().
    std::unordered_map<RequestId, std::shared_ptr<SharedState>> live;
    bool stopping = false;
    CURLM* multi = nullptr;
    std::thread thread;
    RequestId nextId = 1;

    // Transfer thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    // Prepared transfers waiting for a connection, by lane and origin, each in the order they
    // came; and the transfers running per origin. Lane 0 holds the answers a screen waits
    // for (JSON requests), lane 1 pictures, files and uploads: hundreds of head pictures
    // asked at once must not keep a tap's request waiting behind them.
    std::map<std::pair<int, std::string>, std::deque<std::unique_ptr<Transfer>>> waiting;
    std::unordered_map<std::string, int> runningPerOrigin;
    // The transfers of lane 1 among them, per origin and in all.
    std::unordered_map<std::string, int> runningFilesPerOrigin;
    std::size_t runningFiles = 0;

    // The threads that read large answers (sendJSONReading), each with the flag it sets
    // when it is done; started by the transfer thread and joined by shutdown(), which sets
    // stopReading first so that they end within a few events.
    struct Reading {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex readingMutex;
    std::vector<Reading> readings;
    std::atomic<bool> stopReading { false };

    RequestId enqueue(std::unique_ptr<Transfer> transfer)
    {
        std::unique_lock lock(mutex);
        transfer->id = nextId++;
        transfer->shared = std::make_shared<SharedState>();
        RequestId id = transfer->id;
        live[id] = transfer->shared;
        if (stopping) {
            // shutdown() is joining the transfer thread; a request made meanwhile ends at once.
            lock.unlock();
            complete(std::move(transfer), fail(kDomain, kHttpCancelled, "the client was shut down"));
            return id;
        }
        incoming.push_back(std::move(transfer));
        if (!thread.joinable()) {
            // libcurl is set up on the transfer thread, so that the program may open it there.
            thread = std::thread([this] { run(); });
        } else if (multi) {
            curl_multi_wakeup(multi);
        }
        return id;
    }

    void cancel(RequestId id)
    {
        std::lock_guard lock(mutex);
        auto it = live.find(id);
        if (it == live.end())
            return;
        it->second->cancelled = true;
        cancels.push_back(id);
        if (multi)
            curl_multi_wakeup(multi);
    }

    void shutdown()
    {
        std::thread stopped;
        {
            std::lock_guard lock(mutex);
            if (!thread.joinable())
                return;
            stopping = true;
            // Readings under way stop now, and any that the transfer thread starts on its
            // last turn stops at once.
            stopReading = true;
            // Without its handle yet, the thread sees the stop on its first turn.
            if (multi)
                curl_multi_wakeup(multi);
            stopped = std::move(thread);
        }
        stopped.join();
        // No reading starts after the transfer thread has ended.
        std::vector<Reading> ending;
        {
            std::lock_guard lock(readingMutex);
            ending.swap(readings);
        }
        for (auto& reading : ending)
            reading.thread.join();
        stopReading = false;
        std::lock_guard lock(mutex);
        stopping = false;
    }

    // Reads a large answer whose body is whole on a thread of its own, so that the transfer
    // thread goes on meanwhile; the completion is posted from there.
    void startReading(std::unique_ptr<Transfer> transfer, long status)
    {
        std::lock_guard lock(readingMutex);
        std::erase_if(readings, [](Reading& reading) {
            if (!*reading.done)
                return false;
            reading.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread reader([this, done, status, transfer = std::move(transfer)]() mutable {
            auto shared = transfer->shared;
            auto stop = [this, shared] { return stopReading.load() || shared->cancelled.load(); };
            Result<void> result = readAnswerUntilStopped(*transfer, status, stop);
            transfer->discardDownload();
            post(*transfer, std::move(transfer->readCompletion), std::move(result));
            // The transfer goes here, off the main thread; its completion holds nothing of it.
            transfer.reset();
            *done = true;
        });
        readings.push_back({ std::move(reader), std::move(done) });
    }

    [[nodiscard]] std::optional<HttpClient::AnswerProgress> progressOf(RequestId id)
    {
        std::lock_guard lock(mutex);
        auto it = live.find(id);
        if (it == live.end())
            return std::nullopt;
        const SharedState& shared = *it->second;
        HttpClient::AnswerProgress progress;
        progress.received = shared.received;
        if (auto announced = shared.announced.load(); announced >= 0)
            progress.announced = static_cast<std::uint64_t>(announced);
        progress.reading = shared.reading;
        return progress;
    }

    // Posts the completion of a finished transfer to the main thread; called once per transfer.
    void complete(std::unique_ptr<Transfer> transfer, Result<HttpResponse> result)
    {
        // A download that did not complete leaves no file by the time its caller hears of it.
        transfer->discardDownload();
        if (transfer->reader) {
            // Only failures come here: a 2xx answer goes to its reader (startReading).
            auto json = jsonOf(std::move(result));
            Result<void> read = json ? Result<void>() : Result<void>(std::unexpected(json.error()));
            post(*transfer, std::move(transfer->readCompletion), std::move(read));
        } else if (transfer->json)
            post(*transfer, std::move(transfer->jsonCompletion), jsonOf(std::move(result)));
        else
            post(*transfer, std::move(transfer->completion), std::move(result));
    }

    // The callbacks go to the main thread with the result, so that whatever they hold (a
    // screen, a manager) is released there and never on the transfer thread.
    template<typename Value>
    void post(Transfer& transfer, std::function<void(Result<Value>)> completion, Result<Value> result)
    {
        MainQueue::async([this, id = transfer.id, shared = transfer.shared, completion = std::move(completion),
                             progress = std::move(transfer.progress), begins = std::move(transfer.answerBegins),
                             reader = std::move(transfer.reader), result = std::move(result)]() mutable {
            forget(id);
            if (shared->cancelled && (result || result.error().code != kHttpCancelled))
                result = fail(kDomain, kHttpCancelled, "cancelled");
            if (completion)
                completion(std::move(result));
            progress = nullptr;
            begins = nullptr;
            reader = nullptr;
        });
    }

    void forget(RequestId id)
    {
        std::lock_guard lock(mutex);
        live.erase(id);
    }

    // Builds the easy handle; an error when the request cannot be sent at all.
    std::optional<Error> prepare(Transfer& transfer)
    {
        HttpRequest& request = transfer.request;
        std::string scheme = lower(std::string_view(request.url).substr(0, request.url.find("://")));
        if (request.url.find("://") == std::string::npos || (scheme != "http" && scheme != "https"))
            return Error { kDomain, kHttpBadURL, "not an http or https address" };
        CURL* easy = curl_easy_init();
        if (!easy)
            return Error { kDomain, kHttpOther, "cannot create a transfer" };
        transfer.easy = easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Redirects are followed by the client itself, within bounds (followRedirect()).
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        transfer.origin = originOf(request.url.c_str()).value_or(request.url);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        static const std::string noProxy = noProxyList();
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, writeHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        if (request.timeoutSeconds > 0) {
            // The time-out is one of silence, as on the phone: a long upload that keeps
            // moving is never cut off, a stalled one is.
            auto millis = static_cast<long>(request.timeoutSeconds * 1000);
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, millis));
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.timeoutSeconds)));
        }
        // Silence alone is no bound: a server that drips two bytes a second would keep the
        // request open for ever, so every request also has a total deadline.
        if (double deadline = deadlineOf(request); deadline > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(deadline, 86400.0) * 1000));
        transfer.maxBodyBytes = maxBodyBytesOf(request);
        if (transfer.progress) {
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, reportProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        }

        bool hasContentType = false;
        for (const auto& [name, value] : request.headers) {
            if (lower(name) == "content-type")
                hasContentType = true;
            transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
        }
        // No "Expect: 100-continue" round trip before bodies.
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");

        std::string method = request.method.empty() ? "GET" : request.method;
        if (request.form) {
            std::string body;
            for (const auto& [key, value] : *request.form) {
                if (!body.empty())
                    body += '&';
                body += percentEscapeQueryValue(key) + "=" + percentEscapeQueryValue(value);
            }
            request.body = std::move(body);
            if (!hasContentType)
                request.contentType = "application/x-www-form-urlencoded";
        }
        if (!request.parts.empty()) {
            if (auto error = buildMime(transfer))
                return error;
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime);
        } else if (request.form || !request.body.empty() || !request.contentType.empty() || method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
            if (!hasContentType && !request.contentType.empty())
                transfer.headers
                    = curl_slist_append(transfer.headers, ("Content-Type: " + request.contentType).c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        transfer.hasBody = method != "GET" || !request.parts.empty() || request.form || !request.body.empty();
        if (method != "GET" && method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
        return std::nullopt;
    }

    std::optional<Error> buildMime(Transfer& transfer)
    {
        transfer.mime = curl_mime_init(transfer.easy);
        for (const HttpPart& spec : transfer.request.parts) {
            curl_mimepart* part = curl_mime_addpart(transfer.mime);
            curl_mime_name(part, spec.name.c_str());
            if (!spec.filePath.empty()) {
                struct stat info { };
                if (::stat(spec.filePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                    return Error { kDomain, kHttpFileError, "cannot read " + spec.filePath };
                auto size = static_cast<std::uint64_t>(info.st_size);
                if (spec.offset > size || (spec.length && *spec.length > size - spec.offset))
                    return Error { kDomain, kHttpFileError, "the slice lies beyond the end of " + spec.filePath };
                auto source = std::make_unique<FileSource>();
                source->owner = &transfer;
                source->path = spec.filePath;
                source->offset = spec.offset;
                source->length = spec.length.value_or(size - spec.offset);
                source->file = openHomeFile(spec.filePath, kHomeFileAnySize).releaseAsFile();
                if (!source->file || ::fseeko(source->file, static_cast<off_t>(spec.offset), SEEK_SET) != 0)
                    return Error { kDomain, kHttpFileError, "cannot read " + spec.filePath };
                curl_mime_data_cb(
                    part, static_cast<curl_off_t>(source->length), readFilePart, seekFilePart, nullptr, source.get());
                transfer.files.push_back(std::move(source));
            } else {
                curl_mime_data(part, spec.data.data(), spec.data.size());
            }
            bool isFile = !spec.fileName.empty() || !spec.filePath.empty();
            if (!spec.fileName.empty())
                curl_mime_filename(part, spec.fileName.c_str());
            if (!spec.contentType.empty())
                curl_mime_type(part, spec.contentType.c_str());
            else if (isFile)
                curl_mime_type(part, "application/octet-stream");
        }
        return std::nullopt;
    }

    // Prepares a new transfer and puts it in the queue of its server.
    void start(std::unique_ptr<Transfer> transfer)
    {
        if (auto error = prepare(*transfer)) {
            complete(std::move(transfer), std::unexpected(*error));
            return;
        }
        std::pair<int, std::string> key { transfer->json ? 0 : 1, transfer->origin };
        waiting[key].push_back(std::move(transfer));
    }

    // Whether a transfer of this lane may take a connection to this origin now: an answer
    // while the server has a free connection, a file only within the files' own share.
    bool hasRoom(int lane, const std::string& origin)
    {
        if (runningPerOrigin[origin] >= kMaxConnectionsPerHost)
            return false;
        return lane == 0
            || (runningFiles < kMaxFileConnections && runningFilesPerOrigin[origin] < kMaxFileConnectionsPerHost);
    }

    // Starts waiting transfers while connections are free: among the servers that have a
    // free connection, an answer before a file, then the one that came first.
    void admit(CURLM* handle)
    {
        while (active.size() < kMaxConnections) {
            decltype(waiting)::iterator next = waiting.end();
            for (auto entry = waiting.begin(); entry != waiting.end(); ++entry) {
                const auto& [key, transfers] = *entry;
                if (transfers.empty() || !hasRoom(key.first, key.second))
                    continue;
                if (next == waiting.end() || key.first < next->first.first
                    || (key.first == next->first.first && transfers.front()->id < next->second.front()->id))
                    next = entry;
            }
            if (next == waiting.end())
                break;
            std::unique_ptr<Transfer> transfer = std::move(next->second.front());
            next->second.pop_front();
            if (next->second.empty())
                waiting.erase(next);
            CURL* easy = transfer->easy;
            if (curl_multi_add_handle(handle, easy) != CURLM_OK) {
                complete(std::move(transfer), fail(kDomain, kHttpOther, "cannot start the transfer"));
                continue;
            }
            ++runningPerOrigin[transfer->origin];
            if (!transfer->json) {
                ++runningFilesPerOrigin[transfer->origin];
                ++runningFiles;
            }
            active.emplace(easy, std::move(transfer));
        }
    }

    void cancelWaiting(RequestId id)
    {
        for (auto entry = waiting.begin(); entry != waiting.end(); ++entry) {
            auto& transfers = entry->second;
            auto it = std::find_if(
                transfers.begin(), transfers.end(), [id](const auto& transfer) { return transfer->id == id; });
            if (it == transfers.end())
                continue;
            std::unique_ptr<Transfer> transfer = std::move(*it);
            transfers.erase(it);
            if (transfers.empty())
                waiting.erase(entry);
            complete(std::move(transfer), fail(kDomain, kHttpCancelled, "cancelled"));
            return;
        }
    }

    // A redirect is followed only to the same server by the same scheme, and only for a
    // request without a body: a form's password or an upload never goes where it was not
    // sent. True when the transfer was sent again to the new address.
    bool followRedirect(Transfer& transfer, CURLM* handle, long status)
    {
        if (status < 300 || status > 399 || transfer.hasBody || transfer.redirects >= kMaxRedirects)
            return false;
        char* target = nullptr;
        char* current = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &target);
        curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
        if (!target || !current)
            return false;
        auto from = originOf(current);
        auto to = originOf(target);
        if (!from || !to || *from != *to)
            return false;
        std::string next(target);
        curl_multi_remove_handle(handle, transfer.easy);
        ++transfer.redirects;
        transfer.response = {};
        transfer.bodyBytes = 0;
        transfer.bodyStarted = false;
        transfer.toFile = false;
        transfer.tooLarge = false;
        transfer.maxBodyBytes = maxBodyBytesOf(transfer.request);
        transfer.discardDownload();
        curl_easy_setopt(transfer.easy, CURLOPT_URL, next.c_str());
        return curl_multi_add_handle(handle, transfer.easy) == CURLM_OK;
    }

    void finish(CURL* easy, CURLM* handle, std::optional<CURLcode> code)
    {
        auto it = active.find(easy);
        if (it == active.end())
            return;
        if (code && *code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (!it->second->shared->cancelled && followRedirect(*it->second, handle, status))
                return;
        }
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        active.erase(it);
        curl_multi_remove_handle(handle, easy);
        if (auto running = runningPerOrigin.find(transfer->origin);
            running != runningPerOrigin.end() && --running->second <= 0)
            runningPerOrigin.erase(running);
        if (!transfer->json) {
            --runningFiles;
            if (auto running = runningFilesPerOrigin.find(transfer->origin);
                running != runningFilesPerOrigin.end() && --running->second <= 0)
                runningFilesPerOrigin.erase(running);
        }
        if (!code) {
            complete(std::move(transfer), fail(kDomain, kHttpCancelled, "cancelled"));
            return;
        }
        if (*code != CURLE_OK) {
            Error error = errorOf(*code, *transfer);
            complete(std::move(transfer), std::unexpected(std::move(error)));
            return;
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (!transfer->request.downloadPath.empty() && isSuccess(status)) {
            // A cancel that came while the last bytes arrived keeps the old file.
            if (transfer->shared->cancelled) {
                complete(std::move(transfer), fail(kDomain, kHttpCancelled, "cancelled"));
                return;
            }
            if (auto error = completeDownload(*transfer)) {
                complete(std::move(transfer), fail(kDomain, kHttpFileError, *error));
                return;
            }
        }
        if (transfer->reader && isSuccess(status)) {
            if (transfer->shared->cancelled) {
                complete(std::move(transfer), fail(kDomain, kHttpCancelled, "cancelled"));
                return;
            }
            startReading(std::move(transfer), status);
            return;
        }
        HttpResponse response = std::move(transfer->response);
        response.status = status;
        if (auto type = response.headers.find("content-type"); type != response.headers.end())
            response.contentType = type->second;
        complete(std::move(transfer), std::move(response));
    }

    void run()
    {
        // At start-up the launch's requests wait for the first frame, which they cannot
        // change, rather than load libcurl beside the window's opening.
        FirstFrameGate::waitUntilShown();
        CurlLibrary::prepare();
        CURLM* handle = curl_multi_init();
        // The client keeps to these limits itself (see admit()); libcurl's own are the same,
        // so that its cache of idle connections stays within them too.
        curl_multi_setopt(handle, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kMaxConnectionsPerHost));
        curl_multi_setopt(handle, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kMaxConnections));
        {
            // Requests queued before this are seen on the first turn, later ones wake it.
            std::lock_guard lock(mutex);
            multi = handle;
        }
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> fresh;
            std::vector<RequestId> cancelled;
            bool stop;
            {
                std::lock_guard lock(mutex);
                fresh.swap(incoming);
                cancelled.swap(cancels);
                stop = stopping;
            }
            for (auto& transfer : fresh) {
                if (stop)
                    complete(std::move(transfer), fail(kDomain, kHttpCancelled, "the client was shut down"));
                else
                    start(std::move(transfer));
            }
            for (RequestId id : cancelled) {
                auto it
                    = std::find_if(active.begin(), active.end(), [id](auto& entry) { return entry.second->id == id; });
                if (it != active.end())
                    finish(it->first, handle, std::nullopt);
                else
                    cancelWaiting(id);
            }
            if (stop)
                break;

            int running = 0;
            curl_multi_perform(handle, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(handle, &queued)) {
                if (message->msg == CURLMSG_DONE)
                    finish(message->easy_handle, handle, message->data.result);
            }
            // A transfer added here is due at once, so the poll below returns for it.
            admit(handle);
            curl_multi_poll(handle, nullptr, 0, 1000, nullptr);
        }
        while (!active.empty())
            finish(active.begin()->first, handle, std::nullopt);
        for (auto& [origin, transfers] : waiting)
            for (auto& transfer : transfers)
                complete(std::move(transfer), fail(kDomain, kHttpCancelled, "the client was shut down"));
        waiting.clear();
        {
            std::lock_guard lock(mutex);
            multi = nullptr;
            // Requests that arrived while stopping.
            for (auto& transfer : incoming)
                complete(std::move(transfer), fail(kDomain, kHttpCancelled, "the client was shut down"));
            incoming.clear();
        }
        curl_multi_cleanup(handle);
    }
};

HttpClient::HttpClient()
    : m_impl(new Impl)
{
    // The main loop, which receives every completion, must exist before the client so that
    // it outlives the client's last completions at exit.
    (void)RunLoop::main();
    CurlLibrary::orderCleanUpAfterClients();
}

HttpClient::~HttpClient()
{
    m_impl->shutdown();
    delete m_impl;
}

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

RequestId HttpClient::send(HttpRequest request, Completion completion, Progress progress)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    transfer->progress = std::move(progress);
    return m_impl->enqueue(std::move(transfer));
}

RequestId HttpClient::sendJSON(HttpRequest request, JsonCompletion completion, Progress progress)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->json = true;
    transfer->jsonCompletion = std::move(completion);
    transfer->progress = std::move(progress);
    return m_impl->enqueue(std::move(transfer));
}

RequestId HttpClient::sendJSONReading(HttpRequest request, std::shared_ptr<JsonAnswerReader> reader,
    ReadCompletion completion, std::function<void()> answerBegins)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    // An answer is a JSON answer: it goes before pictures and files (admit()).
    transfer->json = true;
    transfer->reader = std::move(reader);
    transfer->readCompletion = std::move(completion);
    transfer->answerBegins = std::move(answerBegins);
    return m_impl->enqueue(std::move(transfer));
}

std::optional<HttpClient::AnswerProgress> HttpClient::answerProgress(RequestId id) const
{
    return m_impl->progressOf(id);
}

std::size_t HttpClient::unanswered() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->live.size();
}

void HttpClient::cancel(RequestId id)
{
    m_impl->cancel(id);
}

void HttpClient::shutdown()
{
    m_impl->shutdown();
}

}
