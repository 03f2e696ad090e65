#pragma once
// The answer decoder of remote pictures: it accepts an answer with a status of 200 to 299
// and one of the picture content types, and decodes its body into a picture at a scale, no
// larger than the screen can show it.

#include "kit/foundation/Error.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class Image;
struct HttpResponse;
}

namespace zun {

class RemoteImageResponseSerializer {
public:
    // The decoder every image view uses unless it is given its own.
    [[nodiscard]] static std::shared_ptr<const RemoteImageResponseSerializer> shared();

    RemoteImageResponseSerializer();

    [[nodiscard]] const std::vector<std::string>& acceptableContentTypes() const { return m_contentTypes; }
    // Whether the content type (parameters such as "; charset" aside) is one of them.
    [[nodiscard]] bool acceptsContentType(std::string_view contentType) const;
    // Checks the status and content type; an error of the "http" domain when one is wrong.
    [[nodiscard]] kit::Result<void> validate(const kit::HttpResponse& response) const;
    // The picture in the body; may run on any thread.
    [[nodiscard]] kit::Result<std::shared_ptr<kit::Image>> decode(const std::string& body, double scale) const;

private:
    std::vector<std::string> m_contentTypes;
    // Read from the screen where the decoder is made, so that decoding on another thread
    // reads nothing shared.
    int m_cover = 0;
};

}
