#include "Keychain.h"

#include <QFileInfo>
#include <QLoggingCategory>

// Qt's "signals" keyword macro would break GLib's headers, which use the word as a field name.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "org.quorvex.osx.velloran.log.platform.Keychain")

using Status = Keychain::Status;
using S = Keychain::Statuses;

// Owners for the GLib objects a call holds, so every early return releases them.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Cancels calls that outlive their time limit. The timers run on a thread of their own, because the
// thread that made the call is blocked inside it.
GMainContext* timerContext()
{
    static GMainContext* const context = [] {
        GMainContext* created = g_main_context_new();
        std::thread([created] {
            for (;;) {
                g_main_context_iteration(created, TRUE);
            }
        }).detach();
        return created;
    }();
    return context;
}

gboolean cancelCall(gpointer cancellable)
{
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
}

// The cancellable of one public call, cancelled when the keychain's time limit passes. Declared before
// every other object of the call, so that it goes last.
//
// When it goes, it also runs what the call left for the thread's own main context, if the thread has
// one that nobody iterates (a worker thread's): the keyring items libsecret made for the call leave
// the release of their bus subscriptions there, and it would pile up, about a kilobyte per call.
class CallBound {
public:
    CallBound(std::chrono::milliseconds limit, const char* operation)
        : m_cancellable(g_cancellable_new())
        , m_limit(limit)
        , m_operation(operation)
    {
        if (limit.count() > 0) {
            m_timer = g_timeout_source_new(static_cast<guint>(std::min<qint64>(limit.count(), G_MAXUINT)));
            g_source_set_callback(m_timer, cancelCall, g_object_ref(m_cancellable), g_object_unref);
            g_source_attach(m_timer, timerContext());
        }
    }
    ~CallBound()
    {
        if (m_timer) {
            g_source_destroy(m_timer);
            g_source_unref(m_timer);
        }
        g_object_unref(m_cancellable);
        // The global default context is the main loop's business; running it here could re-enter the caller.
        GMainContext* context = g_main_context_get_thread_default();
        if (context && context != g_main_context_default() && g_main_context_acquire(context)) {
            while (g_main_context_iteration(context, FALSE)) { }
            g_main_context_release(context);
        }
    }
    CallBound(const CallBound&) = delete;
    CallBound& operator=(const CallBound&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }

    // The call's status, or notAvailable when the time limit cut it short.
    Status settle(Status status) const
    {
        if (m_timer && g_cancellable_is_cancelled(m_cancellable)) {
            qCWarning(lcKeychain, "%s failed: the keyring did not answer within %lld ms", m_operation,
                static_cast<long long>(m_limit.count()));
            return S::notAvailable;
        }
        return status;
    }

private:
    GCancellable* m_cancellable;
    GSource* m_timer = nullptr;
    std::chrono::milliseconds m_limit;
    const char* m_operation;
};

// Wipes a buffer that held a secret before its memory goes back to the heap.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

const SecretSchema* passwordSchema()
{
    static const SecretSchema* const schema = secret_schema_new(Keychain::genericPasswordSchema, SECRET_SCHEMA_NONE,
        "service", SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, "generic",
        SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

const SecretSchema* keyItemSchema()
{
    static const SecretSchema* const schema = secret_schema_new(Keychain::keySchema, SECRET_SCHEMA_NONE, "class",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "keytype", SECRET_SCHEMA_ATTRIBUTE_STRING, "bits",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "tag", SECRET_SCHEMA_ATTRIBUTE_STRING, "applabel",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "access", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

HashTablePtr newAttributes()
{
    return HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

void insert(GHashTable* table, const char* name, const QString& value)
{
    g_hash_table_insert(table, g_strdup(name), g_strdup(value.toUtf8().constData()));
}

QString attribute(GHashTable* table, const char* name)
{
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
    return value ? QString::fromUtf8(value) : QString();
}

// Maps a failure of libsecret or of the bus onto our statuses; the GError text goes to the log only
// (it never holds a secret).
Status statusOf(const GError* error, const char* operation)
{
    Status status = S::internalComponent;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            status = S::interactionNotAllowed;
            break;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            status = S::itemNotFound;
            break;
        case SECRET_ERROR_ALREADY_EXISTS:
            status = S::duplicateItem;
            break;
        default:
            status = S::internalComponent;
            break;
        }
    } else if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            status = S::authFailed;
            break;
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        case G_DBUS_ERROR_INVALID_ARGS:
            status = S::internalComponent;
            break;
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
            // The keyring daemon ended. libsecret's shared service keeps addressing it until the
            // ending is announced in a main context, which a worker thread never runs: drop it, so
            // that the next call reaches the daemon that serves the name now.
            secret_service_disconnect();
            status = S::notAvailable;
            break;
        default:
            // Time-outs, a closed or unreachable bus.
            status = S::notAvailable;
            break;
        }
    } else if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            status = S::userCanceled;
            break;
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CLOSED:
            status = S::notAvailable;
            break;
        default:
            status = S::ioError;
            break;
        }
    }
    qCWarning(lcKeychain, "%s failed: %s (status %d)", operation, error->message, status);
    return status;
}

