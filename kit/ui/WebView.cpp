#include "kit/ui/WebView.h"

#include <cctype>
#include <string_view>

namespace kit {

std::optional<std::string> URLRequest::absoluteString() const
{
    // A scheme: a letter, then letters, digits, "+", "-" or "."; then a colon and more.
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    std::size_t i = 1;
    while (i < url.size()
        && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    if (i >= url.size() || url[i] != ':' || i + 1 >= url.size())
        return std::nullopt;
    // As the phone's URL parser: only the characters a URL may hold, and every "%"
    // followed by two hexadecimal digits; anything else (spaces, unescaped Chinese) makes
    // no URL at all.
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t k = 0; k < url.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(url[k]);
        if (c == '%') {
            if (k + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[k + 1]))
                || !std::isxdigit(static_cast<unsigned char>(url[k + 2])))
                return std::nullopt;
            continue;
        }
        if (c >= 0x80 || !(std::isalnum(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos))
            return std::nullopt;
    }
    return url;
}

std::shared_ptr<WebView> WebView::create(Rect frame)
{
    return View::make<WebView>(frame);
}

WebView::WebView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
}

bool WebView::loadRequest(const URLRequest& request)
{
    return navigate(request, WebViewNavigationType::Other);
}

bool WebView::navigate(const URLRequest& request, WebViewNavigationType type)
{
    auto address = request.absoluteString();
    if (!address)
        return false;
    auto keep = self<WebView>();
    URLRequest absolute { *address };
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, absolute, type))
        return false;
    m_request = absolute;
    m_loaded.push_back(*address);
    m_loading = true;
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
    return true;
}

}
