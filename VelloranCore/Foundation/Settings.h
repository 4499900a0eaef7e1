#pragma once

#include "VelloranCore/Foundation/UserDefaultsBackedWithConverter.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// Every user preference, each under a fixed key of the user defaults with a fixed default. Nothing is
// cached: each read goes to the database, each write straight into it. Reading never fails (a key
// holding another type reads as the default silently; a stored form that does not convert reads as
// the default and is reported once). Any thread may read and write; a modify call (read, change,
// write back) is not atomic across threads.
//
// Five switches the settings panes bind to are Qt properties whose setters announce each change.
class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checkAvailabilityOnLoad READ checkAvailabilityOnLoad WRITE setCheckAvailabilityOnLoad NOTIFY
            checkAvailabilityOnLoadChanged)
    Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
    Q_PROPERTY(bool launchOnStart READ launchOnStart WRITE setLaunchOnStart NOTIFY launchOnStartChanged)
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)
    Q_PROPERTY(bool useTabForNewConnection READ useTabForNewConnection WRITE setUseTabForNewConnection NOTIFY
            useTabForNewConnectionChanged)

public:
    // Where manual pages of ssh options are opened.
    enum class ManViewer : int { terminal = 0, dash = 1 };
    static std::optional<ManViewer> manViewerFromRawValue(qint64 rawValue);

    // A Settings object over the given database (the program's own when none is given). The path
    // defaults are taken from the home folder as it is now.
    explicit Settings(std::shared_ptr<UserDefaults> storage = nullptr);
    ~Settings() override;

    // The shared settings, created on first use over UserDefaults::standard().
    static Settings& manager();
    // Replaces the shared settings; null makes the next manager() create a fresh object (tests start
    // from a clean state this way). References to the replaced object must not be used afterwards.
    static void setManager(std::shared_ptr<Settings> settings);

    const std::shared_ptr<UserDefaults>& storage() const { return m_storage; }

#define VELLORAN_SETTING(Type, name, Name)                                                                             \
    Type name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name.wrappedValue();                                                                                \
    }                                                                                                                  \
    void set##Name(const Type& value)                                                                                  \
    {                                                                                                                  \
        m_##name.setWrappedValue(value);                                                                               \
    }                                                                                                                  \
    void modify##Name(const std::function<void(Type&)>& change)                                                        \
    {                                                                                                                  \
        Type value = name();                                                                                           \
        change(value);                                                                                                 \
        set##Name(value);                                                                                              \
    }

    VELLORAN_SETTING(QString, sshTerminal, SshTerminal)
    VELLORAN_SETTING(QString, knownHostsFilePath, KnownHostsFilePath)
    VELLORAN_SETTING(QString, configFilePath, ConfigFilePath)
    VELLORAN_SETTING(std::optional<QString>, defaultConnectionCommand, DefaultConnectionCommand)
    VELLORAN_SETTING(QStringList, favoriteTags, FavoriteTags)
    VELLORAN_SETTING(bool, autoSaveForConnections, AutoSaveForConnections)
    VELLORAN_SETTING(bool, doNotShowAliasWarning, DoNotShowAliasWarning)
    VELLORAN_SETTING(bool, doNotShowKhownHostDeleteWarning, DoNotShowKhownHostDeleteWarning)
    VELLORAN_SETTING(bool, doNotShowEntryDeleteWarning, DoNotShowEntryDeleteWarning)
    VELLORAN_SETTING(bool, doNotShowPubExtWarning, DoNotShowPubExtWarning)
    VELLORAN_SETTING(bool, doNotShowIncludePatternWarning, DoNotShowIncludePatternWarning)
    VELLORAN_SETTING(bool, copyToHostFromKeyPairGeneration, CopyToHostFromKeyPairGeneration)
    VELLORAN_SETTING(bool, addToHostFromKeyPairGeneration, AddToHostFromKeyPairGeneration)
    VELLORAN_SETTING(bool, allowAppleScript, AllowAppleScript)
    VELLORAN_SETTING(bool, allowURLHandling, AllowURLHandling)
    VELLORAN_SETTING(qint64, lastSelectedEntry, LastSelectedEntry)
    VELLORAN_SETTING(qint64, aliasWarningShowCount, AliasWarningShowCount)
    VELLORAN_SETTING(qint64, keySizeRSA, KeySizeRSA)
    VELLORAN_SETTING(qint64, keySizeECDSA, KeySizeECDSA)
    VELLORAN_SETTING(qint64, keyTypeLastUsed, KeyTypeLastUsed)
    VELLORAN_SETTING(qint64, lastNewFeaturesVersion, LastNewFeaturesVersion)
    VELLORAN_SETTING(std::optional<QByteArray>, bookmarkData, BookmarkData)
    VELLORAN_SETTING(std::optional<QByteArray>, knownHostsBookmarkData, KnownHostsBookmarkData)
    VELLORAN_SETTING(ManViewer, manViewer, ManViewer)
    VELLORAN_SETTING(QSet<QString>, collapsedGroups, CollapsedGroups)
    VELLORAN_SETTING(QSet<QString>, collapsedKeyValueGroups, CollapsedKeyValueGroups)
