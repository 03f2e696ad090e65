#include "kit/ui/WebView.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Touch.h"
#include "kit/ui/WebEngine.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

namespace kit {

namespace {

bool hasScheme(std::string_view url, std::string_view scheme)
{
    if (url.size() <= scheme.size() || url[scheme.size()] != ':')
        return false;
    return std::equal(scheme.begin(), scheme.end(), url.begin(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

struct EngineSlot {
    webengine::Engine* engine = nullptr;
    std::string why;
};

// Where the engine module lives: only where the environment says when it says so (which
// also shows how the view behaves without an engine), else where the build made it, or
// beside the program.
std::vector<std::string> moduleCandidates()
{
    std::vector<std::string> paths;
    if (const char* given = std::getenv("KIT_WEB_ENGINE_MODULE"); given && *given)
        return { given };
#ifdef KIT_WEB_ENGINE_MODULE
    paths.emplace_back(KIT_WEB_ENGINE_MODULE);
#endif
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        paths.push_back((program.parent_path() / "libkitwebengine.so").string());
    return paths;
}

// The one engine of the process, opened on the first page: until then neither the module
// nor WebKit is loaded. It stays for the life of the process (WebKit cannot be unloaded).
EngineSlot& engineSlot()
{
    static EngineSlot* slot = [] {
        auto* made = new EngineSlot;
        void* module = nullptr;
        std::string errors;
        for (const auto& path : moduleCandidates()) {
            if (!std::filesystem::exists(path))
                continue;
            module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module)
                break;
            const char* message = dlerror();
            errors += message ? message : path;
        }
        if (!module) {
            made->why = "the web engine module cannot be opened" + (errors.empty() ? "" : ": " + errors);
            return made;
        }
        using Create = webengine::Engine* (*)();
        auto create = reinterpret_cast<Create>(dlsym(module, "kit_web_engine_create"));
        made->engine = create ? create() : nullptr;
        if (!made->engine) {
            made->why = "the web engine module has no engine";
            return made;
        }
        made->why = made->engine->why();
        if (!made->why.empty())
            return made;
        auto* engine = made->engine;
        // The engine stays a source of the loop after its last page (its helper processes
        // still end, and WebKit keeps timers); it costs nothing while idle, as the loop
        // sleeps on its descriptors rather than asking it at intervals.
        RunLoop::main().addSource({
            [engine](std::vector<pollfd>& fds) {
                int milliseconds = engine->prepareWait(fds);
                return milliseconds < 0 ? std::numeric_limits<double>::infinity() : milliseconds / 1000.0;
            },
            [engine] { return engine->dispatch(); },
        });
        // The helper processes end shortly after their pages; a program that ends right
        // after its last page waits a moment for them, so that none outlives it unreaped.
        std::atexit([] { engineSlot().engine->shutDown(); });
        return made;
    }();
    return *slot;
}

}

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

bool URLRequest::isWebAddress() const
{
    return hasScheme(url, "http") || hasScheme(url, "https");
}

// What the engine reports for one view, handed on to it.
class WebView::Client final : public webengine::PageClient {
public:
    explicit Client(WebView& view)
        : m_view(view)
    {
    }

    bool decideNavigation(const std::string& url, int navigationType, bool isRedirect) override
    {
        if (m_view.m_ownLoadPending && !isRedirect) {
            // The engine's echo of the load the view itself started after asking.
            m_view.m_ownLoadPending = false;
            return URLRequest { url }.isWebAddress();
        }
        m_view.m_ownLoadPending = false;
        auto type = navigationType >= 0 && navigationType <= static_cast<int>(WebViewNavigationType::Other)
            ? static_cast<WebViewNavigationType>(navigationType)
            : WebViewNavigationType::Other;
        return m_view.decide(url, type);
    }
    void loadStarted() override { m_view.pageStarted(); }
    void loadFinished() override { m_view.pageFinished(); }
    void loadFailed(const std::string&, const std::string& message) override { m_view.pageFailed(message); }
    void frameReady(const webengine::Frame& frame) override
    {
        double scale = static_cast<double>(frame.width) / std::max(m_view.bounds().width(), 1.0);
        auto image = Image::createPixels(frame.width, frame.height, scale > 0 ? scale : 1);
        auto* target = image->mutablePixels();
        int rowBytes = std::min(image->bytesPerRow(), frame.stride);
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(target + static_cast<std::size_t>(y) * image->bytesPerRow(),
                frame.pixels + static_cast<std::size_t>(y) * frame.stride, static_cast<std::size_t>(rowBytes));
        m_view.m_frame = std::move(image);
        m_view.setNeedsDisplay();
    }

private:
    WebView& m_view;
};

std::shared_ptr<WebView> WebView::create(Rect frame)
{
    return View::make<WebView>(frame);
}

WebView::WebView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
}

WebView::~WebView()
{
    // The page goes first: it still reports to the client while it ends.
    m_page.reset();
    m_client.reset();
}

bool WebView::engineBusy()
{
    auto* engine = engineSlot().engine;
    return engine && engine->busy();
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
    if (!decide(*address, type))
        return false;
    return startLoad(*address);
}

bool WebView::decide(const std::string& url, WebViewNavigationType type)
{
    URLRequest absolute { URLRequest { url }.absoluteString().value_or(url) };
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, absolute, type))
        return false;
    // The delegate sees every address, the app's own schemes too, but only the web's load.
    if (!absolute.isWebAddress())
        return false;
    m_request = absolute;
    m_loaded.push_back(absolute.url);
    return true;
}

