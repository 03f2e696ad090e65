/*
 * Checks an HTTP image response's status and content type, then decodes the body into an image.
 * decode always caps the size with the bound read from CustomTools::cachedImageBound() when the
 * serializer is constructed. shared() returns one const instance, created on first use.
 */
#include "Common/RemoteImageResponseSerializer.h"

#include "Common/CustomTools.h"
#include "kit/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <span>

namespace zun {

std::shared_ptr<const RemoteImageResponseSerializer> RemoteImageResponseSerializer::shared()
{
    static const auto serializer = std::make_shared<const RemoteImageResponseSerializer>();
    return serializer;
}

RemoteImageResponseSerializer::RemoteImageResponseSerializer()
    : m_contentTypes { "image/tiff", "image/jpeg", "image/gif", "image/png", "image/ico", "image/x-icon", "image/bmp",
        "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap" }
    , m_bound(CustomTools::cachedImageBound())
{
}

bool RemoteImageResponseSerializer::acceptsContentType(std::string_view contentType) const
{
    // Parameters after ';' are dropped, blanks trimmed and letters lowercased, so " Image/PNG ;
    // charset=x" matches "image/png".
    std::string type(contentType.substr(0, contentType.find(';')));
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    type.erase(type.begin(), std::find_if_not(type.begin(), type.end(), blank));
    // The reverse search finds the last non-blank character, and base() turns it into the forward
    // position just past it.
    type.erase(std::find_if_not(type.rbegin(), type.rend(), blank).base(), type.end());
    std::ranges::transform(type, type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::find(m_contentTypes, type) != m_contentTypes.end();
}

kit::Result<void> RemoteImageResponseSerializer::validate(const kit::HttpResponse& response) const
{
    // Only statuses 200 through 299 pass; a 304 fails here too.
    if (response.status < 200 || response.status > 299)
        return kit::fail("http", kit::kHttpBadStatus,
            "Request failed: unacceptable status (" + std::to_string(response.status) + ")");
    if (!acceptsContentType(response.contentType))
        return kit::fail(
            "http", kit::kHttpBadContentType, "Request failed: unacceptable content-type: " + response.contentType);
    return {};
}

kit::Result<std::shared_ptr<kit::Image>> RemoteImageResponseSerializer::decode(
    const std::string& body, double scale) const
{
    // An empty DecodeSize leaves only the bound to limit the decode.
    return decode(body, scale, kit::DecodeSize {});
}

kit::Result<std::shared_ptr<kit::Image>> RemoteImageResponseSerializer::decode(
    const std::string& body, double scale, const kit::DecodeSize& size) const
{
    // The caller's other size fields are kept, but maxPixels and maxSide are always taken from the
    // bound, even when the caller's are smaller.
    kit::DecodeSize bounded = size;
    bounded.maxPixels = m_bound.maxPixels;
    bounded.maxSide = m_bound.maxSide;
    // The span views the body's bytes in place, so no second buffer is made.
    return kit::Image::fromData(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), scale, bounded);
}

}