#undef VELLORAN_SETTING

    bool checkAvailabilityOnLoad() const;
    void setCheckAvailabilityOnLoad(bool value);
    bool showMenuBarIcon() const;
    void setShowMenuBarIcon(bool value);
    bool launchOnStart() const;
    void setLaunchOnStart(bool value);
    bool showDockIcon() const;
    void setShowDockIcon(bool value);
    bool useTabForNewConnection() const;
    void setUseTabForNewConnection(bool value);

    // The user's connection commands ("connectionCommands") and the folders in which key files are
    // listed ("identityKeysLocations"). Their record types belong to other modules; a record type R
    // provides `static std::optional<R> fromJson(const QJsonObject&)` and `QJsonObject toJson() const`.
    // The list is stored as the bytes of a JSON array of the records. A record that does not decode
    // makes the whole stored list read as the default. The key locations' default is one location:
    // {"url": file URL of Utils::homeDir() + "/.ssh", "publicKeyExtension": "pub",
    // "privateKeyExtension": ""}.
    template <class R> QList<R> connectionCommands() const
    {
        return recordList<R>(QStringLiteral("connectionCommands"), QJsonArray()).wrappedValue();
    }
    template <class R> void setConnectionCommands(const QList<R>& commands)
    {
        recordList<R>(QStringLiteral("connectionCommands"), QJsonArray()).setWrappedValue(commands);
    }
    template <class R> QList<R> identityKeysLocations() const
    {
        return recordList<R>(QStringLiteral("identityKeysLocations"), m_defaultKeyLocations).wrappedValue();
    }
    template <class R> void setIdentityKeysLocations(const QList<R>& locations)
    {
        recordList<R>(QStringLiteral("identityKeysLocations"), m_defaultKeyLocations).setWrappedValue(locations);
    }

    // The shell start-up files into which installing the agent wrote its SSH_AUTH_SOCK line
    // ("agentShellStartupFiles"), so that disabling removes the line from those alone; none when no
    // install has recorded any (an earlier version installed the agent, or none ever did).
    std::optional<QStringList> agentShellStartupFiles() const;
    void setAgentShellStartupFiles(const QStringList& files);

    // True once the welcome has been finished ("welcomeScreeenShowed"), and also when an earlier run
    // stored a terminal or a launch-at-login choice.
    bool welcomeScreenWasShowed() const;
    void setWelcomeScreenWasShowed(bool value);

    // Writes pending changes to the file at once.
    void synchronize();

signals:
    void checkAvailabilityOnLoadChanged(bool value);
    void showMenuBarIconChanged(bool value);
    void launchOnStartChanged(bool value);
    void showDockIconChanged(bool value);
    void useTabForNewConnectionChanged(bool value);

