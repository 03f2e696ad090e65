#include "kit/foundation/Keychain.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <cstdlib>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace kit {

namespace {

// The file that stands in when no Secret Service answers: a JSON map from service to a map
// from account to secret, readable by the owner only.
std::filesystem::path keychainFile()
{
    return Directories::library() / "keychain.json";
}

std::mutex& keychainMutex()
{
    static std::mutex mutex;
    return mutex;
}

const SecretSchema* schema()
{
    static const SecretSchema kSchema = {
        "com.zun.Keychain",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

// Whether a Secret Service runs on the session bus. Asked once, with a short time-out and
// without starting a bus or a service, so that a machine without one never waits. Tests
// (ZUN_TEST) and ZUN_KEYCHAIN=file always use the file, so they never touch a real keyring.
bool secretServiceAnswers()
{
    static const bool answers = [] {
        const char* test = std::getenv("ZUN_TEST");
        const char* choice = std::getenv("ZUN_KEYCHAIN");
        if ((test && *test) || (choice && std::string(choice) == "file"))
            return false;
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address)
            return false;
        GError* error = nullptr;
        gchar* busAddress = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!busAddress) {
            g_clear_error(&error);
            return false;
        }
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(busAddress,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(busAddress);
        if (!connection) {
            g_clear_error(&error);
            return false;
        }
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
        bool owned = false;
        if (reply) {
            gboolean value = FALSE;
            g_variant_get(reply, "(b)", &value);
            owned = value;
            g_variant_unref(reply);
        }
        g_clear_error(&error);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        return owned;
    }();
    return answers;
}

// The store holds the device's identifier and a few sign-ins.
constexpr std::uint64_t kKeychainMaxBytes = 1 << 20;

bool writeStore(const nlohmann::json& store)
{
    // A file past the bound would be set aside when it is next read.
    std::string text = store.dump();
    if (text.size() > kKeychainMaxBytes) {
        log("keychain: the store would grow past its bound of ", kKeychainMaxBytes, " bytes; the change is refused");
        return false;
    }
    return writeHomeFile(keychainFile(), text);
}

// The part of a parsed file that has the store's shape: a map from service to a map from
// account to a text. Sets `whole` to whether nothing else was there.
nlohmann::json soundEntries(const nlohmann::json& parsed, bool& whole)
{
    nlohmann::json store = nlohmann::json::object();
    whole = parsed.is_object();
    if (!whole)
        return store;
    for (const auto& [service, accounts] : parsed.items()) {
        if (!accounts.is_object()) {
            whole = false;
            continue;
        }
        for (const auto& [account, secret] : accounts.items()) {
            if (secret.is_string())
                store[service][account] = secret;
            else
                whole = false;
        }
    }
    return store;
}

// Every use of the file reads it through here, so that the store's users may rely on its
// shape. None when a file is there that could not be read now and could not be set aside
// either: nothing may then be written over it.
std::optional<nlohmann::json> readStore()
{
    auto file = readHomeFile(keychainFile(), kKeychainMaxBytes);
    if (file.state == HomeFileState::Refused)
        return std::nullopt;
    if (!file.isRead())
        return nlohmann::json::object();
    bool whole = false;
    // A text that is not UTF-8, or holds half a surrogate pair, reads with U+FFFD in place
    // of what cannot be read, as every other text does: the entry and every other entry
    // are kept.
    auto store = soundEntries(parseRepairedJson(file.bytes), whole);
    if (whole)
        return store;
    // The file holds the device's identifier and the saved sign-ins: one that does not parse,
    // nests deeper than a map of maps ever does, or holds an entry of another kind (a
    // service that is not a map, a secret that is not a text) is kept aside for whoever can
    // mend it, never overwritten. The entries that are sound are kept in the new file.
    setDamagedFileAside(keychainFile());
    if (!store.empty())
        (void)writeStore(store);
    return store;
}

}

bool Keychain::set(const std::string& service, const std::string& account, const std::string& secret)
{
    // Neither store can keep bytes that are not UTF-8 text (the file store would fail to
    // save everything else with it); such a secret is refused, and nothing stored before
    // is touched. The secret itself is never logged.
    if (!isValidUtf8(service) || !isValidUtf8(account) || !isValidUtf8(secret)) {
        log("keychain: refused an entry that is not UTF-8 text for ", isValidUtf8(service) ? service : "?");
        return false;
    }
    if (secretServiceAnswers()) {
        GError* error = nullptr;
        std::string label = service + " " + account;
        gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
            nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        g_clear_error(&error);
        if (stored)
            return true;
    }
    std::lock_guard lock(keychainMutex());
    auto store = readStore();
    if (!store)
        return false;
    (*store)[service][account] = secret;
    return writeStore(*store);
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account)
{
    if (secretServiceAnswers()) {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(
            schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        g_clear_error(&error);
        if (secret) {
            std::string value = secret;
            secret_password_free(secret);
            return value;
        }
        // A secret stored while no Secret Service answered is still in the file.
    }
    std::lock_guard lock(keychainMutex());
    auto store = readStore();
    if (!store)
        return std::nullopt;
    auto byService = store->find(service);
    if (byService == store->end() || !byService->is_object())
        return std::nullopt;
    auto value = byService->find(account);
    if (value == byService->end() || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool Keychain::remove(const std::string& service, const std::string& account)
{
    bool removed = false;
    if (secretServiceAnswers()) {
        GError* error = nullptr;
        removed = secret_password_clear_sync(
            schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        g_clear_error(&error);
    }
    std::lock_guard lock(keychainMutex());
    auto store = readStore();
    if (!store)
        return removed;
    auto byService = store->find(service);
    if (byService == store->end() || !byService->is_object() || !byService->contains(account))
        return removed;
    byService->erase(account);
    if (byService->empty())
        store->erase(byService);
    return writeStore(*store) || removed;
}

}