// The Secret Service of this process. A closed bus must not end the process (GLib's shared session
// connection exits on close unless told otherwise), so the shared connection is set up first.
Status service(SecretService*& result, GCancellable* cancellable)
{
    result = nullptr;
    if (!Keychain::hasSessionBusAddress()) {
        return S::notAvailable;
    }
    GError* rawError = nullptr;
    ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &rawError));
    if (!bus) {
        return statusOf(ErrorPtr(rawError).get(), "Connecting to the session bus");
    }
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    result = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &rawError);
    if (!result) {
        return statusOf(ErrorPtr(rawError).get(), "Connecting to the Secret Service");
    }
    return S::success;
}

// Searches one schema, unlocking what the keyring can unlock. When secrets are asked for, an item
// whose secret could not be read (its collection stayed locked: the prompt was dismissed or could not
// be shown) fails the whole call, so callers never act on a partial view. The item's own "locked"
// flag is not used: libsecret updates it only when the thread's main loop runs.
Status search(const SecretSchema* schema, GHashTable* attributes, bool all, bool loadSecrets, ItemListPtr& items,
    const char* operation, GCancellable* cancellable)
{
    SecretService* raw = nullptr;
    if (const Status status = service(raw, cancellable); status != S::success) {
        return status;
    }
    ObjectPtr<SecretService> secretService(raw);
    int flags = SECRET_SEARCH_UNLOCK;
    if (all) {
        flags |= SECRET_SEARCH_ALL;
    }
    if (loadSecrets) {
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    }
    GError* rawError = nullptr;
    items.reset(secret_service_search_sync(
        secretService.get(), schema, attributes, static_cast<SecretSearchFlags>(flags), cancellable, &rawError));
    if (rawError) {
        items.reset();
        return statusOf(ErrorPtr(rawError).get(), operation);
    }
    for (GList* node = items.get(); loadSecrets && node; node = node->next) {
        ValuePtr value(secret_item_get_secret(SECRET_ITEM(node->data)));
        if (!value) {
            qCWarning(lcKeychain, "%s failed: the keyring stays locked", operation);
            items.reset();
            return S::interactionNotAllowed;
        }
    }
    return items ? S::success : S::itemNotFound;
}

Status store(const SecretSchema* schema, GHashTable* attributes, const QString& label, const QByteArray& secret,
    const char* operation, GCancellable* cancellable)
{
    SecretService* raw = nullptr;
    if (const Status status = service(raw, cancellable); status != S::success) {
        return status;
    }
    ObjectPtr<SecretService> secretService(raw);
    ValuePtr value(secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
    GError* rawError = nullptr;
    const gboolean stored = secret_service_store_sync(secretService.get(), schema, attributes,
        SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value.get(), cancellable, &rawError);
    if (!stored) {
        return rawError ? statusOf(ErrorPtr(rawError).get(), operation) : S::internalComponent;
    }
    return S::success;
}

Status clear(const SecretSchema* schema, GHashTable* attributes, const char* operation, GCancellable* cancellable)
{
    SecretService* raw = nullptr;
    if (const Status status = service(raw, cancellable); status != S::success) {
        return status;
    }
    ObjectPtr<SecretService> secretService(raw);
    GError* rawError = nullptr;
    const gboolean removed = secret_service_clear_sync(secretService.get(), schema, attributes, cancellable, &rawError);
    if (rawError) {
        return statusOf(ErrorPtr(rawError).get(), operation);
    }
    return removed ? S::success : S::itemNotFound;
}

QByteArray secretOf(SecretItem* item)
{
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        return {};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, static_cast<qsizetype>(length));
}

