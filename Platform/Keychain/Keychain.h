#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

// The user's keyring, reached through the freedesktop Secret Service (libsecret).
//
// Two kinds of item live there: generic passwords (host passwords) and key items (the key store's
// public and private keys). Items always go to the default collection. Every call answers with a
// status in the style of the keychain statuses the rest of the system was designed around (0 for
// success, negative numbers for failures); `errorMessage` gives our own text for each of them.
//
// Without a session bus address every call fails at once with `Status::notAvailable`; nothing tries
// to start or find a bus. All calls are synchronous, may block while the keyring works (or asks the
// user to unlock it) and may be made from any thread; a time limit (setCallTimeLimit) bounds each of
// them. The methods are virtual so that callers can be tested with a keychain that fails on purpose.
class Keychain {
public:
    using Status = std::int32_t;

    // The statuses our calls answer with; the numbers are the Security framework's, which callers compare with.
    struct Statuses {
        static constexpr Status success = 0;
        static constexpr Status ioError = -36;
        static constexpr Status param = -50;
        static constexpr Status userCanceled = -128;
        static constexpr Status notAvailable = -25291;
        static constexpr Status authFailed = -25293;
        static constexpr Status duplicateItem = -25299;
        static constexpr Status itemNotFound = -25300;
        static constexpr Status interactionNotAllowed = -25308;
        static constexpr Status decode = -26275;
        static constexpr Status internalComponent = -2070;
    };

    // Our text for a status, to follow its number in a message (lower case, no full stop), or nothing
    // for a status we have no text for.
    static std::optional<QString> errorMessage(Status status);

    // One generic-password item (schema "org.quorvex.osx.velloran.connector").
    struct GenericPassword {
        QString service;
        QString account;
        QString label;
        QString generic; // free text attribute; the callers keep JSON there
        QByteArray password; // the secret; filled by copy calls only when asked for
        QDateTime creationDate; // set by the keyring; ignored when adding
    };

    // One key item (schema "org.quorvex.osx.velloran.secureenclave.key").
    struct KeyItem {
        QString keyClass; // keyClassPublic or keyClassPrivate
        QString keyType; // keyTypeECSECPrimeRandom for the key store's keys
        int sizeInBits = 0;
        QString applicationTag;
        QByteArray applicationLabel; // the key id; stored as lower-case hex
        std::optional<std::uint32_t> accessControl; // flags of a private key, e.g. 0x40000001
        QString label; // the key's title
        QByteArray value; // the secret: public point or PKCS#8 DER; filled by copy calls only when asked for
        QDateTime creationDate; // set by the keyring; ignored when adding
    };

    // Which key items a key call addresses; an absent field matches any value.
    struct KeyQuery {
        std::optional<QString> keyClass;
        std::optional<QString> keyType;
        std::optional<QString> applicationTag;
        std::optional<QByteArray> applicationLabel;
        bool returnData = false; // also read each item's secret
        bool matchAll = true; // false: at most one item
    };

    static constexpr const char* genericPasswordSchema = "org.quorvex.osx.velloran.connector";
    static constexpr const char* keySchema = "org.quorvex.osx.velloran.secureenclave.key";
    static constexpr const char* keyClassPublic = "public";
    static constexpr const char* keyClassPrivate = "private";
    // The elliptic-curve key type, spelled as the Security framework spells it.
    static constexpr const char* keyTypeECSECPrimeRandom = "73";
    // Access-control flags of a private key.
    static constexpr std::uint32_t accessControlPrivateKeyUsage = 0x40000000;
    static constexpr std::uint32_t accessControlUserPresence = 0x1;

    Keychain() = default;
    virtual ~Keychain() = default;
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The keychain of this process (the user's Secret Service), made on first use.
    static Keychain& defaultKeychain();

    // Bounds every later call: a call still waiting for the keyring when the limit has passed is
    // cancelled and answers notAvailable (a keyring that is stopped or hung never answers, and the
    // bus's own time-out is 25 s for each of the several messages a call sends). Zero, the default,
    // sets no bound of our own. An unlock prompt shown by the keyring counts against the limit.
    void setCallTimeLimit(std::chrono::milliseconds limit) { m_callTimeLimitMs = limit.count(); }
    std::chrono::milliseconds callTimeLimit() const { return std::chrono::milliseconds(m_callTimeLimitMs.load()); }

    // True when a Secret Service answers on the session bus: its name is owned or can be activated.
    // False at once without a session bus address; otherwise asks the bus with this time limit.
    virtual bool isServiceAvailable(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

    // Adds a generic password. duplicateItem when an item with the same service and account exists.
    virtual Status addGenericPassword(const GenericPassword& item);
    // Changes label, generic attribute and password of the item with that service and account.
    virtual Status updateGenericPassword(const GenericPassword& item);
    // Reads the first item with that service and account; its password only when returnData is true.
    virtual Status copyGenericPassword(
        const QString& service, const QString& account, bool returnData, GenericPassword& result);
    // Deletes every item with that service and account; itemNotFound when there was none.
    virtual Status deleteGenericPasswords(const QString& service, const QString& account);

    // Adds a key item. duplicateItem when an item of the same class and application label exists.
    virtual Status addKey(const KeyItem& item);
    // Reads the matching key items, oldest first; itemNotFound when none matches.
    virtual Status copyMatchingKeys(const KeyQuery& query, QList<KeyItem>& result);
    // Deletes every matching key item; itemNotFound when none matches.
    virtual Status deleteKeys(const KeyQuery& query);

    // True when the environment names a session bus (DBUS_SESSION_BUS_ADDRESS, or the user bus
    // socket in XDG_RUNTIME_DIR).
    static bool hasSessionBusAddress();

private:
    std::atomic<std::int64_t> m_callTimeLimitMs { 0 };
};
