#pragma once
// What a screen asks of the server and of the session: requests that show the error text
// of a failed answer, the typed request, the picture upload, following a user, the login
// gate and the presenters of the login and record screens. A screen holds one; every
// request keeps the screen alive until its completion has run, as the screens expect.

#include "Common/RequestTool/RequestTool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kit {
class Image;
class ViewController;
}

namespace zun {

class ScreenRequests {
public:
    using Block = RequestTool::Block;

    // afterEachAnswer runs after every block of send and request that went through (the
    // base screen ends the pull-to-refresh of its standard table there).
    ScreenRequests(std::weak_ptr<kit::ViewController> screen, std::function<void()> afterEachAnswer)
        : m_screen(std::move(screen))
        , m_afterEachAnswer(std::move(afterEachAnswer))
    {
    }

    // Sends the request through RequestTool (a GET without parameters, a form POST with
    // them) and shows the error text of an answer whose code is not 1, then runs the
    // block, then afterEachAnswer. Without a class name an answer that is no map shows
    // "数据异常" and goes no further: neither the block nor afterEachAnswer runs, so a
    // running pull-to-refresh keeps spinning, as the screens that send such requests expect.
    void send(const std::string& url, const std::optional<RequestTool::Parameters>& parameters,
        const std::optional<std::string>& className, Block block);
    // The typed request with the same error text (a failed request reads as code 0,
    // "网络错误"); the block gets the model or the error.
    template<class T>
    void request(const std::string& url, const std::optional<RequestTool::Parameters>& parameters,
        RequestTool::ModelBlock<T> block)
    {
        send(url, parameters, RequestTool::modelClassName<T>(),
            [block = std::move(block)](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
                if (block)
                    block(RequestTool::modelResult<T>(result, error));
            });
    }
    // The multipart picture upload; the block gets the answer unchanged.
    void upload(const std::string& url, const std::optional<RequestTool::Parameters>& parameters,
        const std::shared_ptr<const kit::Image>& image, const std::optional<std::string>& className, Block block);

    // Follows (1) or unfollows (0) the user; the block runs only after a successful answer.
    // Signed out it presents the login screen instead; one's own id gets a tip.
    void followUid(const std::string& uid, std::int32_t actionType, std::function<void()> block);
    // Runs the block at once while signed in; otherwise presents the login screen and
    // drops the block.
    void checkWhetherLoginWithBlock(const std::function<void()>& block);
    // The login flow, presented from the screen's navigation controller (or the screen).
    void presentLoginVC();
    // The record screen over a blurred picture of the screen.
    void presentRecordScreenVC();

    // The answer code of a JSON answer: a number, or a text that starts with one; 0 for
    // anything else.
    [[nodiscard]] static std::int64_t answerCode(const nlohmann::json& answer);

private:
    std::weak_ptr<kit::ViewController> m_screen;
    std::function<void()> m_afterEachAnswer;
};

}
