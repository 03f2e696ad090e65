#include "Common/RequestTool/RequestTool.h"

#include "Model/Base/BaseObject.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"

#include <atomic>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// Pictures always go up at the strongest compression of the 0..1 scale (0, not 1), which
// keeps uploads small.
constexpr double kUploadJpegQuality = 0;
// The error code of an upload without a picture.
constexpr int kNoPicture = -1;

// How many answers wait for their model or are being made into it.
std::atomic<std::size_t> g_answersBeingMade { 0 };

}

kit::HttpRequest RequestTool::dataRequest(const std::string& url, const std::optional<Parameters>& parameters)
{
    kit::HttpRequest request;
    request.url = url;
    if (parameters) {
        request.method = "POST";
        request.form.emplace(parameters->begin(), parameters->end());
    }
    return request;
}

kit::HttpRequest RequestTool::uploadRequest(
    const std::string& url, const std::optional<Parameters>& parameters, std::string jpeg)
{
    kit::HttpRequest request;
    request.method = "POST";
    request.kind = kit::HttpRequest::Kind::Upload;
    request.url = url;
    if (parameters) {
        for (const auto& [name, value] : *parameters) {
            kit::HttpPart field;
            field.name = name;
            field.data = value;
            request.parts.push_back(std::move(field));
        }
    }
    kit::HttpPart picture;
    picture.name = "file";
    picture.fileName = "photo.jpeg";
    picture.contentType = "image/jpeg";
    picture.data = std::move(jpeg);
    request.parts.push_back(std::move(picture));
    return request;
}

std::pair<RequestTool::Answer, std::optional<kit::Error>> RequestTool::made(
    const kit::Result<kit::JsonAnswer>& answer, const std::optional<std::string>& className)
{
    if (!answer)
        return { Answer {}, answer.error() };
    Answer result;
    if (className) {
        // An empty answer makes a model from no map: nothing set, so its code reads 0.
        static const nlohmann::json kNoMap;
        result.object = BaseObject::objectWithClassName(*className, answer->json ? *answer->json : kNoMap);
    } else {
        result.json = answer->json;
    }
    return { std::move(result), std::nullopt };
}

void RequestTool::deliver(
    const kit::Result<kit::JsonAnswer>& answer, const std::optional<std::string>& className, const Block& block)
{
    if (!block)
        return;
    auto [result, error] = made(answer, className);
    block(result, error);
}

// Answers are made into models on a thread of their own: a list of ten thousand items takes
// tens to hundreds of milliseconds to map, which the main thread must not spend between two
// taps. One serial queue keeps the completions in the order the answers came, as a screen
// that asks for a page and then the next expects. What waits there is bounded by the
// requests in flight, each answer already whole in memory.
kit::SerialQueue& RequestTool::modelQueue()
{
    static auto* queue = new kit::SerialQueue("answers to models");
    return *queue;
}

std::size_t RequestTool::answersBeingMade()
{
    return g_answersBeingMade.load();
}

void RequestTool::deliverFromWorker(
    kit::Result<kit::JsonAnswer> answer, std::optional<std::string> className, Block block)
{
    if (!block)
        return;
    ++g_answersBeingMade;
    modelQueue().async(
        [answer = std::move(answer), className = std::move(className), block = std::move(block)]() mutable {
            auto delivery = made(answer, className);
            // The answer's JSON, which may be large, is freed here as well.
            answer = kit::Result<kit::JsonAnswer> {};
            --g_answersBeingMade;
            kit::MainQueue::async(
                [delivery = std::move(delivery), block = std::move(block)] { block(delivery.first, delivery.second); });
        });
}

void RequestTool::getCurrentDataWithUrl(const std::string& url, const std::optional<Parameters>& parameters,
    const std::optional<std::string>& className, Block block)
{
    kit::HttpClient::shared().sendJSON(dataRequest(url, parameters),
        [className, block = std::move(block)](kit::Result<kit::JsonAnswer> answer) mutable {
            deliverFromWorker(std::move(answer), className, std::move(block));
        });
}

void RequestTool::uploadImageWithUrl(const std::string& url, const std::optional<Parameters>& parameters,
    const std::shared_ptr<const kit::Image>& image, const std::optional<std::string>& className, Block block)
{
    if (!image) {
        kit::MainQueue::async([block = std::move(block)] {
            if (block)
                block(Answer {}, kit::Error { "image", kNoPicture, "no picture to upload" });
        });
        return;
    }
    // Encoding takes a while, so it happens on a private copy off the main thread; the
    // request is then sent from the main thread like every other.
    std::shared_ptr<const kit::Image> picture = image->copy();
    kit::BackgroundQueue::async([url, parameters, picture = std::move(picture), className,
                                    block = std::move(block)]() mutable {
        auto jpeg = picture->jpegData(kUploadJpegQuality);
        kit::MainQueue::async([url = std::move(url), parameters = std::move(parameters), jpeg = std::move(jpeg),
                                  className = std::move(className), block = std::move(block)]() mutable {
            if (!jpeg) {
                if (block)
                    block(Answer {}, jpeg.error());
                return;
            }
            kit::HttpClient::shared().sendJSON(uploadRequest(url, parameters, std::string(jpeg->begin(), jpeg->end())),
                [className, block = std::move(block)](kit::Result<kit::JsonAnswer> answer) mutable {
                    deliverFromWorker(std::move(answer), className, std::move(block));
                });
        });
    });
}

void RequestTool::cancelCurrentRequest()
{
    // Deliberately nothing: callers rely on every completion running once.
}

kit::Error RequestTool::noModelError(const std::string& className)
{
    return kit::Error { kModelErrorDomain, kNoModel, "the answer gave no " + className };
}

std::string RequestTool::escapeQueryValue(std::string_view value)
{
    return kit::percentEscapeQueryValue(value);
}

}
