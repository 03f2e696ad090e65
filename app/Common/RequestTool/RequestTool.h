#pragma once
// Sends one request to the community's API (a GET, a form POST or a multipart picture
// upload), waits for the JSON answer and hands the caller either the model of a class it
// names or the parsed JSON. It keeps no state: each call stands on its own.
//
// New code asks for a model by its type: RequestTool::get<UserInfoObject>(url, std::nullopt,
// [](kit::Result<std::shared_ptr<UserInfoObject>> answer) { ... }) gets either the model or
// an error, never a null model. Addresses come from Endpoints::url (Endpoints.h).

#include "kit/foundation/Error.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kit {
class Image;
class SerialQueue;
struct HttpRequest;
struct JsonAnswer;
}

namespace zun {

class BaseObject;

class RequestTool {
public:
    using Parameters = std::map<std::string, std::string>;

    // What a request delivers: the model when a class was named, else the parsed JSON.
    // Both are none after a failure, after an empty answer without a class name, and for
    // a class name that names no model class.
    struct Answer {
        std::shared_ptr<BaseObject> object;
        std::shared_ptr<const nlohmann::json> json;
    };
    // Runs exactly once, on the main thread.
    using Block = std::function<void(const Answer& result, const std::optional<kit::Error>& error)>;

    // With parameters (an empty map counts) a form POST, without them a GET. The address
    // is sent exactly as given: a caller escapes outside values with escapeQueryValue.
    static void getCurrentDataWithUrl(const std::string& url, const std::optional<Parameters>& parameters,
        const std::optional<std::string>& className, Block block);
    // A multipart POST: a field for each parameter, then the picture as the file part
    // "file" named "photo.jpeg" ("image/jpeg"), encoded at quality 0. A picture that is
    // missing or cannot be encoded sends nothing and completes with an error.
    static void uploadImageWithUrl(const std::string& url, const std::optional<Parameters>& parameters,
        const std::shared_ptr<const kit::Image>& image, const std::optional<std::string>& className, Block block);
    // The typed forms of the two calls above: the model class is T, and the block gets the
    // model of an answer (whatever its code) or an error, when the request failed or the
    // answer gave no model of class T. T is named at the call: get<LoginObject>(...).
    template<class T> using ModelBlock = std::function<void(kit::Result<std::shared_ptr<T>> answer)>;
    template<class T>
    static void get(const std::string& url, const std::optional<Parameters>& parameters, ModelBlock<T> block)
    {
        getCurrentDataWithUrl(url, parameters, modelClassName<T>(), typed<T>(std::move(block)));
    }
    template<class T>
    static void uploadImage(const std::string& url, const std::optional<Parameters>& parameters,
        const std::shared_ptr<const kit::Image>& image, ModelBlock<T> block)
    {
        uploadImageWithUrl(url, parameters, image, modelClassName<T>(), typed<T>(std::move(block)));
    }
    // What the typed forms hand over for one completion (apart for tests).
    template<class T>
    [[nodiscard]] static kit::Result<std::shared_ptr<T>> modelResult(
        const Answer& result, const std::optional<kit::Error>& error)
    {
        if (error)
            return std::unexpected(*error);
        auto model = std::dynamic_pointer_cast<T>(result.object);
        if (!model)
            return std::unexpected(noModelError(modelClassName<T>()));
        return model;
    }
    // The registry's name of a model class: the name its instances give.
    template<class T> [[nodiscard]] static std::string modelClassName() { return std::string(T().className()); }

    // The error of an answer that gave no model of the class asked for.
    static constexpr const char* kModelErrorDomain = "model";
    static constexpr int kNoModel = 1;
    [[nodiscard]] static kit::Error noModelError(const std::string& className);

    // Leaving a screen calls this; a request once sent is never cancelled, so its
    // completion still runs (and keeps what it captured alive until then).
    static void cancelCurrentRequest();

    // A value from outside (an answer, a push payload, a peer, typed text) escaped for a
    // query: letters, digits and "-._~" stay, so digit ids are unchanged.
    [[nodiscard]] static std::string escapeQueryValue(std::string_view value);

    // The parts of a request, apart for tests.
    [[nodiscard]] static kit::HttpRequest dataRequest(
        const std::string& url, const std::optional<Parameters>& parameters);
    [[nodiscard]] static kit::HttpRequest uploadRequest(
        const std::string& url, const std::optional<Parameters>& parameters, std::string jpeg);
    static void deliver(
        const kit::Result<kit::JsonAnswer>& answer, const std::optional<std::string>& className, const Block& block);
    // The thread on which answers become models, and how many answers wait there or are
    // being made (apart for tests).
    [[nodiscard]] static kit::SerialQueue& modelQueue();
    [[nodiscard]] static std::size_t answersBeingMade();

private:
    // What an answer delivers: its model or JSON, or its error. Safe on any thread.
    [[nodiscard]] static std::pair<Answer, std::optional<kit::Error>> made(
        const kit::Result<kit::JsonAnswer>& answer, const std::optional<std::string>& className);
    // Main thread: makes the answer's model off the main thread, then hands it to the block
    // back on the main thread, in the order the answers came.
    static void deliverFromWorker(
        kit::Result<kit::JsonAnswer> answer, std::optional<std::string> className, Block block);

    template<class T> static Block typed(ModelBlock<T> block)
    {
        return [block = std::move(block)](const Answer& result, const std::optional<kit::Error>& error) {
            if (block)
                block(modelResult<T>(result, error));
        };
    }
};

}
