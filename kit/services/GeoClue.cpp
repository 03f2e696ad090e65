/*
 * Runs GeoClue2 clients whose D-Bus steps all happen on one shared background thread with its own
 * GLib context. startGeoClue posts a Client there. The client connects to the bus, asks the
 * manager for a client object, subscribes to its LocationUpdated signal, sets DesktopId, accuracy
 * level and distance threshold in that order, and then calls Start. Each fix is read with GetAll
 * on the new location object and passed to the report. Every pending callback holds a shared
 * reference to the client, so it lives until its calls finish. stop(), fail() and the deadline all
 * lead to release(), which runs its teardown only once.
 */
#include "kit/services/GeoClue.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/services/GLibTask.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>

namespace kit {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// Letting go of a client must not hang on a service that stopped answering.
constexpr int kReleaseTimeoutMs = 2000;

// The thread on which every client does its D-Bus work. GDBus delivers replies and signals
// to the main context that was the thread's default when a call was made, so all calls
// start from this thread's context. It runs until the process ends.
class GeoClueThread {
public:
    static GeoClueThread& shared()
    {
        // Allocated with new and never deleted, so the thread and its context stay in place
        // through process exit.
        static GeoClueThread* thread = new GeoClueThread();
        return *thread;
    }

    // Queues the task on the thread; safe from any thread.
    void post(std::function<void()> task) { postToGLibContext(m_context, std::move(task)); }

    [[nodiscard]] GMainContext* context() const { return m_context; }

private:
    GeoClueThread()
        : m_context(g_main_context_new())
    {
        // The detached thread makes the context its thread default and then runs a loop that is
        // never quit.
        std::thread([context = m_context] {
            g_main_context_push_thread_default(context);
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop);
        }).detach();
    }

    GMainContext* m_context;
};

std::string describe(const GError* error)
{
    return error && error->message ? error->message : "unknown error";
}

class Client : public PositionUpdates, public std::enable_shared_from_this<Client> {
public:
    Client(GeoClueOptions options, const PositionRequest& request, PositionSource::Report report)
        : m_options(std::move(options))
        , m_request(request)
        , m_report(std::move(report))
        , m_cancellable(g_cancellable_new())
    {
    }

    ~Client() override { g_object_unref(m_cancellable); }

    void stop() override
    {
        // The exchange lets only the first stop post release. The posted task holds self, so the
        // client lives until release has run.
        if (m_stopped.exchange(true))
            return;
        auto self = shared_from_this();
        GeoClueThread::shared().post([self] { self->release(); });
    }

    // The steps below run on the GeoClue2 thread.

    void begin()
    {
        // A stop can arrive before begin runs on this thread.
        if (m_stopped)
            return;
        // The deadline is armed first, so it covers the whole setup up to the first fix.
        armDeadline();
        // Info.plist is read here rather than on the main thread, which starts the client.
        m_desktopId = m_options.desktopId;
        // The desktop id comes from the options, then from the bundle identifier, then "zun".
        if (m_desktopId.empty())
            m_desktopId = Bundle::main().infoString("CFBundleIdentifier");
        if (m_desktopId.empty())
            m_desktopId = "zun";
        std::string address = m_options.busAddress;
        if (address.empty()) {
            GError* error = nullptr;
            // Only the address is looked up here, synchronously; the connection itself is made
            // asynchronously below.
            gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
            if (!system) {
                fail("no system bus: " + describe(error));
                g_clear_error(&error);
                return;
            }
            address = system;
            g_free(system);
        }
        // A heap Ref passes to the callback, and connected takes it back into a unique_ptr, which
        // frees it when the callback returns.
        g_dbus_connection_new_for_address(address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, m_cancellable, &Client::connected, new Ref(shared_from_this()));
    }

private:
    using Ref = std::shared_ptr<Client>;
    using Step = std::function<void(GVariant* reply, const GError* error)>;

    struct Pending {
        Ref client;
        Step then;
    };

