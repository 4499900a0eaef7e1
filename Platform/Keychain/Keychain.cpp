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
        default:
            // Unknown service, no owner, no reply, time-outs, a closed or unreachable bus.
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
Status service(SecretService*& result)
{
    result = nullptr;
    if (!Keychain::hasSessionBusAddress()) {
        return S::notAvailable;
    }
    GError* rawError = nullptr;
    ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    if (!bus) {
        return statusOf(ErrorPtr(rawError).get(), "Connecting to the session bus");
    }
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    result = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError);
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
    const char* operation)
{
    SecretService* raw = nullptr;
    if (const Status status = service(raw); status != S::success) {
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
        secretService.get(), schema, attributes, static_cast<SecretSearchFlags>(flags), nullptr, &rawError));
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
    const char* operation)
{
    SecretService* raw = nullptr;
    if (const Status status = service(raw); status != S::success) {
        return status;
    }
    ObjectPtr<SecretService> secretService(raw);
    ValuePtr value(secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
    GError* rawError = nullptr;
    const gboolean stored = secret_service_store_sync(secretService.get(), schema, attributes,
        SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value.get(), nullptr, &rawError);
    if (!stored) {
        return rawError ? statusOf(ErrorPtr(rawError).get(), operation) : S::internalComponent;
    }
    return S::success;
}

Status clear(const SecretSchema* schema, GHashTable* attributes, const char* operation)
{
    SecretService* raw = nullptr;
    if (const Status status = service(raw); status != S::success) {
        return status;
    }
    ObjectPtr<SecretService> secretService(raw);
    GError* rawError = nullptr;
    const gboolean removed = secret_service_clear_sync(secretService.get(), schema, attributes, nullptr, &rawError);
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
    switch (status) {
    case S::success:
        return QStringLiteral("No error.");
    case S::ioError:
        return QStringLiteral("A read or write error occurred while talking to the keyring.");
    case S::param:
        return QStringLiteral("One or more values passed to the keyring were not valid.");
    case S::userCanceled:
        return QStringLiteral("The user canceled the operation.");
    case S::notAvailable:
        return QStringLiteral("No keyring is available: no Secret Service (such as gnome-keyring or KeePassXC) "
                              "answers on the session bus.");
    case S::authFailed:
        return QStringLiteral("The keyring refused access.");
    case S::duplicateItem:
        return QStringLiteral("The item already exists in the keyring.");
    case S::itemNotFound:
        return QStringLiteral("The item could not be found in the keyring.");
    case S::interactionNotAllowed:
        return QStringLiteral("The keyring is locked and could not be unlocked.");
    case S::decode:
        return QStringLiteral("The keyring item's contents could not be decoded.");
    case S::internalComponent:
        return QStringLiteral("The keyring service failed.");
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
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", item.service);
    insert(match.get(), "account", item.account);
    ItemListPtr existing;
    const Status found = search(passwordSchema(), match.get(), false, false, existing, "Looking up a password");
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
    return store(passwordSchema(), attributes.get(), item.label, item.password, "Adding a password");
}

Keychain::Status Keychain::updateGenericPassword(const GenericPassword& item)
{
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", item.service);
    insert(match.get(), "account", item.account);
    ItemListPtr existing;
    if (const Status found = search(passwordSchema(), match.get(), false, false, existing, "Looking up a password");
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
    if (!secret_item_set_secret_sync(secretItem, value.get(), nullptr, &rawError)
        || !secret_item_set_label_sync(secretItem, item.label.toUtf8().constData(), nullptr, &rawError)
        || !secret_item_set_attributes_sync(secretItem, passwordSchema(), attributes.get(), nullptr, &rawError)) {
        return rawError ? statusOf(ErrorPtr(rawError).get(), "Updating a password") : S::internalComponent;
    }
    return S::success;
}

Keychain::Status Keychain::copyGenericPassword(
    const QString& service, const QString& account, bool returnData, GenericPassword& result)
{
    HashTablePtr match = newAttributes();
    insert(match.get(), "service", service);
    insert(match.get(), "account", account);
    ItemListPtr items;
    if (const Status found = search(passwordSchema(), match.get(), false, returnData, items, "Reading a password");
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
    return clear(passwordSchema(), match.get(), "Deleting a password");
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
    ItemListPtr existing;
    const Status found = search(keyItemSchema(), match.get(), false, false, existing, "Looking up a key");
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
    return store(keyItemSchema(), attributes.get(), item.label, item.value, "Adding a key");
}

Keychain::Status Keychain::copyMatchingKeys(const KeyQuery& query, QList<KeyItem>& result)
{
    result.clear();
    HashTablePtr match = keyQueryAttributes(query);
    ItemListPtr items;
    if (const Status found
        = search(keyItemSchema(), match.get(), query.matchAll, query.returnData, items, "Reading keys");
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
    return clear(keyItemSchema(), match.get(), "Deleting keys");
}
