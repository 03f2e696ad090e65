/*
 * Provides a private dbus-daemon session bus (PrivateBus) and GeoClueStandIn, which owns the name
 * org.freedesktop.GeoClue2 on such a bus and serves the Manager, Client and Location interfaces
 * described by kIntrospection. Manager.GetClient registers a numbered client object. Client.Start,
 * depending on the Start mode, refuses with AccessDenied, only activates, or activates and
 * publishes a new Location object with a LocationUpdated signal. All D-Bus objects live on a
 * dedicated GLib thread, and the test thread reaches them only through post(). The counters and
 * settings in seen are shared between the threads under a mutex. The constructor blocks until the
 * name request is answered; the destructor quits the loop and joins the thread, which unregisters
 * everything first.
 */
#include "GeoClueStandIn.h"
#include "kit/services/GLibTask.h"
#include "support/Pipe.h"

#include <gio/gio.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace zun::test {

// Writes a config that listens on a socket named bus inside folder and allows any name ownership
// and sending. It then spawns dbus-daemon with stdout on a pipe. m_address stays empty if the
// pipe, the spawn or the first output line fails.
PrivateBus::PrivateBus(const std::filesystem::path& folder)
{
    const auto config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << (folder / "bus").string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int pipeEnds[2];
    if (!zun::test::openPipe(pipeEnds))
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout is the write end. The parent closes its own copy right after spawning, so
    // a read returns 0 once the daemon exits without printing.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // It complains that it may not raise its file limit, which does not matter here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string configArgument = "--config-file=" + config.string();
    char* argv[] = { const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
        const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr };
    // posix_spawnp finds dbus-daemon through PATH.
    const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        // Keeps the destructor from signalling or waiting on a process that was never started.
        m_pid = -1;
        ::close(pipeEnds[0]);
        return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    pollfd wait { pipeEnds[0], POLLIN, 0 };
    char c = 0;
    // Reads one byte per poll, each poll waiting up to 10000 ms, and stops on timeout, end of
    // file, error or newline. Only a line ending in a newline becomes the address; output cut off
    // before the newline leaves m_address empty.
    while (::poll(&wait, 1, 10000) > 0 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(pipeEnds[0]);
    if (c == '\n')
        m_address = line;
}

PrivateBus::~PrivateBus()
{
    // Skips cleanup when m_pid does not name a spawned daemon.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Retries the wait when a signal interrupts it, so the daemon is reaped before the bus object
    // goes away.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
}

namespace {

// Interface and member names here must match the strings the handlers in State compare against.
constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.GeoClue2.Manager'>
    <method name='GetClient'><arg name='client' type='o' direction='out'/></method>
    <method name='DeleteClient'><arg name='client' type='o' direction='in'/></method>
  </interface>
  <interface name='org.freedesktop.GeoClue2.Client'>
    <property name='Location' type='o' access='read'/>
    <property name='DistanceThreshold' type='u' access='readwrite'/>
    <property name='DesktopId' type='s' access='readwrite'/>
    <property name='RequestedAccuracyLevel' type='u' access='readwrite'/>
    <property name='Active' type='b' access='read'/>
    <method name='Start'/>
    <method name='Stop'/>
    <signal name='LocationUpdated'><arg name='old' type='o'/><arg name='new' type='o'/></signal>
  </interface>
  <interface name='org.freedesktop.GeoClue2.Location'>
    <property name='Latitude' type='d' access='read'/>
    <property name='Longitude' type='d' access='read'/>
    <property name='Accuracy' type='d' access='read'/>
    <property name='Description' type='s' access='read'/>
  </interface>
</node>)";

}

// Shared by the test thread and the GLib thread; the owning GeoClueStandIn joins the thread before
// State is destroyed.
struct GeoClueStandIn::State {
    Start start = Start::Answer;
    Fix fix;
    // Guards seen and the client fields that handlers read; it is mutable so the const seen()
    // accessor can lock it.
    mutable std::mutex mutex;
    Seen seen;
    bool ready = false;

    // The stand-in's thread and what belongs to it.
    GMainContext* context = g_main_context_new();
    // Both context and loop are created with State and released in ~State, after the thread has
    // finished.
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    struct Client {
        guint registration = 0;
        bool active = false;
        // The first LocationUpdated therefore reports "/" as the old location.
        std::string location = "/";
        // Counts the Location objects made for this client and numbers their paths.
        int locations = 0;
    };
    std::map<std::string, Client> clients;
    // Maps each Location object path to its registration id and to the Fix it serves.
    std::map<std::string, std::pair<guint, Fix>> locations;
    std::vector<guint> registrations;
    std::thread thread;

