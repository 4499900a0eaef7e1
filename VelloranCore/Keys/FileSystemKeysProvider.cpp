/*
 * Lists the key pairs in the configured folders and removes them again. reloadKeys walks each
 * Location's folder through folderEntries and keeps the entries whose name ends with the public
 * extension and whose private twin (found by privateKeyPath) can be stat'ed. It then hands the
 * sorted KeyInfo list to setKeys; the constructors and setLocations reach it through
 * reloadIgnoringErrors, which only logs a failure. deleteKey trashes both files, lists again and
 * then strips the matching IdentityFile options from each given document. m_locations is the only
 * state these share.
 */
#include "FileSystemKeysProvider.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/Keyword.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace {

const Logger& logger()
{
    // A function-local static, so it is built once, on first use, even when several threads log at
    // the same time.
    static const Logger instance = Logger::core(QStringLiteral("FileSystemKeysProvider"));
    return instance;
}

// Lets unique_ptr close the directory on every way out of folderEntries, a throw included.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

[[noreturn]] void throwFileError(int error, const QString& path)
{
    // The generic category makes what() carry the path and the system's text for the errno value.
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

// The names directly inside a folder (hidden ones included, "." and ".." left out), sorted so that a
// listing is repeatable. Throws when the folder cannot be listed.
QStringList folderEntries(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
    if (!dir) {
        throwFileError(errno, folder);
    }
    QStringList names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // reset before the first call and after each entry.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(QFile::decodeName(name));
        }
        errno = 0;
    }
    if (errno != 0) {
        throwFileError(errno, folder);
    }
    // readdir gives no fixed order, so the names are sorted here.
    names.sort();
    return names;
}

// Something (a file or a folder) exists at the path, following links; a broken link or a link loop
// is nothing.
// When the file at the path was last changed; none when nothing is there.
std::optional<QDateTime> modificationTime(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // Whole seconds and nanoseconds are folded into milliseconds, and the rest of a millisecond is
    // dropped. For example, 12 s and 345678901 ns give 12345 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

} // namespace

FileSystemKeysProvider::Location::Location(QUrl url, QString publicExt, QString privateExt)
    : url(std::move(url))
    , publicKeyExtension(std::move(publicExt))
    , privateKeyExtension(std::move(privateExt))
{
}

std::optional<FileSystemKeysProvider::Location> FileSystemKeysProvider::Location::fromJson(const QJsonObject& object)
{
    const QJsonValue url = object.value(QStringLiteral("url"));
    const QJsonValue publicExt = object.value(QStringLiteral("publicKeyExtension"));
    const QJsonValue privateExt = object.value(QStringLiteral("privateKeyExtension"));
    // All three fields must be strings. An empty extension passes.
    if (!url.isString() || !publicExt.isString() || !privateExt.isString()) {
        return std::nullopt;
    }
    const QUrl folder(url.toString());
    // Only a valid file URL is kept, because reloadKeys needs a local folder path.
    if (!folder.isValid() || !folder.isLocalFile()) {
        return std::nullopt;
    }
    return Location(folder, publicExt.toString(), privateExt.toString());
}

QJsonObject FileSystemKeysProvider::Location::toJson() const
{
    return QJsonObject { { QStringLiteral("url"), url.toString() },
        { QStringLiteral("publicKeyExtension"), publicKeyExtension },
        { QStringLiteral("privateKeyExtension"), privateKeyExtension } };
}

// Delegates, so the stored locations get the same first listing as given ones.
FileSystemKeysProvider::FileSystemKeysProvider()
    : FileSystemKeysProvider(Settings::manager().identityKeysLocations<Location>())
{
}

FileSystemKeysProvider::FileSystemKeysProvider(QList<Location> locations)
    : m_locations(std::move(locations))
{
    reloadIgnoringErrors();
}

void FileSystemKeysProvider::setLocations(const QList<Location>& locations)
{
    m_locations = locations;
    // Stored before the listing, so the settings change even when a folder cannot be listed.
    Settings::manager().setIdentityKeysLocations(m_locations);
    reloadIgnoringErrors();
}

void FileSystemKeysProvider::reloadIgnoringErrors()
{
    try {
        reloadKeys();
    } catch (const std::exception& error) {
        // Logged only at debug level, and the published list keeps its old keys.
        logger().debug([&] { return QStringLiteral("Cannot list keys: ") + QString::fromUtf8(error.what()); });
    }
}