    static void connected(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Ref> self(static_cast<Ref*>(data));
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        (*self)->onConnected(connection, error);
        g_clear_error(&error);
    }

    void onConnected(GDBusConnection* connection, const GError* error)
    {
        // release already ran while the connection was being made, so a connection that still
        // arrived is closed and dropped at once.
        if (m_ended) {
            if (connection) {
                g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
                g_object_unref(connection);
            }
            return;
        }
        if (!connection) {
            fail("no bus: " + describe(error));
            return;
        }
        m_connection = connection;
        call(kManagerPath, kManagerInterface, "GetClient", nullptr, G_VARIANT_TYPE("(o)"), answerTimeoutMs(),
            [this](GVariant* reply, const GError* failure) {
                if (!reply)
                    return fail("no client: " + describe(failure));
                const gchar* path = nullptr;
                // "&o" borrows the path from the reply, so it is copied into m_clientPath before
                // the reply is freed.
                g_variant_get(reply, "(&o)", &path);
                m_clientPath = path;
                subscribe();
                configure();
            });
    }

    // Listens before starting, so that a fix sent right after the start is not missed. The
    // sender is the service's well-known name, so that no other peer can pass a position.
    void subscribe()
    {
        // The Ref handed to the subscription is freed by its destroy notify when release
        // unsubscribes, so the subscription keeps the client alive until then.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_connection, kService, kClientInterface, "LocationUpdated", m_clientPath.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) { (*static_cast<Ref*>(data))->onLocationUpdated(parameters); },
            new Ref(shared_from_this()), [](gpointer data) { delete static_cast<Ref*>(data); });
    }

    // The service needs to know who asks before it starts: its agent decides by that name.
    void configure()
    {
        // Each property is set only after the one before was accepted. Any refusal goes to fail,
        // and Start is then never called.
        setProperty("DesktopId", g_variant_new_string(m_desktopId.c_str()), [this] {
            setProperty("RequestedAccuracyLevel",
                g_variant_new_uint32(static_cast<std::uint32_t>(geoClueAccuracyLevel(m_request.desiredAccuracy))),
                [this] {
                    setProperty("DistanceThreshold",
                        g_variant_new_uint32(geoClueDistanceThreshold(m_request.distanceFilter)), [this] {
                            call(m_clientPath.c_str(), kClientInterface, "Start", nullptr, nullptr, answerTimeoutMs(),
                                [this](GVariant* reply, const GError* failure) {
                                    if (!reply)
                                        return fail("not started: " + describe(failure));
                                    // release reads m_started to decide whether the client object
                                    // must be stopped before it is deleted.
                                    m_started = true;
                                });
                        });
                });
        });
    }

    void setProperty(const char* name, GVariant* value, std::function<void()> next)
    {
        call(m_clientPath.c_str(), kPropertiesInterface, "Set", g_variant_new("(ssv)", kClientInterface, name, value),
            nullptr, answerTimeoutMs(), [this, name, next = std::move(next)](GVariant* reply, const GError* failure) {
                if (!reply)
                    return fail(std::string("refused ") + name + ": " + describe(failure));
                next();
            });
    }

    void onLocationUpdated(GVariant* parameters)
    {
        // The type is checked so that g_variant_get only sees the expected pair of old and new
        // location paths; only the new path is taken.
        if (m_ended || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)")))
            return;
        const gchar* path = nullptr;
        g_variant_get(parameters, "(&o&o)", nullptr, &path);
        call(path, kPropertiesInterface, "GetAll", g_variant_new("(s)", kLocationInterface), G_VARIANT_TYPE("(a{sv})"),
            answerTimeoutMs(), [this](GVariant* reply, const GError* failure) {
                if (!reply) {
                    kit::log("location: GeoClue2 did not give its position: ", describe(failure));
                    return;
                }
                // Child 0 is the a{sv} dictionary, a new reference that is unreferenced below.
                GVariant* properties = g_variant_get_child_value(reply, 0);
                Coordinate fix;
                // A missing, non-finite or negative accuracy becomes -1. A fix with no latitude or
                // longitude, or outside ±90 and ±180 (for example latitude 91), is skipped without
                // failing, and the deadline keeps running until a valid fix arrives.
                const bool complete = g_variant_lookup(properties, "Latitude", "d", &fix.latitude)
                    && g_variant_lookup(properties, "Longitude", "d", &fix.longitude);
                if (!g_variant_lookup(properties, "Accuracy", "d", &fix.accuracy) || !std::isfinite(fix.accuracy)
                    || fix.accuracy < 0)
                    fix.accuracy = -1;
                g_variant_unref(properties);
                if (!complete || !std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)
                    || std::fabs(fix.latitude) > 90 || std::fabs(fix.longitude) > 180) {
                    kit::log("location: GeoClue2 sent a position out of range; waiting for the next");
                    return;
                }
                deliver(fix);
            });
    }

    void deliver(const Coordinate& fix)
    {
        if (m_ended || m_stopped)
            return;
        // After the first fix the deadline is dropped and fail no longer reports.
        m_hadFix = true;
        dropDeadline();
        m_report(fix);
    }

    // Before a fix this is the answer; after one, updates just end.
    void fail(const std::string& reason)
    {
        if (m_ended)
            return;
        // The decision is taken first and the report comes after release, so the report hears the
        // failure from a client that is already torn down. A client that was already asked to stop
        // reports nothing.
        const bool report = !m_hadFix && !m_stopped;
        release();
        if (report)
            m_report(std::unexpected(Error { "geoclue", 1, reason }));
    }

    void armDeadline()
    {
        // A negative answerSeconds counts as zero. 2.5 seconds becomes 2500 ms.
        const double seconds = std::max(0.0, m_options.answerSeconds);
        m_deadline = g_timeout_source_new(static_cast<guint>(std::lround(seconds * 1000)));
        g_source_set_callback(
            m_deadline,
            [](gpointer data) -> gboolean {
                Client& client = **static_cast<Ref*>(data);
                // m_deadline is cleared before fail, so dropDeadline inside release does not
                // destroy the source that is being dispatched. The unref balances the reference
                // that m_deadline held.
                g_source_unref(std::exchange(client.m_deadline, nullptr));
                client.fail("no position in time");
                return G_SOURCE_REMOVE;
            },
            new Ref(shared_from_this()), [](gpointer data) { delete static_cast<Ref*>(data); });
        g_source_attach(m_deadline, GeoClueThread::shared().context());
    }

    void dropDeadline()
    {
        if (!m_deadline)
            return;
        // Destroying the source detaches it from the context, and its destroy notify frees the Ref
        // it held.
        g_source_destroy(m_deadline);
        g_source_unref(std::exchange(m_deadline, nullptr));
    }

    // Lets go of everything: the deadline, the subscription, calls in flight, then the client
    // object and the connection. The client is stopped and deleted before the connection
    // closes, each step with a time limit, so that a service that hangs costs nothing.
    void release()
    {
        if (m_ended)
            return;
        m_ended = true;
        dropDeadline();
        // Cancelling makes the calls in flight finish with an error. Their guarded steps then see
        // m_ended and do nothing.
        g_cancellable_cancel(m_cancellable);
        // With no connection yet, cancelling is enough, and a connection that still arrives is
        // closed in onConnected.
        if (!m_connection)
            return;
        if (m_subscription)
            g_dbus_connection_signal_unsubscribe(m_connection, std::exchange(m_subscription, 0));
        if (m_clientPath.empty())
            return closeConnection();
        auto next = [this] {
            call(
                kManagerPath, kManagerInterface, "DeleteClient", g_variant_new("(o)", m_clientPath.c_str()), nullptr,
                kReleaseTimeoutMs, [this](GVariant*, const GError*) { closeConnection(); }, false);
        };
        // Stop is sent only after a successful Start. DeleteClient follows, then the connection
        // closes, whether or not each reply was an error.
        if (!m_started)
            return next();
        call(
            m_clientPath.c_str(), kClientInterface, "Stop", nullptr, nullptr, kReleaseTimeoutMs,
            [next](GVariant*, const GError*) { next(); }, false);
    }

    void closeConnection()
    {
        if (!m_connection)
            return;
        g_dbus_connection_close(m_connection, nullptr, nullptr, nullptr);
        g_object_unref(std::exchange(m_connection, nullptr));
    }

    // An asynchronous call to the service. While the client runs, calls are cancelled by
    // release and their steps skipped; the calls of release itself are not cancellable.
    void call(const char* path, const char* interface, const char* method, GVariant* parameters,
        const GVariantType* replyType, int timeoutMs, Step then, bool whileRunning = true)
    {
        // NO_AUTO_START keeps the bus from launching the service for these calls, so a service
        // that is not running makes the call fail. The Pending keeps the client alive until the
        // reply.
        g_dbus_connection_call(
            m_connection, kService, path, interface, method, parameters, replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            timeoutMs, whileRunning ? m_cancellable : nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // The reply and the error are freed after the step returns, so a step must not
                // keep them.
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                pending->then(reply, error);
                if (reply)
                    g_variant_unref(reply);
                g_clear_error(&error);
            },
            new Pending { shared_from_this(), whileRunning ? guarded(std::move(then)) : std::move(then) });
    }

    Step guarded(Step then)
    {
        // The check is made when the reply arrives, so a step whose reply comes after release is
        // skipped.
        return [this, then = std::move(then)](GVariant* reply, const GError* error) {
            if (!m_ended)
                then(reply, error);
        };
    }

    [[nodiscard]] int answerTimeoutMs() const
    {
        // 0.5 seconds gives 500 ms. Zero or less gives 1 ms, and very large values stop at
        // INT_MAX.
        const double ms = std::clamp(m_options.answerSeconds * 1000, 1.0, double(std::numeric_limits<int>::max()));
        return static_cast<int>(ms);
    }

    const GeoClueOptions m_options;
    const PositionRequest m_request;
    const PositionSource::Report m_report;
    // Atomic because stop() is called from other threads than the GeoClue2 thread.
    std::atomic<bool> m_stopped = false;
    GCancellable* m_cancellable;
    // The rest belongs to the GeoClue2 thread.
    GDBusConnection* m_connection = nullptr;
    std::string m_desktopId;
    std::string m_clientPath;
    guint m_subscription = 0;
    GSource* m_deadline = nullptr;
    bool m_started = false;
    bool m_hadFix = false;
    bool m_ended = false;
};

}

