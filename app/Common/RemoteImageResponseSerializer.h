#pragma once
// The answer decoder of remote pictures: it accepts an answer with a status of 200 to 299
// and one of the picture content types, and decodes its body into a picture at a scale. The
// body's header is measured before anything is decoded; the picture comes out no larger than
// the picture cache keeps (the screen's pixels), or than the view it is for needs.

#include "kit/foundation/Error.h"
#include "kit/graphics/Image.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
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
    // The picture in the body, within the bound; may run on any thread.
    [[nodiscard]] kit::Result<std::shared_ptr<kit::Image>> decode(const std::string& body, double scale) const;
    // The same, no larger than needed to cover the view's pixels given in the size.
    [[nodiscard]] kit::Result<std::shared_ptr<kit::Image>> decode(
        const std::string& body, double scale, const kit::DecodeSize& size) const;
    // The bound of every picture decoded here.
    [[nodiscard]] const kit::DecodeSize& bound() const { return m_bound; }

private:
    std::vector<std::string> m_contentTypes;
    // Read from the screen where the decoder is made, so that decoding on another thread
    // reads nothing shared.
    kit::DecodeSize m_bound;
};

}