    ~State()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    GDBusInterfaceInfo* interface(const char* name) const { return g_dbus_node_info_lookup_interface(node, name); }

    void post(std::function<void()> task) { kit::postToGLibContext(context, std::move(task)); }

    // Registers the Manager object before requesting the name, so a caller that sees the name
    // owned also finds the object. Returns false when the connection fails, when RequestName
    // fails, or when its reply is anything other than 1; error details are discarded.
    bool serve(const std::string& address)
    {
        GError* error = nullptr;
        connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        if (!connection)
            return false;
        node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The user data is this State, which every static handler casts back.
        static const GDBusInterfaceVTable manager { &State::managerCall, nullptr, nullptr, {} };
        registrations.push_back(g_dbus_connection_register_object(connection, "/org/freedesktop/GeoClue2/Manager",
            interface("org.freedesktop.GeoClue2.Manager"), &manager, this, nullptr, nullptr));
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.GeoClue2", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        if (!reply)
            return false;
        guint owner = 0;
        g_variant_get(reply, "(u)", &owner);
        g_variant_unref(reply);
        return owner == 1;
    }

    // Runs on the GLib thread after the loop returns. If connecting failed, all three id lists are
    // empty, so only the null checks matter.
    void closeDown()
    {
        for (auto& [path, client] : clients)
            g_dbus_connection_unregister_object(connection, client.registration);
        for (auto& [path, location] : locations)
            g_dbus_connection_unregister_object(connection, location.first);
        for (guint registration : registrations)
            g_dbus_connection_unregister_object(connection, registration);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node)
            g_dbus_node_info_unref(node);
    }

    // A new Location object for the client, then LocationUpdated from the old to the new.
    void send(const std::string& clientPath, const Fix& value)
    {
        auto& client = clients.at(clientPath);
        // A client's third location gets the path clientPath + "/Location/3". Older Location
        // objects stay registered until closeDown.
        const std::string path = clientPath + "/Location/" + std::to_string(++client.locations);
        static const GDBusInterfaceVTable vtable { nullptr, &State::locationProperty, nullptr, {} };
        const guint id = g_dbus_connection_register_object(
            connection, path.c_str(), interface("org.freedesktop.GeoClue2.Location"), &vtable, this, nullptr, nullptr);
        // Stores a copy of the Fix, so a later move leaves earlier Location objects reporting
        // their own values.
        locations[path] = { id, value };
        const std::string old = std::exchange(client.location, path);
        g_dbus_connection_emit_signal(connection, nullptr, clientPath.c_str(), "org.freedesktop.GeoClue2.Client",
            "LocationUpdated", g_variant_new("(oo)", old.c_str(), path.c_str()), nullptr);
    }

    // GetClient numbers clients by a running count, so the first client is .../Client/1 and
    // numbers are never reused after a delete. Any other Manager method is handled as
    // DeleteClient. That unregisters a known path but counts the delete even for an unknown one.
    static void managerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& state = *static_cast<State*>(data);
        if (g_strcmp0(method, "GetClient") == 0) {
            int number = 0;
            {
                std::lock_guard lock(state.mutex);
                number = ++state.seen.clients;
            }
            const std::string path = "/org/freedesktop/GeoClue2/Client/" + std::to_string(number);
            static const GDBusInterfaceVTable vtable { &State::clientCall, &State::clientProperty,
                &State::setClientProperty, {} };
            state.clients[path].registration = g_dbus_connection_register_object(state.connection, path.c_str(),
                state.interface("org.freedesktop.GeoClue2.Client"), &vtable, &state, nullptr, nullptr);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
            return;
        }
        const gchar* path = nullptr;
        g_variant_get(parameters, "(&o)", &path);
        auto client = state.clients.find(path);
        if (client != state.clients.end()) {
            g_dbus_connection_unregister_object(state.connection, client->second.registration);
            state.clients.erase(client);
        }
        {
            std::lock_guard lock(state.mutex);
            ++state.seen.deletes;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static void clientCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
        GVariant*, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& state = *static_cast<State*>(data);
        auto& client = state.clients.at(path);
        std::lock_guard lock(state.mutex);
        if (g_strcmp0(method, "Stop") == 0) {
            ++state.seen.stops;
            client.active = false;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        // Start is counted even when it is refused.
        ++state.seen.starts;
        if (state.start == Start::Refuse) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.AccessDenied", "the agent does not allow this app");
            return;
        }
        client.active = true;
        // The reply is sent before send() emits the signal, so the caller receives the Start reply
        // ahead of LocationUpdated on this connection.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (state.start == Start::Answer)
            state.send(path, state.fix);
    }

    // Location and Active are per client. DesktopId and RequestedAccuracyLevel come from seen and
    // are shared by all clients, and any other name returns DistanceThreshold.
    static GVariant* clientProperty(
        GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError**, gpointer data)
    {
        auto& state = *static_cast<State*>(data);
        const auto& client = state.clients.at(path);
        std::lock_guard lock(state.mutex);
        if (g_strcmp0(name, "Location") == 0)
            return g_variant_new_object_path(client.location.c_str());
        if (g_strcmp0(name, "Active") == 0)
            return g_variant_new_boolean(client.active);
        if (g_strcmp0(name, "DesktopId") == 0)
            return g_variant_new_string(state.seen.desktopId.c_str());
        if (g_strcmp0(name, "RequestedAccuracyLevel") == 0)
            return g_variant_new_uint32(state.seen.accuracyLevel);
        return g_variant_new_uint32(state.seen.distanceThreshold);
    }

    // All clients write into the same seen fields, so the last write wins. Any name other than the
    // first two is stored as DistanceThreshold.
    static gboolean setClientProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
        GVariant* value, GError**, gpointer data)
    {
        auto& state = *static_cast<State*>(data);
        std::lock_guard lock(state.mutex);
        if (g_strcmp0(name, "DesktopId") == 0)
            state.seen.desktopId = g_variant_get_string(value, nullptr);
        else if (g_strcmp0(name, "RequestedAccuracyLevel") == 0)
            state.seen.accuracyLevel = g_variant_get_uint32(value);
        else
            state.seen.distanceThreshold = g_variant_get_uint32(value);
        return TRUE;
    }

    static GVariant* locationProperty(
        GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError**, gpointer data)
    {
        // Needs no mutex, because locations is only touched on the GLib thread.
        const Fix& value = static_cast<State*>(data)->locations.at(path).second;
        if (g_strcmp0(name, "Latitude") == 0)
            return g_variant_new_double(value.latitude);
        if (g_strcmp0(name, "Longitude") == 0)
            return g_variant_new_double(value.longitude);
        if (g_strcmp0(name, "Accuracy") == 0)
            return g_variant_new_double(value.accuracy);
        return g_variant_new_string("stand-in");
    }
};

