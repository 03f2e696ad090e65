#pragma once
// The seam between the web view and the web engine. The engine (WPE WebKit) lives in a
// module of its own that the web view opens on first use, so that neither the program's
// start nor a program without a web view pays for loading it. Only standard and POSIX types
// cross the seam; the module and the kit are built by one compiler and share its library.

#include <cstdint>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace kit::webengine {

// One rendered frame: premultiplied 32-bit pixels as Cairo's ARGB32 (native-endian
// 0xAARRGGBB), rows top-down. The pixels are valid only during the call that hands them.
struct Frame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* pixels = nullptr;
};

// What a page reports to its owner, always on the main thread from within Engine::dispatch.
class PageClient {
public:
    virtual ~PageClient() = default;
    // Every navigation of the page's main frame and its frames (the first load, links,
    // forms, scripts, redirects): true lets it go on. navigationType counts as
    // WebViewNavigationType does.
    virtual bool decideNavigation(const std::string& url, int navigationType, bool isRedirect) = 0;
    virtual void loadStarted() = 0;
    virtual void loadFinished() = 0;
    virtual void loadFailed(const std::string& url, const std::string& message) = 0;
    virtual void frameReady(const Frame& frame) = 0;
};

enum class PointerKind { Motion, Press, Release };

class Page {
public:
    virtual ~Page() = default;
    virtual void load(const std::string& url) = 0;
    virtual void stop() = 0;
    // Size in points; frames come at points times the scale.
    virtual void resize(int width, int height) = 0;
    // Input in the page's points.
    virtual void pointer(PointerKind kind, double x, double y) = 0;
    // Scrolls the content under the point by the amounts in points (positive: the content
    // moves right and down, as a finger dragging it).
    virtual void scroll(double x, double y, double dx, double dy) = 0;
    // A key as an XKB key symbol, pressed and released.
    virtual void key(std::uint32_t keySymbol) = 0;
    // A key for the Unicode code point.
    virtual void character(std::uint32_t codePoint) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Empty when the engine cannot run here; why() then says so.
    [[nodiscard]] virtual std::unique_ptr<Page> createPage(PageClient& client, int width, int height, double scale) = 0;
    [[nodiscard]] virtual std::string why() const = 0;
    // Before the program's loop sleeps: adds the descriptors that the engine's event
    // sources wait on (with the poll events wanted) and returns how long the loop may sleep
    // at most, in milliseconds: 0 when work is ready now, -1 when only a descriptor can
    // bring work.
    virtual int prepareWait(std::vector<pollfd>& fds) = 0;
    // Runs what is ready, without waiting; true when anything ran.
    virtual bool dispatch() = 0;
    // Whether a page or the processes behind one are still alive.
    [[nodiscard]] virtual bool busy() const = 0;
    // At the end of the program, with no page left: waits a moment for the helper processes
    // to end and ends the ones that do not, so that none outlives the program.
    virtual void shutDown() = 0;
};

}

// The module's one entry point; the engine lives until the process ends.
extern "C" kit::webengine::Engine* kit_web_engine_create();
