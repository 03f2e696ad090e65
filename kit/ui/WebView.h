#pragma once
// A web page view, in place of the phone's web view, without page rendering: it loads a
// request after asking its delegate (with the request's absolute address) whether it
// should, records every load it started, and lets a page navigate on to another address
// the same way. It fetches nothing, so it never reports a page as finished.

#include "kit/ui/View.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

class WebView;

struct URLRequest {
    std::string url;

    // The address as absolute text: a scheme, a colon and the rest, in URL characters
    // only; none when the text is not an address at all.
    [[nodiscard]] std::optional<std::string> absoluteString() const;
};

enum class WebViewNavigationType { LinkClicked = 0, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView& webView, const URLRequest& request, WebViewNavigationType type)
    {
        (void)webView;
        (void)request;
        (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
    virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
};

class WebView : public View {
public:
    [[nodiscard]] static std::shared_ptr<WebView> create(Rect frame = {});

    [[nodiscard]] std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }
    [[nodiscard]] bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    // Loads the request as the app asks (navigation type Other); false when the address is
    // not valid or the delegate refused.
    bool loadRequest(const URLRequest& request);
    // The page navigates on (a link, a script): the delegate is asked the same way.
    bool navigate(const URLRequest& request, WebViewNavigationType type = WebViewNavigationType::LinkClicked);
    void stopLoading() { m_loading = false; }

    [[nodiscard]] const std::vector<std::string>& loadedURLs() const { return m_loaded; }
    [[nodiscard]] std::optional<URLRequest> request() const { return m_request; }
    [[nodiscard]] bool isLoading() const { return m_loading; }

protected:
    friend class View;
    explicit WebView(Rect frame);

private:
    std::weak_ptr<WebViewDelegate> m_delegate;
    bool m_scalesPageToFit = false;
    bool m_loading = false;
    std::optional<URLRequest> m_request;
    std::vector<std::string> m_loaded;
};

}
