#pragma once
// A web page view, in place of the phone's web view. It shows the page through the web
// engine (WPE WebKit, opened on the first page a view loads): the engine's frames are drawn
// in the view, taps, drags, the wheel and typing go to the page, and the delegate is asked
// before every navigation — the app's own loads, links, forms, scripts and redirects — with
// the address as absolute text. Only http and https addresses load; the delegate still
// sees the others, as a page's way to call the app. Where the engine cannot run, a load
// reports its failure to the delegate and the view shows a plain message.

#include "kit/ui/View.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

class WebView;
class Image;

namespace webengine {
class Page;
}

struct URLRequest {
    std::string url;

    // The address as absolute text: a scheme, a colon and the rest, in URL characters
    // only; none when the text is not an address at all.
    [[nodiscard]] std::optional<std::string> absoluteString() const;
    // Whether the address is one the view loads: http or https.
    [[nodiscard]] bool isWebAddress() const;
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
    virtual void webViewDidFailLoad(WebView& webView, const std::string& message)
    {
        (void)webView;
        (void)message;
    }
};

class WebView : public View {
public:
    [[nodiscard]] static std::shared_ptr<WebView> create(Rect frame = {});
    ~WebView() override;

    [[nodiscard]] std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }
    [[nodiscard]] bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    // Loads the request as the app asks (navigation type Other); false when the address is
    // not valid, the delegate refused or the address is not http or https.
    bool loadRequest(const URLRequest& request);
    // Navigates on as the page would (a link, a script): the delegate is asked the same way.
    bool navigate(const URLRequest& request, WebViewNavigationType type = WebViewNavigationType::LinkClicked);
    void stopLoading();

    // Every address the view started to load, in order, the page's own navigations too.
    [[nodiscard]] const std::vector<std::string>& loadedURLs() const { return m_loaded; }
    [[nodiscard]] std::optional<URLRequest> request() const { return m_request; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    // Why the last load failed, empty when it did not.
    [[nodiscard]] const std::string& failure() const { return m_failure; }
    // The engine's last frame, none before the first.
    [[nodiscard]] const std::shared_ptr<Image>& pageImage() const { return m_frame; }

    // Whether a web engine has been opened in this process and still has pages or helper
    // processes alive (tests wait for it to settle after the last view is gone).
    [[nodiscard]] static bool engineBusy();

    void setFrame(Rect frame) override;
    void setBounds(Rect bounds) override;
    void drawRect(GraphicsContext& context, Rect rect) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;
    bool wheelScrolled(Point point, double dx, double dy) override;
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertReturn() override;

    // A finger that moves this far scrolls the page instead of tapping it.
    static constexpr double kDragThreshold = 10;

protected:
    friend class View;
    explicit WebView(Rect frame);

private:
    class Client;
    friend class Client;

    bool startLoad(const std::string& address);
    bool decide(const std::string& url, WebViewNavigationType type);
    void pageStarted();
    void pageFinished();
    void pageFailed(const std::string& message);
    void resizePage();

    std::weak_ptr<WebViewDelegate> m_delegate;
    bool m_scalesPageToFit = false;
    bool m_loading = false;
    std::optional<URLRequest> m_request;
    std::vector<std::string> m_loaded;
    std::string m_failure;

    std::unique_ptr<Client> m_client;
    std::unique_ptr<webengine::Page> m_page;
    std::shared_ptr<Image> m_frame;
    // The engine asks about the app's own load too; the view asked the delegate already.
    bool m_ownLoadPending = false;
    Point m_touchStart;
    Point m_touchLast;
    bool m_dragging = false;
};

}