QDateTime createdOf(SecretItem* item)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secret_item_get_created(item)));
}

// Whether org.freedesktop.secrets is owned or activatable, asked over a private connection to the
// session bus (so neither a slow handshake nor a later close touches the connection libsecret uses).
bool askBusForSecretService(int timeoutMs)
{
    GError* rawError = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError);
    if (!address) {
        statusOf(ErrorPtr(rawError).get(), "Finding the session bus");
        return false;
    }
    ObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &rawError));
    g_free(address);
    if (!bus) {
        statusOf(ErrorPtr(rawError).get(), "Connecting to the session bus");
        return false;
    }
    const auto call = [&](const char* method, GVariant* parameters, const char* replyType) -> GVariant* {
        GError* callError = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
            nullptr, &callError);
        if (!reply) {
            statusOf(ErrorPtr(callError).get(), method);
        }
        return reply;
    };
    bool available = false;
    if (GVariant* reply = call("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), "(b)")) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        available = owned;
        if (!available) {
            if (GVariant* names = call("ListActivatableNames", nullptr, "(as)")) {
                GVariantIter* iterator = nullptr;
                g_variant_get(names, "(as)", &iterator);
                const gchar* name = nullptr;
                while (g_variant_iter_loop(iterator, "&s", &name)) {
                    available = available || std::strcmp(name, "org.freedesktop.secrets") == 0;
                }
                g_variant_iter_free(iterator);
                g_variant_unref(names);
            }
        }
    }
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return available;
}

HashTablePtr keyQueryAttributes(const Keychain::KeyQuery& query)
{
    HashTablePtr attributes = newAttributes();
    if (query.keyClass) {
        insert(attributes.get(), "class", *query.keyClass);
    }
    if (query.keyType) {
        insert(attributes.get(), "keytype", *query.keyType);
    }
    if (query.applicationTag) {
        insert(attributes.get(), "tag", *query.applicationTag);
    }
    if (query.applicationLabel) {
        insert(attributes.get(), "applabel", QString::fromLatin1(query.applicationLabel->toHex()));
    }
    return attributes;
}

} // namespace

std::optional<QString> Keychain::errorMessage(Status status)
{
    // Each text follows a status number in a message ("…, code: -25300 - the item could not be found in
    // the keyring"), so it starts in lower case and has no full stop.
    switch (status) {
    case S::success:
        return QStringLiteral("no error");
    case S::ioError:
        return QStringLiteral("a read or write error occurred while talking to the keyring");
    case S::param:
        return QStringLiteral("one or more values passed to the keyring were not valid");
    case S::userCanceled:
        return QStringLiteral("the user canceled the operation");
    case S::notAvailable:
        return QStringLiteral("the keyring is locked or not running");
    case S::authFailed:
        return QStringLiteral("the keyring refused access");
    case S::duplicateItem:
        return QStringLiteral("the item already exists in the keyring");
    case S::itemNotFound:
        return QStringLiteral("the item could not be found in the keyring");
    case S::interactionNotAllowed:
        return QStringLiteral("the keyring is locked and could not be unlocked");
    case S::decode:
        return QStringLiteral("the keyring item's contents could not be decoded");
    case S::internalComponent:
        return QStringLiteral("the keyring service failed");
    default:
        return std::nullopt;
    }
}

Keychain& Keychain::defaultKeychain()
{
    static Keychain keychain;
    return keychain;
}