private:
    template <class R>
    UserDefaultsBackedWithConverter<QList<R>, QByteArray> recordList(
        const QString& key, const QJsonArray& fallback) const
    {
        auto decode = [](const QByteArray& bytes) -> std::optional<QList<R>> {
            QJsonParseError error {};
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError || !document.isArray()) {
                return std::nullopt;
            }
            QList<R> records;
            for (const QJsonValue& element : document.array()) {
                if (!element.isObject()) {
                    return std::nullopt;
                }
                std::optional<R> record = R::fromJson(element.toObject());
                if (!record) {
                    return std::nullopt;
                }
                records.append(std::move(*record));
            }
            return records;
        };
        auto encode = [](const QList<R>& records) -> std::optional<QByteArray> {
            QJsonArray array;
            for (const R& record : records) {
                array.append(record.toJson());
            }
            return QJsonDocument(array).toJson(QJsonDocument::Compact);
        };
        const QList<R> defaultValue
            = decode(QJsonDocument(fallback).toJson(QJsonDocument::Compact)).value_or(QList<R>());
        return UserDefaultsBackedWithConverter<QList<R>, QByteArray>(key, defaultValue, m_storage, encode, decode,
            [encode](const QList<R>& records) { return QString::fromUtf8(encode(records).value_or(QByteArray())); });
    }

    std::shared_ptr<UserDefaults> m_storage;
    QJsonArray m_defaultKeyLocations;

    UserDefaultsBacked<QString> m_sshTerminal;
    UserDefaultsBacked<QString> m_knownHostsFilePath;
    UserDefaultsBacked<QString> m_configFilePath;
    UserDefaultsBacked<std::optional<QString>> m_defaultConnectionCommand;
    UserDefaultsBacked<QStringList> m_favoriteTags;
    UserDefaultsBacked<bool> m_checkAvailabilityOnLoad;
    UserDefaultsBacked<bool> m_showMenuBarIcon;
    UserDefaultsBacked<bool> m_launchOnStart;
    UserDefaultsBacked<bool> m_showDockIcon;
    UserDefaultsBacked<bool> m_autoSaveForConnections;
    UserDefaultsBacked<bool> m_doNotShowAliasWarning;
    UserDefaultsBacked<bool> m_doNotShowKhownHostDeleteWarning;
    UserDefaultsBacked<bool> m_doNotShowEntryDeleteWarning;
    UserDefaultsBacked<bool> m_doNotShowPubExtWarning;
    UserDefaultsBacked<bool> m_doNotShowIncludePatternWarning;
    UserDefaultsBacked<bool> m_copyToHostFromKeyPairGeneration;
    UserDefaultsBacked<bool> m_addToHostFromKeyPairGeneration;
    UserDefaultsBacked<bool> m_allowAppleScript;
    UserDefaultsBacked<bool> m_allowURLHandling;
    UserDefaultsBacked<bool> m_useTabForNewConnection;
    UserDefaultsBacked<qint64> m_lastSelectedEntry;
    UserDefaultsBacked<qint64> m_aliasWarningShowCount;
    UserDefaultsBacked<qint64> m_keySizeRSA;
    UserDefaultsBacked<qint64> m_keySizeECDSA;
    UserDefaultsBacked<qint64> m_keyTypeLastUsed;
    UserDefaultsBacked<qint64> m_lastNewFeaturesVersion;
    UserDefaultsBacked<std::optional<QByteArray>> m_bookmarkData;
    UserDefaultsBacked<std::optional<QByteArray>> m_knownHostsBookmarkData;
    UserDefaultsBackedWithConverter<ManViewer, qint64> m_manViewer;
    UserDefaultsBackedWithConverter<QSet<QString>, QStringList> m_collapsedGroups;
    UserDefaultsBackedWithConverter<QSet<QString>, QStringList> m_collapsedKeyValueGroups;
};
