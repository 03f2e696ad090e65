// The web engine module: WPE WebKit with the freedesktop backend, frames handed over as
// shared-memory buffers so that no GPU is needed (the web process then renders through
// Mesa's software path). Everything here runs on the main thread: WebKit's own sources sit
// on GLib's default main context, which the kit's run loop drives without ever waiting in
// it: the loop sleeps on the context's descriptors and timeout (prepareWait) and then runs
// what is ready (dispatch). No thread of ours is started.

#include "kit/ui/WebEngine.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <wayland-server.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kit::webengine {
namespace {

constexpr const char* kBackendLibrary = "libWPEBackend-fdo-1.0.so.1";

std::uint32_t nowMs()
{
    return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
}

// The engine's helper processes (web and network) that are children of this one and not
// yet reaped.
std::vector<pid_t> helperProcesses()
{
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir)
        return found;
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, so read after the last ")".
        auto open = line.find('(');
        auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            continue;
        std::string name = line.substr(open + 1, close - open - 1);
        std::string rest = line.substr(close + 2);
        auto space = rest.find(' ');
        if (space == std::string::npos)
            continue;
        std::string ppid = rest.substr(space + 1, rest.find(' ', space + 1) - space - 1);
        if (ppid == self && name.rfind("WPE", 0) == 0)
            found.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    closedir(dir);
    return found;
}

class WpeEngine;

class WpePage final : public Page {
public:
    WpePage(WpeEngine& engine, PageClient& client, int width, int height, double scale);
    ~WpePage() override;
    WpePage(const WpePage&) = delete;
    WpePage& operator=(const WpePage&) = delete;

    void load(const std::string& url) override { webkit_web_view_load_uri(m_view, url.c_str()); }
    void stop() override { webkit_web_view_stop_loading(m_view); }
    void resize(int width, int height) override;
    void pointer(PointerKind kind, double x, double y) override;
    void scroll(double x, double y, double dx, double dy) override;
    void key(std::uint32_t keySymbol) override;
    void character(std::uint32_t codePoint) override;

private:
    static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer);
    static gboolean decidePolicy(
        WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data);
    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean loadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data);
    static void webProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
    [[nodiscard]] wpe_view_backend* backend() const
    {
        return wpe_view_backend_exportable_fdo_get_view_backend(m_exportable);
    }

    WpeEngine& m_engine;
    PageClient& m_client;
    double m_scale;
    wpe_view_backend_exportable_fdo* m_exportable = nullptr;
    WebKitWebContext* m_context = nullptr;
    WebKitWebView* m_view = nullptr;
    std::vector<std::uint8_t> m_pixels;
    bool m_buttonDown = false;
};

class WpeEngine final : public Engine {
public:
    WpeEngine()
    {
        if (!wpe_loader_init(kBackendLibrary)) {
            m_why = std::string("the WPE backend ") + kBackendLibrary + " cannot be loaded";
            return;
        }
        if (!wpe_fdo_initialize_shm()) {
            m_why = "the WPE backend cannot share frames in memory";
            return;
        }
        m_ready = true;
    }

    std::unique_ptr<Page> createPage(PageClient& client, int width, int height, double scale) override
    {
        if (!m_ready)
            return nullptr;
        return std::make_unique<WpePage>(*this, client, width, height, scale);
    }
    [[nodiscard]] std::string why() const override { return m_why; }

    int prepareWait(std::vector<pollfd>& fds) override
    {
        // The main thread owns the default context for good: GLib wakes an owned context
        // when another thread (one of WebKit's) attaches a source to it, and an unowned
        // one only at its next iteration, which would then wait for something else.
        GMainContext* context = g_main_context_default();
        if (!g_main_context_is_owner(context) && !g_main_context_acquire(context)) {
            // Another thread runs the default context (nothing of ours does): its sources
            // can only be looked at from time to time then.
            return kForeignOwnerPollMilliseconds;
        }
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = -1;
        gint count = 0;
        while ((count = g_main_context_query(
                    context, priority, &timeout, m_polled.data(), static_cast<gint>(m_polled.size())))
            > static_cast<gint>(m_polled.size()))
            m_polled.resize(static_cast<std::size_t>(count));
        for (gint i = 0; i < count; ++i)
            fds.push_back({ m_polled[static_cast<std::size_t>(i)].fd,
                static_cast<short>(m_polled[static_cast<std::size_t>(i)].events), 0 });
        return timeout;
    }