GeoClueLevel geoClueAccuracyLevel(double desiredAccuracy)
{
    // NaN or a negative value asks for Exact. 500 gives Street, 3000 Neighborhood, 20000 City and
    // 100000 Country.
    if (!(desiredAccuracy >= 0) || desiredAccuracy <= 100)
        return GeoClueLevel::Exact;
    if (desiredAccuracy <= 1000)
        return GeoClueLevel::Street;
    if (desiredAccuracy <= 5000)
        return GeoClueLevel::Neighborhood;
    if (desiredAccuracy <= 50000)
        return GeoClueLevel::City;
    return GeoClueLevel::Country;
}

std::uint32_t geoClueDistanceThreshold(double distanceFilter)
{
    // NaN also gives 0.
    if (!(distanceFilter > 0))
        return 0;
    const double limit = std::numeric_limits<std::uint32_t>::max();
    // Rounds up, so 2.1 becomes 3. Values above the uint32 range are held at its maximum.
    return static_cast<std::uint32_t>(std::min(std::ceil(distanceFilter), limit));
}

std::shared_ptr<PositionUpdates> startGeoClue(
    const GeoClueOptions& options, const PositionRequest& request, PositionSource::Report report)
{
    // The client is built on the caller's thread, and begin runs later on the GeoClue2 thread. The
    // posted task holds the client until then.
    auto client = std::make_shared<Client>(options, request, std::move(report));
    GeoClueThread::shared().post([client] { client->begin(); });
    return client;
}

}
