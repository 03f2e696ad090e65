#include "Common/RequestTool/RequestTool.h"

#include "Model/Base/BaseObject.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// Pictures always go up at the strongest compression of the 0..1 scale (0, not 1), which
// keeps uploads small.
constexpr double kUploadJpegQuality = 0;
// The error code of an upload without a picture.
constexpr int kNoPicture = -1;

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

void RequestTool::deliver(
    const kit::Result<kit::JsonAnswer>& answer, const std::optional<std::string>& className, const Block& block)
{
    if (!block)
        return;
    if (!answer) {
        block(Answer {}, answer.error());
        return;
    }
    if (className) {
        // An empty answer makes a model from no map: nothing set, so its code reads 0.
        static const nlohmann::json kNoMap;
        const nlohmann::json& dictionary = answer->json ? *answer->json : kNoMap;
        Answer result;
        result.object = BaseObject::objectWithClassName(*className, dictionary);
        block(result, std::nullopt);
        return;
    }
    Answer result;
    result.json = answer->json;
    block(result, std::nullopt);
}

void RequestTool::getCurrentDataWithUrl(const std::string& url, const std::optional<Parameters>& parameters,
    const std::optional<std::string>& className, Block block)
{
    kit::HttpClient::shared().sendJSON(
        dataRequest(url, parameters), [className, block = std::move(block)](kit::Result<kit::JsonAnswer> answer) {
            deliver(answer, className, block);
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
                [className, block = std::move(block)](
                    kit::Result<kit::JsonAnswer> answer) { deliver(answer, className, block); });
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