    bool dispatch() override
    {
        // A bounded number of rounds: a page that keeps its sources ready must not starve
        // the kit's own work.
        bool ran = false;
        for (int round = 0; round < 64 && g_main_context_iteration(nullptr, FALSE); ++round)
            ran = true;
        return ran;
    }

    [[nodiscard]] bool busy() const override { return m_pages > 0 || !helperProcesses().empty(); }

    void shutDown() override
    {
        if (m_pages > 0)
            return;
        // Most helpers end by themselves once their pages are gone; the rest are told to.
        for (int round = 0; round < 50 && !helperProcesses().empty(); ++round) {
            dispatch();
            g_usleep(10000);
        }
        auto left = helperProcesses();
        for (pid_t pid : left)
            kill(pid, SIGTERM);
        for (pid_t pid : left) {
            for (int round = 0; round < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++round)
                g_usleep(10000);
        }
    }

    void pageCreated()
    {
        ++m_pages;
        if (m_graceTimer != 0)
            g_source_remove(m_graceTimer);
        m_graceTimer = 0;
    }
    void pageDestroyed()
    {
        if (--m_pages > 0 || m_graceTimer != 0)
            return;
        // A helper whose page went while it was still starting may be kept by the engine
        // for reuse; with no page left it has no work, so it is ended after a grace time.
        m_graceTimer = g_timeout_add_seconds(
            kGraceSeconds,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<WpeEngine*>(data);
                self->m_graceTimer = 0;
                if (self->m_pages == 0) {
                    for (pid_t pid : helperProcesses())
                        kill(pid, SIGTERM);
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    static constexpr guint kGraceSeconds = 3;
    static constexpr int kForeignOwnerPollMilliseconds = 50;
    bool m_ready = false;
    std::string m_why;
    int m_pages = 0;
    guint m_graceTimer = 0;
    // What the context waits on, kept between waits.
    std::vector<GPollFD> m_polled = std::vector<GPollFD>(16);
};

WpePage::WpePage(WpeEngine& engine, PageClient& client, int width, int height, double scale)
    : m_engine(engine)
    , m_client(client)
    , m_scale(scale > 0 ? scale : 1)
{
    static const wpe_view_backend_exportable_fdo_client exportClient = {
        nullptr,
        nullptr,
        &WpePage::exportShmBuffer,
        nullptr,
        nullptr,
    };
    m_exportable = wpe_view_backend_exportable_fdo_create(&exportClient, this,
        static_cast<std::uint32_t>(std::max(width, 1)), static_cast<std::uint32_t>(std::max(height, 1)));
    // The exportable backend outlives nothing: it goes when WebKit lets go of the view backend.
    auto* viewBackend = webkit_web_view_backend_new(
        backend(),
        [](gpointer data) {
            wpe_view_backend_exportable_fdo_destroy(static_cast<wpe_view_backend_exportable_fdo*>(data));
        },
        m_exportable);
    // A context of its own per page, so that the page's web and network processes end with
    // it; ephemeral, so that no cookies or caches are left on disk.
    m_context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    m_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, "web-context", m_context, nullptr));
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&WpePage::decidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&WpePage::loadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&WpePage::loadFailed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&WpePage::webProcessTerminated), this);
    wpe_view_backend_dispatch_set_device_scale_factor(backend(), static_cast<float>(m_scale));
    wpe_view_backend_add_activity_state(backend(),
        wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
    m_engine.pageCreated();
}

WpePage::~WpePage()
{
    g_signal_handlers_disconnect_by_data(m_view, this);
    webkit_web_view_stop_loading(m_view);
    webkit_web_view_terminate_web_process(m_view);
    g_object_unref(m_view);
    g_object_unref(m_context);
    m_engine.pageDestroyed();
}

void WpePage::resize(int width, int height)
{
    wpe_view_backend_dispatch_set_size(
        backend(), static_cast<std::uint32_t>(std::max(width, 1)), static_cast<std::uint32_t>(std::max(height, 1)));
}