bool Keychain::hasSessionBusAddress()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        return true;
    }
    // GLib also finds the user bus of systemd-style sessions without the variable.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir || *runtimeDir != '/') {
        return false;
    }
    struct stat info { };
    const QByteArray bus = QByteArray(runtimeDir) + "/bus";
    return ::stat(bus.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool Keychain::isServiceAvailable(std::chrono::milliseconds timeout)
{
    if (!hasSessionBusAddress()) {
        return false;
    }
    // The question runs on a thread of its own over a connection of its own: connecting to a bus whose
    // daemon accepts but never answers blocks without a time limit, and the caller must not.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answer->get_future();
    const int timeoutMs = static_cast<int>(std::clamp<qint64>(timeout.count(), 1, 60000));
    std::thread([answer, timeoutMs] { answer->set_value(askBusForSecretService(timeoutMs)); }).detach();
    if (result.wait_for(timeout) != std::future_status::ready) {
        qCWarning(lcKeychain, "The session bus did not answer within %d ms", timeoutMs);
        return false;
    }
    return result.get();
}

Keychain::Status Keychain::addGenericPassword(const GenericPassword& item)
{
    const CallBound bound(callTimeLimit(), "Adding a password");
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", item.service);
    insert(match.get(), "account", item.account);
    ItemListPtr existing;
    const Status found = bound.settle(
        search(passwordSchema(), match.get(), false, false, existing, "Looking up a password", bound.cancellable()));
    if (found == S::success) {
        return S::duplicateItem;
    }
    if (found != S::itemNotFound) {
        return found;
    }
    HashTablePtr attributes = newAttributes();
    insert(attributes.get(), "service", item.service);
    insert(attributes.get(), "account", item.account);
    insert(attributes.get(), "generic", item.generic);
    return bound.settle(
        store(passwordSchema(), attributes.get(), item.label, item.password, "Adding a password", bound.cancellable()));
}

Keychain::Status Keychain::updateGenericPassword(const GenericPassword& item)
{
    const CallBound bound(callTimeLimit(), "Updating a password");
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", item.service);
    insert(match.get(), "account", item.account);
    ItemListPtr existing;
    if (const Status found = bound.settle(search(
            passwordSchema(), match.get(), false, false, existing, "Looking up a password", bound.cancellable()));
        found != S::success) {
        return found;
    }
    auto* secretItem = SECRET_ITEM(existing->data);
    HashTablePtr attributes = newAttributes();
    insert(attributes.get(), "service", item.service);
    insert(attributes.get(), "account", item.account);
    insert(attributes.get(), "generic", item.generic);
    ValuePtr value(secret_value_new(item.password.constData(), item.password.size(), "application/octet-stream"));
    GError* rawError = nullptr;
    GCancellable* cancellable = bound.cancellable();
    if (!secret_item_set_secret_sync(secretItem, value.get(), cancellable, &rawError)
        || !secret_item_set_label_sync(secretItem, item.label.toUtf8().constData(), cancellable, &rawError)
        || !secret_item_set_attributes_sync(secretItem, passwordSchema(), attributes.get(), cancellable, &rawError)) {
        return bound.settle(
            rawError ? statusOf(ErrorPtr(rawError).get(), "Updating a password") : S::internalComponent);
    }
    return S::success;
}

Keychain::Status Keychain::copyGenericPassword(
    const QString& service, const QString& account, bool returnData, GenericPassword& result)
{
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", service);
    insert(match.get(), "account", account);
    const CallBound bound(callTimeLimit(), "Reading a password");
    ItemListPtr items;
    if (const Status found = bound.settle(
            search(passwordSchema(), match.get(), false, returnData, items, "Reading a password", bound.cancellable()));
        found != S::success) {
        return found;
    }
    auto* secretItem = SECRET_ITEM(items->data);
    HashTablePtr attributes(secret_item_get_attributes(secretItem));
    GenericPassword item;
    item.service = attribute(attributes.get(), "service");
    item.account = attribute(attributes.get(), "account");
    item.generic = attribute(attributes.get(), "generic");
    gchar* label = secret_item_get_label(secretItem);
    item.label = QString::fromUtf8(label);
    g_free(label);
    item.creationDate = createdOf(secretItem);
    if (returnData) {
        item.password = secretOf(secretItem);
    }
    wipe(result.password);
    result = std::move(item);
    return S::success;
}

Keychain::Status Keychain::deleteGenericPasswords(const QString& service, const QString& account)
{
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", service);
    insert(match.get(), "account", account);
    const CallBound bound(callTimeLimit(), "Deleting a password");
    return bound.settle(clear(passwordSchema(), match.get(), "Deleting a password", bound.cancellable()));
}

Keychain::Status Keychain::addKey(const KeyItem& item)
{
    if (item.keyClass.isEmpty() || item.applicationLabel.isEmpty()) {
        return S::param;
    }
    KeyQuery same;
    same.keyClass = item.keyClass;
    same.applicationLabel = item.applicationLabel;
    HashTablePtr match = keyQueryAttributes(same);
    const CallBound bound(callTimeLimit(), "Adding a key");
    ItemListPtr existing;
    const Status found = bound.settle(
        search(keyItemSchema(), match.get(), false, false, existing, "Looking up a key", bound.cancellable()));
    if (found == S::success) {
        return S::duplicateItem;
    }
    if (found != S::itemNotFound) {
        return found;
    }
    HashTablePtr attributes = newAttributes();
    insert(attributes.get(), "class", item.keyClass);
    insert(attributes.get(), "keytype", item.keyType);
    insert(attributes.get(), "bits", QString::number(item.sizeInBits));
    insert(attributes.get(), "tag", item.applicationTag);
    insert(attributes.get(), "applabel", QString::fromLatin1(item.applicationLabel.toHex()));
    if (item.accessControl) {
        insert(attributes.get(), "access", QStringLiteral("0x%1").arg(*item.accessControl, 8, 16, QLatin1Char('0')));
    }
    return bound.settle(
        store(keyItemSchema(), attributes.get(), item.label, item.value, "Adding a key", bound.cancellable()));
}

Keychain::Status Keychain::copyMatchingKeys(const KeyQuery& query, QList<KeyItem>& result)
{
    result.clear();
    HashTablePtr match = keyQueryAttributes(query);
    const CallBound bound(callTimeLimit(), "Reading keys");
    ItemListPtr items;
    if (const Status found = bound.settle(search(keyItemSchema(), match.get(), query.matchAll, query.returnData, items,
            "Reading keys", bound.cancellable()));
        found != S::success) {
        return found;
    }
    QList<KeyItem> keys;
    for (GList* node = items.get(); node; node = node->next) {
        auto* secretItem = SECRET_ITEM(node->data);
        HashTablePtr attributes(secret_item_get_attributes(secretItem));
        KeyItem key;
        key.keyClass = attribute(attributes.get(), "class");
        key.keyType = attribute(attributes.get(), "keytype");
        key.sizeInBits = attribute(attributes.get(), "bits").toInt();
        key.applicationTag = attribute(attributes.get(), "tag");
        // Attribute text comes from any program of the user: a label that is not hex reads as no label.
        const QByteArray hex = attribute(attributes.get(), "applabel").toLatin1();
        const bool isHex = hex.size() % 2 == 0
            && std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        key.applicationLabel = isHex ? QByteArray::fromHex(hex) : QByteArray();
        const QString access = attribute(attributes.get(), "access");
        bool accessOk = false;
        const uint accessFlags = access.toUInt(&accessOk, 16);
        if (accessOk) {
            key.accessControl = accessFlags;
        }
        gchar* label = secret_item_get_label(secretItem);
        key.label = QString::fromUtf8(label);
        g_free(label);
        key.creationDate = createdOf(secretItem);
        if (query.returnData) {
            key.value = secretOf(secretItem);
        }
        keys.append(std::move(key));
    }
    // The keyring answers in no particular order; oldest first keeps listings stable.
    std::stable_sort(keys.begin(), keys.end(), [](const KeyItem& a, const KeyItem& b) {
        return a.creationDate != b.creationDate ? a.creationDate < b.creationDate
                                                : a.applicationLabel < b.applicationLabel;
    });
    result = std::move(keys);
    return S::success;
}

Keychain::Status Keychain::deleteKeys(const KeyQuery& query)
{
    // An empty query would match every key of the store.
    if (!query.keyClass && !query.keyType && !query.applicationTag && !query.applicationLabel) {
        return S::param;
    }
    HashTablePtr match = keyQueryAttributes(query);
    const CallBound bound(callTimeLimit(), "Deleting keys");
    return bound.settle(clear(keyItemSchema(), match.get(), "Deleting keys", bound.cancellable()));
}
