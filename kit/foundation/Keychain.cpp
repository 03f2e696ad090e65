#include "kit/foundation/Keychain.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <cctype>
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

// The store's entries read out of the file's text by hand rather than by the JSON reader,
// so that one value the reader refuses as a whole (a number past a double's range, lists
// nested past the reader's depth, bytes after the map, a service named twice, whose second
// map the reader would let replace the first) costs that value alone, never the device's
// identifier beside it. A value of another shape than a text is stepped over by its
// brackets without being read, so that no nesting costs a stack.
class KeychainText {
public:
    explicit KeychainText(std::string_view text)
        : m_text(text)
    {
        // A byte-order mark is read past, as the JSON reader reads past it.
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_at = 3;
    }

    // The sound entries: a map from service to a map from account to a text. `whole` says
    // whether the text was exactly such a map and nothing else, each service and each
    // account named once. A text that is no map of services reaching its closing brace (a
    // file cut short) gives no entries.
    nlohmann::json entries(bool& whole)
    {
        whole = true;
        nlohmann::json store = nlohmann::json::object();
        skipSpace();
        if (!take('{')) {
            whole = false;
            return store;
        }
        bool first = true;
        while (true) {
            skipSpace();
            if (take('}'))
                break;
            if ((!first && !take(',')) || !member(store, whole)) {
                whole = false;
                return nlohmann::json::object();
            }
            first = false;
        }
        skipSpace();
        if (m_at != m_text.size())
            whole = false;
        return store;
    }

private:
    // One service and its accounts; false when the text stops being JSON's.
    bool member(nlohmann::json& store, bool& whole)
    {
        auto service = key();
        if (!service)
            return false;
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != '{' || !*service) {
            whole = false;
            return skipValue();
        }
        ++m_at;
        if (store.contains(**service))
            whole = false;
        auto& accounts = store[**service];
        if (!accounts.is_object())
            accounts = nlohmann::json::object();
        bool first = true;
        while (true) {
            skipSpace();
            if (take('}'))
                break;
            if (!first && !take(','))
                return false;
            first = false;
            auto account = key();
            if (!account)
                return false;
            skipSpace();
            auto secret = m_at < m_text.size() && m_text[m_at] == '"' ? stringToken() : std::nullopt;
            if (!secret && !skipValue())
                return false;
            auto text = secret ? decoded(*secret) : std::nullopt;
            if (!*account || !text) {
                whole = false;
                continue;
            }
            if (accounts.contains(**account))
                whole = false;
            accounts[**account] = std::move(*text);
        }
        // A service whose every account was unreadable is no entry of its own.
        if (accounts.empty())
            store.erase(**service);
        return true;
    }

    // A member's name and the colon after it: none when the text stops being JSON's, an
    // empty inner value when the name is a string token that cannot be read.
    std::optional<std::optional<std::string>> key()
    {
        skipSpace();
        auto token = stringToken();
        if (!token)
            return std::nullopt;
        skipSpace();
        if (!take(':'))
            return std::nullopt;
        return decoded(*token);
    }

    void skipSpace()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    // The string token at the current place, its quotes included, moving past it; none when
    // there is none or it does not end.
    std::optional<std::string_view> stringToken()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return std::nullopt;
        for (std::size_t at = m_at + 1; at < m_text.size(); ++at) {
            if (m_text[at] == '\\')
                ++at;
            else if (m_text[at] == '"') {
                auto token = m_text.substr(m_at, at + 1 - m_at);
                m_at = at + 1;
                return token;
            }
        }
        return std::nullopt;
    }

    // The text of a string token as the JSON reader reads it; none when it refuses it (a
    // control character, an escape of another kind).
    static std::optional<std::string> decoded(std::string_view token)
    {
        auto value = nlohmann::json::parse(token, nullptr, false);
        if (!value.is_string())
            return std::nullopt;
        return value.get<std::string>();
    }

    // Moves past one value of any kind without reading it: a string, a run of the letters
    // and signs of a number or a literal, or everything up to the bracket that closes the
    // one it starts with. False when the text ends first or holds no value there.
    bool skipValue()
    {
        if (m_at >= m_text.size())
            return false;
        char c = m_text[m_at];
        if (c == '"')
            return stringToken().has_value();
        if (c != '{' && c != '[') {
            auto start = m_at;
            while (m_at < m_text.size()
                && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '+' || m_text[m_at] == '-'
                    || m_text[m_at] == '.'))
                ++m_at;
            return m_at > start;
        }
        std::size_t depth = 0;
        while (m_at < m_text.size()) {
            c = m_text[m_at];
            if (c == '"') {
                if (!stringToken())
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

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
    // A text that is not UTF-8, or holds half a surrogate pair, reads with U+FFFD in place
    // of what cannot be read, as every other text does: the entry and every other entry
    // are kept, and the file counts as sound.
    std::string text = isValidUtf8(file.bytes) ? std::move(file.bytes) : repairedUtf8(file.bytes);
    if (auto withoutLoneHalves = withLoneSurrogatesReplaced(text))
        text = std::move(*withoutLoneHalves);
    bool whole = false;
    auto store = KeychainText(text).entries(whole);
    if (whole)
        return store;
    // The file holds the device's identifier and the saved sign-ins: one that does not parse,
    // or holds anything besides the store's entries (a service that is not a map, a secret
    // that is not a text, a value the reader cannot take, a name given twice, bytes after
    // the map), is kept aside for whoever can mend it, never overwritten. The entries that
    // are sound are kept in the new file.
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