void WpePage::pointer(PointerKind kind, double x, double y)
{
    wpe_input_pointer_event event {};
    event.time = nowMs();
    event.x = static_cast<int>(x * m_scale);
    event.y = static_cast<int>(y * m_scale);
    if (kind == PointerKind::Motion) {
        event.type = wpe_input_pointer_event_type_motion;
        event.modifiers = m_buttonDown ? wpe_input_pointer_modifier_button1 : 0;
    } else {
        m_buttonDown = kind == PointerKind::Press;
        event.type = wpe_input_pointer_event_type_button;
        event.button = 1;
        event.state = m_buttonDown ? 1 : 0;
        event.modifiers = m_buttonDown ? wpe_input_pointer_modifier_button1 : 0;
    }
    wpe_view_backend_dispatch_pointer_event(backend(), &event);
}

void WpePage::scroll(double x, double y, double dx, double dy)
{
    wpe_input_axis_2d_event event {};
    event.base.type = static_cast<wpe_input_axis_event_type>(
        wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    event.base.time = nowMs();
    event.base.x = static_cast<int>(x * m_scale);
    event.base.y = static_cast<int>(y * m_scale);
    // The engine takes the way a touchpad reports: the distance the view moves over the
    // content, the opposite of the content's own movement.
    event.x_axis = -dx * m_scale;
    event.y_axis = -dy * m_scale;
    wpe_view_backend_dispatch_axis_event(backend(), &event.base);
}

void WpePage::key(std::uint32_t keySymbol)
{
    wpe_input_keyboard_event event {};
    event.time = nowMs();
    event.key_code = keySymbol;
    event.pressed = true;
    wpe_view_backend_dispatch_keyboard_event(backend(), &event);
    event.pressed = false;
    wpe_view_backend_dispatch_keyboard_event(backend(), &event);
}

void WpePage::character(std::uint32_t codePoint)
{
    key(wpe_unicode_to_key_code(codePoint));
}

void WpePage::exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer)
{
    auto* self = static_cast<WpePage*>(data);
    wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    Frame frame;
    bool usable = false;
    if (shm) {
        auto format = wl_shm_buffer_get_format(shm);
        usable = format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888;
        frame.width = wl_shm_buffer_get_width(shm);
        frame.height = wl_shm_buffer_get_height(shm);
        frame.stride = wl_shm_buffer_get_stride(shm);
        if (usable && frame.width > 0 && frame.height > 0) {
            // A copy, so that the buffer goes back to the web process at once.
            self->m_pixels.resize(static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height));
            wl_shm_buffer_begin_access(shm);
            std::memcpy(self->m_pixels.data(), wl_shm_buffer_get_data(shm), self->m_pixels.size());
            wl_shm_buffer_end_access(shm);
            if (format == WL_SHM_FORMAT_XRGB8888) {
                for (int y = 0; y < frame.height; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(
                        self->m_pixels.data() + static_cast<std::size_t>(y) * frame.stride);
                    for (int x = 0; x < frame.width; ++x)
                        row[x] |= 0xff000000u;
                }
            }
            frame.pixels = self->m_pixels.data();
        }
    }
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(self->m_exportable, buffer);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(self->m_exportable);
    if (frame.pixels)
        self->m_client.frameReady(frame);
}

gboolean WpePage::decidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<WpePage*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";
    int navigationType = static_cast<int>(webkit_navigation_action_get_navigation_type(action));
    bool redirect = webkit_navigation_action_is_redirect(action);
    bool allowed = self->m_client.decideNavigation(url, navigationType, redirect);
    if (!allowed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // One page, no windows: a link that asks for a new one opens here.
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(self->m_view, url.c_str());
        return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

void WpePage::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<WpePage*>(data);
    if (event == WEBKIT_LOAD_STARTED)
        self->m_client.loadStarted();
    else if (event == WEBKIT_LOAD_FINISHED)
        self->m_client.loadFinished();
}

gboolean WpePage::loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
{
    auto* self = static_cast<WpePage*>(data);
    // A navigation stopped by the app or refused by the decision is no failure.
    if (error
        && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
            || g_error_matches(
                error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)))
        return FALSE;
    self->m_client.loadFailed(uri ? uri : "", error ? error->message : "the page failed to load");
    // Handled: the view shows its own message, and the engine's error page (a load of its
    // own, which would ask the delegate again) stays away.
    return TRUE;
}

void WpePage::webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    auto* self = static_cast<WpePage*>(data);
    self->m_client.loadFailed("", "the web process ended");
}

}
}

extern "C" __attribute__((visibility("default"))) kit::webengine::Engine* kit_web_engine_create()
{
    return new kit::webengine::WpeEngine;
}