GeoClueStandIn::GeoClueStandIn(const std::string& busAddress, Start start, Fix fix)
    : m_state(std::make_shared<State>())
{
    m_state->start = start;
    m_state->fix = fix;
    std::promise<bool> served;
    auto ready = served.get_future();
    // The thread makes the context its thread default before serve, so the connection and
    // registrations dispatch on this loop. Capturing served by reference holds because the
    // constructor waits on the future before returning. The thread also uses a raw State pointer,
    // which stays valid because the destructor joins first.
    m_state->thread = std::thread([state = m_state.get(), busAddress, &served] {
        g_main_context_push_thread_default(state->context);
        served.set_value(state->serve(busAddress));
        g_main_loop_run(state->loop);
        state->closeDown();
        g_main_context_pop_thread_default(state->context);
    });
    m_state->ready = ready.get();
}

GeoClueStandIn::~GeoClueStandIn()
{
    // The loop runs even when serve failed, so this quit always lets the thread reach closeDown
    // and finish.
    m_state->post([state = m_state.get()] { g_main_loop_quit(state->loop); });
    m_state->thread.join();
}

bool GeoClueStandIn::ready() const
{
    return m_state->ready;
}

GeoClueStandIn::Seen GeoClueStandIn::seen() const
{
    std::lock_guard lock(m_state->mutex);
    // Returns a copy taken under the lock, so the test reads counters that belong together.
    return m_state->seen;
}

// Returns before the task runs. On the GLib thread the task stores the Fix for later Starts and
// publishes it as a new Location to each active client; inactive clients get nothing.
void GeoClueStandIn::move(Fix fix)
{
    m_state->post([state = m_state.get(), fix] {
        state->fix = fix;
        for (auto& [path, client] : state->clients)
            if (client.active)
                state->send(path, fix);
    });
}

}