QString FileSystemKeysProvider::privateKeyPath(const QString& publicKeyPath, const QString& privateKeyExtension)
{
    const qsizetype slash = publicKeyPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = publicKeyPath.lastIndexOf(QLatin1Char('.'));
    // Only a dot inside the name, after its first character, starts an extension (".pub" has none).
    QString path = dot > slash + 1 ? publicKeyPath.left(dot) : publicKeyPath;
    if (!privateKeyExtension.isEmpty()) {
        path += QLatin1Char('.') + privateKeyExtension;
    }
    return path;
}

void FileSystemKeysProvider::reloadKeys()
{
    QList<KeyInfo> keys;
    for (const Location& location : std::as_const(m_locations)) {
        const QString folder = location.url.toLocalFile();
        // If any location throws here, the whole reload stops before setKeys, so no partial list
        // is ever published.
        for (const QString& name : folderEntries(folder)) {
            const QString publicPath = folder + QLatin1Char('/') + name;
            if (!publicPath.endsWith(location.publicKeyExtension)) {
                continue;
            }
            const QString privatePath = privateKeyPath(publicPath, location.privateKeyExtension);
            // A key file keeps no date of its own making: its last change is the nearest one there is.
            const std::optional<QDateTime> changed = modificationTime(privatePath);
            // A missing private file or a broken link leaves stat failing, so the public file
            // alone lists nothing.
            if (!changed) {
                continue;
            }
            const QUrl publicURL = QUrl::fromLocalFile(publicPath);
            // The public key is parsed only when KeyInfo first asks for it, through this builder.
            keys.append(KeyInfo(QFileInfo(privatePath).fileName(), publicURL, QUrl::fromLocalFile(privatePath),
                *changed, KeyInfo::StorageType::fileSystem, [publicURL] { return OpenSSHPublicKey(publicURL); }));
        }
    }
    // Stable, so keys that compare equal keep their folder and name order.
    std::stable_sort(keys.begin(), keys.end());
    setKeys(keys);
}

void FileSystemKeysProvider::deleteKey(const KeyInfo& key, const QList<ConfigFile*>& documents)
{
    if (!key.privateKeyURL()) {
        logger().error(QStringLiteral("Cannot delete key=") + key.description()
            + QStringLiteral(", error=it has no private key file"));
        return;
    }
    const QString privatePath = key.privateKeyURL()->toLocalFile();
    const QString publicPath = key.publicKeyURL().toLocalFile();
    logger().debug([&] {
        return QStringLiteral("Delete files ") + key.privateKeyURL()->toString() + QStringLiteral(" and ")
            + key.publicKeyURL().toString();
    });
    // Qt uses the home trash only when the data folder above it exists; otherwise it falls back to a
    // trash in the current folder, where nobody would look for the key.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    try {
        // The private file goes first. When the public move then fails, the private file is
        // already in the trash, and the listing and the documents are left as they were.
        for (const QString& path : { privatePath, publicPath }) {
            QFile file(path);
            if (!file.moveToTrash()) {
                throw std::runtime_error(
                    QStringLiteral("Cannot move %1 to the trash: %2").arg(path, file.errorString()).toStdString());
            }
        }
        // A throw here also skips the document edits, and the catch below logs it.
        reloadKeys();
        for (ConfigFile* document : documents) {
            logger().debug([&] {
                return QStringLiteral("Remove IdentityKey ") + key.title() + QStringLiteral(" from document ")
                    + document->fileURL();
            });
            removeIdentityFileOptions(privatePath, *document->managedObjectContext());
        }
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Cannot delete key=") + key.description() + QStringLiteral(", error=")
            + QString::fromUtf8(error.what()));
    }
}

void FileSystemKeysProvider::removeIdentityFileOptions(const QString& privateKeyPath, Store& store)
{
    const QString keyword = Keyword(Keyword::IdentityFile).name();
    // Both spellings a config may use for the same file, for example "~/.ssh/id_ed25519" and
    // "/home/u/.ssh/id_ed25519".
    const QString tildePath = Utils::path(QUrl::fromLocalFile(privateKeyPath));
    const QString absolutePath = Utils::normalizePath(privateKeyPath);
    FetchRequest<KeyValue> request;
    // Paths are compared exactly (~/.ssh/ID_RSA is another file than ~/.ssh/id_rsa), as ssh reads
    // them: a path with blanks is stored quoted.
    request.predicate = Predicate<KeyValue>(QStringLiteral("key == %@ AND (value == %@ OR value == %@)"),
        [keyword, tildePath, absolutePath](const KeyValue& option) {
            // Options without a value can name no file.
            if (option.key() != keyword || !option.value()) {
                return false;
            }
            const QString path = ConfigValue(Keyword::IdentityFile, *option.value()).word();
            return path == tildePath || path == absolutePath;
        });
    for (KeyValue* option : store.fetch(request)) {
        EntryEdit::removeOption(*option);
    }
}
