/*
 * Holds the application's preferences, each a typed value bound to one key in a UserDefaults
 * store, with a default used while the key is unset. The store is the standard one unless another
 * is given. One shared instance is created lazily under a mutex, or replaced through setManager.
 * Each boolean property with a change signal writes through its wrapped value and then emits the
 * signal. A few keys are read and written directly on the store, without a wrapper.
 */
#include "VelloranCore/Foundation/Settings.h"

#include "VelloranCore/Foundation/Utils.h"

#include <QUrl>

#include <mutex>

namespace {
std::mutex managerMutex;
std::shared_ptr<Settings> sharedSettings;

// These helpers convert between QSet and QStringList so that set-valued settings are stored as
// string arrays. The list order follows the set's iteration order, which is unspecified.
QString describeSet(const QSet<QString>& set)
{
    return UserDefaultsValue<QStringList>::describe(QStringList(set.begin(), set.end()));
}

QSet<QString> setFromList(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

QStringList listFromSet(const QSet<QString>& set)
{
    return QStringList(set.begin(), set.end());
}

// A null storage means the standard defaults.
std::shared_ptr<UserDefaults> orStandard(std::shared_ptr<UserDefaults> storage)
{
    return storage ? std::move(storage) : UserDefaults::standard();
}
} // namespace

// Maps a stored integer to a viewer: 0 is terminal and 1 is dash. Any other number gives no value,
// so callers can reject it.
std::optional<Settings::ManViewer> Settings::manViewerFromRawValue(qint64 rawValue)
{
    switch (rawValue) {
    case 0:
        return ManViewer::terminal;
    case 1:
        return ManViewer::dash;
    default:
        return std::nullopt;
    }
}

// Members initialize in declaration order, so m_storage must be declared before every wrapped
// value that receives it. The default key location is the ssh directory as a file URL, with public
// keys ending in "pub" and private keys having no extension. The man viewer's read converter maps
// 1 to dash and every other number to terminal, so an unknown stored value reads back as terminal
// instead of failing as it would with manViewerFromRawValue.
Settings::Settings(std::shared_ptr<UserDefaults> storage)
    : m_storage(orStandard(std::move(storage)))
    , m_defaultKeyLocations { QJsonObject {
          { QStringLiteral("url"), QUrl::fromLocalFile(Utils::sshDir()).toString() },
          { QStringLiteral("publicKeyExtension"), QStringLiteral("pub") },
          { QStringLiteral("privateKeyExtension"), QString() },
      } }
    , m_sshTerminal(QStringLiteral("DefaultsSSHTerminal"), gnomeTerminalDesktopId, m_storage)
    , m_knownHostsFilePath(QStringLiteral("knownHostsFilePath"), Utils::knownHostsFile(), m_storage)
    , m_configFilePath(QStringLiteral("DefaultsConfigFilePath"), Utils::sshConfigFile(), m_storage)
    , m_defaultConnectionCommand(QStringLiteral("defaultConnectionCommand"), std::nullopt, m_storage)
    , m_favoriteTags(QStringLiteral("favoriteTags"),
          { QStringLiteral("Red"), QStringLiteral("Pink"), QStringLiteral("Yellow"), QStringLiteral("Green"),
              QStringLiteral("Blue"), QStringLiteral("Purple"), QStringLiteral("Gray") },
          m_storage)
    , m_checkAvailabilityOnLoad(QStringLiteral("checkAvailabilityOnLoad"), false, m_storage)
    , m_showMenuBarIcon(QStringLiteral("showMenuBarIcon"), true, m_storage)
    , m_launchOnStart(QStringLiteral("launchOnStart"), false, m_storage)
    , m_showDockIcon(QStringLiteral("showDockIcon"), true, m_storage)
    , m_autoSaveForConnections(QStringLiteral("autoSaveForConnections"), false, m_storage)
    , m_doNotShowAliasWarning(QStringLiteral("dontShowAliasWarning"), false, m_storage)
    , m_doNotShowKhownHostDeleteWarning(QStringLiteral("dontShowKhownHostDeleteWarning"), false, m_storage)
    , m_doNotShowEntryDeleteWarning(QStringLiteral("doNotShowEntryDeleteWarning"), false, m_storage)
    , m_doNotShowPubExtWarning(QStringLiteral("dontShowPubExtWarning"), false, m_storage)
    , m_doNotShowIncludePatternWarning(QStringLiteral("dontShowIncludePatternWarning"), false, m_storage)
    , m_copyToHostFromKeyPairGeneration(QStringLiteral("generateKeyPairCopyToHostCheck"), false, m_storage)
    , m_addToHostFromKeyPairGeneration(QStringLiteral("generateKeyPairAddToHost"), true, m_storage)
    , m_allowAppleScript(QStringLiteral("allowAppleScript"), false, m_storage)
    , m_allowURLHandling(QStringLiteral("allowURLHandling"), false, m_storage)
    , m_useTabForNewConnection(QStringLiteral("useTabForNewConnection"), true, m_storage)
    , m_lastSelectedEntry(QStringLiteral("lastSelectedEntry"), 0, m_storage)
    , m_aliasWarningShowCount(QStringLiteral("aliasWarningShowCount"), 0, m_storage)
    , m_keySizeRSA(QStringLiteral("keySizeRSA"), 3072, m_storage)
    , m_keySizeECDSA(QStringLiteral("keySizeECDSA"), 0, m_storage)
    , m_keyTypeLastUsed(QStringLiteral("keyTypeLast"), 0, m_storage)
    , m_lastNewFeaturesVersion(QStringLiteral("lastNewFeaturesVersion"), 0, m_storage)
    , m_bookmarkData(QStringLiteral("DefaultsBookmarkData"), std::nullopt, m_storage)
    , m_knownHostsBookmarkData(QStringLiteral("knownHostsBookmarkData"), std::nullopt, m_storage)
    , m_manViewer(
          QStringLiteral("manViewer"), ManViewer::terminal, m_storage,
          [](const ManViewer& viewer) { return std::optional<qint64>(static_cast<qint64>(viewer)); },
          [](const qint64& raw) { return std::optional<ManViewer>(raw == 1 ? ManViewer::dash : ManViewer::terminal); },
          [](const ManViewer& viewer) { return QString::number(static_cast<int>(viewer)); })
    , m_collapsedGroups(
          QStringLiteral("collapsedGroups"), {}, m_storage,
          [](const QSet<QString>& set) { return std::optional<QStringList>(listFromSet(set)); },
          [](const QStringList& list) { return std::optional<QSet<QString>>(setFromList(list)); }, describeSet)
    , m_collapsedKeyValueGroups(
          QStringLiteral("collapsedOptions"), {}, m_storage,
          [](const QSet<QString>& set) { return std::optional<QStringList>(listFromSet(set)); },
          [](const QStringList& list) { return std::optional<QSet<QString>>(setFromList(list)); }, describeSet)
{
    // The sidebar's row changes with every selection, a host made or deleted among them: the window never
    // waits for the disk to remember it.
    m_storage->writeLater(m_lastSelectedEntry.key());
}

Settings::~Settings() = default;

// Creates the shared instance on first use, and the lock makes concurrent first calls create only
// one. The returned reference stays valid only until setManager replaces the instance and releases
// the shared pointer held here.
Settings& Settings::manager()
{
    std::lock_guard lock(managerMutex);
    if (!sharedSettings) {
        sharedSettings = std::make_shared<Settings>();
    }
    return *sharedSettings;
}

// Passing null makes the next manager() call create a fresh instance on the standard store.
void Settings::setManager(std::shared_ptr<Settings> settings)
{
    std::lock_guard lock(managerMutex);
    sharedSettings = std::move(settings);
}

bool Settings::checkAvailabilityOnLoad() const
{
    return m_checkAvailabilityOnLoad.wrappedValue();
}

void Settings::setCheckAvailabilityOnLoad(bool value)
{
    // The value is stored before the signal, so slots that read the property see the new value.
    m_checkAvailabilityOnLoad.setWrappedValue(value);
    emit checkAvailabilityOnLoadChanged(value);
}

bool Settings::showMenuBarIcon() const
{
    return m_showMenuBarIcon.wrappedValue();
}

void Settings::setShowMenuBarIcon(bool value)
{
    m_showMenuBarIcon.setWrappedValue(value);
    emit showMenuBarIconChanged(value);
}

bool Settings::launchOnStart() const
{
    return m_launchOnStart.wrappedValue();
}

void Settings::setLaunchOnStart(bool value)
{
    m_launchOnStart.setWrappedValue(value);
    emit launchOnStartChanged(value);
}

bool Settings::showDockIcon() const
{
    return m_showDockIcon.wrappedValue();
}

void Settings::setShowDockIcon(bool value)
{
    m_showDockIcon.setWrappedValue(value);
    emit showDockIconChanged(value);
}

bool Settings::useTabForNewConnection() const
{
    return m_useTabForNewConnection.wrappedValue();
}

void Settings::setUseTabForNewConnection(bool value)
{
    m_useTabForNewConnection.setWrappedValue(value);
    emit useTabForNewConnectionChanged(value);
}

// The welcome screen counts as shown when its flag is set, or when the terminal key or the
// launch-on-start key has been stored, even without the flag.
bool Settings::welcomeScreenWasShowed() const
{
    if (m_storage->boolean(QStringLiteral("welcomeScreeenShowed")).value_or(false)) {
        return true;
    }
    return !m_storage->object(m_sshTerminal.key()).isUndefined()
        || !m_storage->object(m_launchOnStart.key()).isUndefined();
}

void Settings::setWelcomeScreenWasShowed(bool value)
{
    // Written directly on the store under the same key that welcomeScreenWasShowed reads, and no
    // signal is emitted.
    m_storage->setBool(QStringLiteral("welcomeScreeenShowed"), value);
}

void Settings::synchronize()
{
    m_storage->synchronize();
}

std::optional<QStringList> Settings::agentShellStartupFiles() const
{
    // An empty optional, as opposed to a stored empty list, tells that no list has been stored.
    return m_storage->stringArray(QStringLiteral("agentShellStartupFiles"));
}

void Settings::setAgentShellStartupFiles(const QStringList& files)
{
    m_storage->setStringArray(QStringLiteral("agentShellStartupFiles"), files);
}