bool WebView::startLoad(const std::string& address)
{
    if (!m_page) {
        auto& slot = engineSlot();
        if (slot.engine && slot.why.empty()) {
            m_client = std::make_unique<Client>(*this);
            auto size = bounds().size;
            m_page = slot.engine->createPage(*m_client, static_cast<int>(std::lround(size.width)),
                static_cast<int>(std::lround(size.height)), deviceScale());
        }
        if (!m_page) {
            // Nothing can show the page: say so at once, as a failed load.
            auto why = slot.why.empty() ? std::string("the web engine cannot run here") : slot.why;
            pageStarted();
            pageFailed(why);
            return true;
        }
    }
    m_failure.clear();
    m_ownLoadPending = true;
    m_loading = true;
    m_page->load(address);
    return true;
}

void WebView::stopLoading()
{
    if (m_page)
        m_page->stop();
    m_loading = false;
}

void WebView::pageStarted()
{
    auto keep = self<WebView>();
    m_loading = true;
    m_failure.clear();
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
}

void WebView::pageFinished()
{
    auto keep = self<WebView>();
    m_loading = false;
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::pageFailed(const std::string& message)
{
    auto keep = self<WebView>();
    m_loading = false;
    m_failure = message.empty() ? std::string("the page cannot be shown") : message;
    // The address may carry what the app put into it; only the reason goes to the log.
    kit::log("web view: load failed: ", m_failure);
    setNeedsDisplay();
    if (auto d = delegate())
        d->webViewDidFailLoad(*this, m_failure);
}

void WebView::resizePage()
{
    if (!m_page)
        return;
    auto size = bounds().size;
    m_page->resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

void WebView::setFrame(Rect frame)
{
    View::setFrame(frame);
    resizePage();
}

void WebView::setBounds(Rect bounds)
{
    View::setBounds(bounds);
    resizePage();
}

void WebView::drawRect(GraphicsContext& context, Rect rect)
{
    (void)rect;
    auto area = bounds();
    if (m_frame && m_failure.empty()) {
        context.drawImageAtPoint(*m_frame, area.origin);
        return;
    }
    if (!m_failure.empty()) {
        context.drawText("无法打开网页", { area.x() + 20, area.y() + area.height() / 3, area.width() - 40, 30 },
            Font::systemFont(16), Color::white(0.4), TextAlignment::Center);
    }
}

void WebView::touchesBegan(const TouchSet& touches, const Event* event)
{
    if (!m_page || touches.empty()) {
        View::touchesBegan(touches, event);
        return;
    }
    m_touchStart = m_touchLast = touches.front()->locationInView(this);
    m_dragging = false;
    m_page->pointer(webengine::PointerKind::Motion, m_touchStart.x, m_touchStart.y);
}

void WebView::touchesMoved(const TouchSet& touches, const Event* event)
{
    if (!m_page || touches.empty()) {
        View::touchesMoved(touches, event);
        return;
    }
    Point at = touches.front()->locationInView(this);
    if (!m_dragging && std::hypot(at.x - m_touchStart.x, at.y - m_touchStart.y) >= kDragThreshold)
        m_dragging = true;
    if (m_dragging) {
        m_page->scroll(at.x, at.y, at.x - m_touchLast.x, at.y - m_touchLast.y);
        m_touchLast = at;
    }
}

void WebView::touchesEnded(const TouchSet& touches, const Event* event)
{
    if (!m_page || touches.empty()) {
        View::touchesEnded(touches, event);
        return;
    }
    Point at = touches.front()->locationInView(this);
    if (!m_dragging) {
        // A tap is a click where the finger went down.
        becomeFirstResponder();
        m_page->pointer(webengine::PointerKind::Press, m_touchStart.x, m_touchStart.y);
        m_page->pointer(webengine::PointerKind::Release, m_touchStart.x, m_touchStart.y);
    } else {
        m_page->scroll(at.x, at.y, at.x - m_touchLast.x, at.y - m_touchLast.y);
    }
    m_dragging = false;
}

void WebView::touchesCancelled(const TouchSet& touches, const Event* event)
{
    m_dragging = false;
    if (!m_page)
        View::touchesCancelled(touches, event);
}

bool WebView::wheelScrolled(Point point, double dx, double dy)
{
    if (!m_page)
        return false;
    // The window's amounts move the view over the content; the page takes the content's move.
    m_page->scroll(point.x, point.y, -dx, -dy);
    return true;
}

void WebView::insertText(const std::string& text)
{
    if (!m_page)
        return;
    // UTF-8 to code points, one key each.
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3 : lead >> 3 == 0x1e ? 4 : 1;
        std::uint32_t code = length == 1 ? lead : lead & (0xff >> (length + 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        m_page->character(code);
        i += static_cast<std::size_t>(length);
    }
}

void WebView::deleteBackward()
{
    if (m_page)
        m_page->key(0xff08); // BackSpace
}

void WebView::insertReturn()
{
    if (m_page)
        m_page->key(0xff0d); // Return
}

}
