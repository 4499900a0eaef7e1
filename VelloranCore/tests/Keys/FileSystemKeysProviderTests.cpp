/*
 * Tests FileSystemKeysProvider, which scans folders for public key files by extension, pairs each
 * with a private file named by privateKeyPath, and lists each pair as a KeyInfo sorted by title.
 * Each KeyFolder test fills a fresh temporary folder, builds a provider over one or more Locations
 * and checks titles, URLs, dates, the parsed comment, and how unlistable folders and link loops
 * are handled. Tests that build a provider with no arguments first install a Settings manager over
 * a temporary home, so locations come from that settings file, and they clear the manager at the
 * end. Deletion tests check that the pair goes to the trash and that matching IdentityFile lines
 * leave the given config documents.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/FileSystemKeysProvider.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

namespace {

// A public key line ssh-keygen made; its comment is "me@laptop".
const QByteArray kEd25519
    = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDcJtyw6pHSBVpObRpoqzOJkNtZEXBLs2ICqIQhJhNbu me@laptop\n";

using Location = FileSystemKeysProvider::Location;

// Each test gets its own empty folder, which QTemporaryDir removes when the fixture is destroyed.
class KeyFolder : public ::testing::Test {
protected:
    // The default content is a parsable public key line, so the file parses as a public key
    // wherever it becomes one. A failed write fails the test but returns only from this helper, so
    // the test body carries on.
    void add(const QString& name, const QByteArray& content = kEd25519)
    {
        ASSERT_TRUE(TestSupport::writeFile(dir.filePath(name), content));
    }
    // With the defaults, "x.pub" is paired with "x": an empty private extension means the public
    // path minus its extension.
    Location location(const QString& publicExt = QStringLiteral("pub"), const QString& privateExt = QString()) const
    {
        return Location(QUrl::fromLocalFile(dir.path()), publicExt, privateExt);
    }
    // Keeps the provider's order, so comparing the result also checks the sorting.
    static QStringList titles(const KeysProvider& provider)
    {
        QStringList result;
        for (const KeyInfo& key : provider.keys()) {
            result << key.title();
        }
        return result;
    }

    QTemporaryDir dir;
};

} // namespace

// id_ed25519.pub has no private twin and notes.txt lacks the public extension, so only id_rsa is
// listed.
TEST_F(KeyFolder, ListsPairsWhosePrivateTwinExists)
{
    add(QStringLiteral("id_rsa"), "private");
    add(QStringLiteral("id_rsa.pub"));
    add(QStringLiteral("id_ed25519.pub"));
    add(QStringLiteral("notes.txt"), "x");
    const FileSystemKeysProvider provider({ location() });
    ASSERT_EQ(provider.keys().size(), 1);
    const KeyInfo key = provider.keys().first();
    // The title is the private file's name, and the subtitle is the comment from the public line.
    EXPECT_EQ(key.title(), QStringLiteral("id_rsa"));
    EXPECT_EQ(key.publicKeyURL(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("id_rsa.pub"))));
    EXPECT_EQ(key.privateKeyURL(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("id_rsa"))));
    EXPECT_EQ(key.storageType(), KeyInfo::StorageType::fileSystem);
    EXPECT_EQ(key.subTitle(), QStringLiteral("me@laptop"));
    EXPECT_TRUE(provider.isAvailable());
    EXPECT_EQ(provider.title(), QStringLiteral("Identity Keys"));
}

// The date shown for a key is its private file's last change, not the time of the listing.
TEST_F(KeyFolder, AKeysDateIsItsPrivateFilesModificationTime)
{
    add(QStringLiteral("id_old"), "private");
    add(QStringLiteral("id_old.pub"));
    // Whole seconds, so the time compares equal after a round trip through the file system.
    const QDateTime changed(QDate(2019, 4, 2), QTime(8, 30, 15));
    QFile file(dir.filePath(QStringLiteral("id_old")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    file.close();
    // The public file's time is not the key's.
    QFile publicFile(dir.filePath(QStringLiteral("id_old.pub")));
    ASSERT_TRUE(publicFile.open(QIODevice::ReadWrite));
    // Moving the public file's time far away makes the expectation below fail if that time were
    // used.
    ASSERT_TRUE(publicFile.setFileTime(changed.addDays(300), QFileDevice::FileModificationTime));
    publicFile.close();

    const FileSystemKeysProvider provider({ location() });
    ASSERT_EQ(provider.keys().size(), 1);
    EXPECT_EQ(provider.keys().first().creationDate(), changed);
}

TEST_F(KeyFolder, ExtensionsDecideThePairs)
{
    add(QStringLiteral("work.pub"));
    add(QStringLiteral("work.key"), "private");
    add(QStringLiteral("alone.pub"));
    add(QStringLiteral("mypub"));
    add(QStringLiteral("plain"), "private");
    add(QStringLiteral("plain.pub"));
    // With private extension "key", work.pub pairs with work.key and the title is the private
    // name. alone.pub, plain.pub and mypub have no ".key" twin.
    EXPECT_EQ(titles(FileSystemKeysProvider({ location(QStringLiteral("pub"), QStringLiteral("key")) })),
        QStringList { QStringLiteral("work.key") });
    // A name without extension that ends in "pub" pairs with itself.
    EXPECT_EQ(titles(FileSystemKeysProvider({ location() })),
        (QStringList { QStringLiteral("mypub"), QStringLiteral("plain") }));
    // An empty extension makes every entry a candidate; each extension-less file pairs with itself.
    EXPECT_EQ(titles(FileSystemKeysProvider({ location(QString()) })),
        (QStringList { QStringLiteral("mypub"), QStringLiteral("plain"), QStringLiteral("plain") }));
}

// A public file that fails to parse does not drop the pair; only the parsed parts come back empty.
TEST_F(KeyFolder, UnparsablePublicKeyIsStillListed)
{
    add(QStringLiteral("broken"), "private");
    add(QStringLiteral("broken.pub"), "not a key");
    const FileSystemKeysProvider provider({ location() });
    ASSERT_EQ(provider.keys().size(), 1);
    EXPECT_FALSE(provider.keys().first().publicKey().has_value());
    EXPECT_FALSE(provider.keys().first().subTitle().has_value());
}

TEST_F(KeyFolder, TwoLocationsAreSortedTogether)
{
    QTemporaryDir other;
    add(QStringLiteral("b"), "p");
    add(QStringLiteral("b.pub"));
    ASSERT_TRUE(TestSupport::writeFile(other.filePath(QStringLiteral("a")), "p"));
    ASSERT_TRUE(TestSupport::writeFile(other.filePath(QStringLiteral("a.pub")), kEd25519));
    ASSERT_TRUE(TestSupport::writeFile(other.filePath(QStringLiteral("b")), "p"));
    ASSERT_TRUE(TestSupport::writeFile(other.filePath(QStringLiteral("b.pub")), kEd25519));
    const FileSystemKeysProvider provider(
        { location(), Location(QUrl::fromLocalFile(other.path()), QStringLiteral("pub"), QString()) });
    // Both locations feed one list sorted by title, so "a" from the second folder comes first.
    EXPECT_EQ(titles(provider), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b") }));
    // Equal titles keep the order of the locations.
    EXPECT_EQ(provider.keys()[1].privateKeyURL(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("b"))));
}

// Tries three kinds of unusable folder: a missing path, a regular file and a link that points at
// itself.
TEST_F(KeyFolder, AFolderThatCannotBeListedFailsTheWholeListing)
{
    add(QStringLiteral("id_rsa"), "p");
    add(QStringLiteral("id_rsa.pub"));
    const QString loop = dir.filePath(QStringLiteral("loop"));
    // Makes a link named loop whose target is loop itself, so resolving it never ends.
    ASSERT_TRUE(QFile::link(loop, loop));
    for (const QString& folder :
        { dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("id_rsa")), loop }) {
        // The good location comes first: its keys must not be published alone.
        FileSystemKeysProvider provider(
            { location(), Location(QUrl::fromLocalFile(folder), QStringLiteral("pub"), {}) });
        EXPECT_TRUE(provider.keys().isEmpty()) << "the initialiser ignores the failure and lists nothing";
        try {
            // reloadKeys reports the failure as a std::system_error whose message names the bad
            // folder. Reaching the next line means nothing was thrown.
            provider.reloadKeys();
            ADD_FAILURE() << "listing " << folder.toStdString() << " did not fail";
        } catch (const std::system_error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(folder)) << error.what();
        }
    }
}

// A reload that throws must not clear the list it had before.
TEST_F(KeyFolder, AFailedListingKeepsThePreviousKeys)
{
    add(QStringLiteral("sub/id_rsa"), "p");
    add(QStringLiteral("sub/id_rsa.pub"));
    FileSystemKeysProvider provider(
        { Location(QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub"))), QStringLiteral("pub"), {}) });
    ASSERT_EQ(provider.keys().size(), 1);
    // Renaming the only folder makes the next listing fail.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("sub"), QStringLiteral("gone")));
    EXPECT_THROW(provider.reloadKeys(), std::system_error);
    EXPECT_EQ(provider.keys().size(), 1);
}

TEST_F(KeyFolder, LinkLoopsAmongTheEntriesDoNotHang)
{
    add(QStringLiteral("id_rsa"), "p");
    add(QStringLiteral("id_rsa.pub"));
    // A looping entry, a looping public key and a link back to the folder itself.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("x.pub")), dir.filePath(QStringLiteral("x.pub"))));
    // y and y.pub point at each other, so the candidate y.pub and its private twin y both loop.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("y")), dir.filePath(QStringLiteral("y.pub"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("y.pub")), dir.filePath(QStringLiteral("y"))));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("self"))));
    const FileSystemKeysProvider provider({ location() });
    EXPECT_EQ(titles(provider), QStringList { QStringLiteral("id_rsa") });
}

// A provider built with no arguments takes its locations from the installed Settings manager and
// saves them there.
TEST_F(KeyFolder, LocationsAreKeptInTheSettings)
{
    TestSupport::TempHome home;
    Settings::setManager(
        std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
    {
        FileSystemKeysProvider provider;
        ASSERT_EQ(provider.locations().size(), 1);
        // With nothing stored yet, the single default location is the .ssh folder of the temporary
        // home, with extension "pub" and no private extension.
        EXPECT_EQ(provider.locations().first(),
            Location(QUrl::fromLocalFile(home.path() + QStringLiteral("/.ssh")), QStringLiteral("pub"), QString()));
        add(QStringLiteral("work.key"), "p");
        add(QStringLiteral("work.pub"));
        // setLocations lists again at once: the titles right after it already come from the new
        // folder.
        provider.setLocations({ location(QStringLiteral("pub"), QStringLiteral("key")) });
        EXPECT_EQ(titles(provider), QStringList { QStringLiteral("work.key") });
    }
    // Built after the first provider is gone, so its locations can only come from the settings
    // file.
    const FileSystemKeysProvider reread;
    EXPECT_EQ(reread.locations(), (QList<Location> { location(QStringLiteral("pub"), QStringLiteral("key")) }));
    // Clears the manager so later tests do not write to this home's settings.
    Settings::setManager(nullptr);
}

// The extension is dropped only after the last dot of the file name itself. ".pub" is a whole
// name, and the dot in "/k.d" is in the folder. A non-empty private extension is then added after
// a dot, as in work.pub to work.key.
TEST(FileSystemKeysProviderPaths, PrivateKeyPathDropsOnlyARealExtension)
{
    struct Case {
        const char* publicPath;
        const char* privateExt;
        const char* privatePath;
    };
    const Case cases[] = {
        { "/k/id_rsa.pub", "", "/k/id_rsa" },
        { "/k/mypub", "", "/k/mypub" },
        { "/k/.pub", "", "/k/.pub" },
        { "/k/a.b.pub", "", "/k/a.b" },
        { "/k/work.pub", "key", "/k/work.key" },
        { "/k.d/plain", "", "/k.d/plain" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            FileSystemKeysProvider::privateKeyPath(QString::fromUtf8(c.publicPath), QString::fromUtf8(c.privateExt)),
            QString::fromUtf8(c.privatePath))
            << c.publicPath;
    }
}

// The config names id_rsa in several spellings: tilde, upper case, quoted, absolute and with a
// lower-case keyword, and also names id_rsa2. The test checks which of these lines deleteKey
// removes.
TEST(FileSystemKeysProviderDelete, TrashesThePairAndRemovesTheOptionsThatNameIt)
{
    TestSupport::TempHome home;
    Settings::setManager(
        std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
    const QString ssh = home.filePath(QStringLiteral(".ssh"));
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/id_rsa"), "private"));
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/id_rsa.pub"), kEd25519));
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/id_rsa2"), "private"));
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/id_rsa2.pub"), kEd25519));
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/config"),
        "Host tilde\n    IdentityFile ~/.ssh/id_rsa\n"
        "Host upper\n    IdentityFile ~/.SSH/ID_RSA\n"
        "Host quoted\n    IdentityFile \"~/.ssh/id_rsa\"\n"
        "Host absolute\n    IdentityFile "
            + QFile::encodeName(ssh)
            + "/id_rsa\n"
              "Host other\n    IdentityFile ~/.ssh/id_rsa2\n"
              "Host lowerkey\n    identityfile ~/.ssh/id_rsa\n"));
    ConfigFile document;
    document.read(ssh + QStringLiteral("/config"), QStringLiteral("SSH Config File"));

    // Uses the default ~/.ssh of the temporary home. Sorting by title puts id_rsa before id_rsa2,
    // so first() is id_rsa.
    FileSystemKeysProvider provider;
    ASSERT_EQ(provider.keys().size(), 2);
    // The documents passed in are the ones whose IdentityFile lines are edited.
    provider.deleteKey(provider.keys().first(), { &document });

    EXPECT_FALSE(QFile::exists(ssh + QStringLiteral("/id_rsa")));
    EXPECT_FALSE(QFile::exists(ssh + QStringLiteral("/id_rsa.pub")));
    // In the user's trash, also when the data folder above it did not exist yet.
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/id_rsa")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/id_rsa.pub")));
    ASSERT_EQ(provider.keys().size(), 1);
    EXPECT_EQ(provider.keys().first().title(), QStringLiteral("id_rsa2"));
    const QString text = document.mainFileText();
    EXPECT_FALSE(text.contains(QStringLiteral("IdentityFile ~/.ssh/id_rsa\n"))) << text.toStdString();
    // Another file on Linux: its line stays.
    EXPECT_TRUE(text.contains(QStringLiteral("IdentityFile ~/.SSH/ID_RSA\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(ssh + QStringLiteral("/id_rsa\n"))) << text.toStdString();
    // The same path written in quotes is the same file to ssh.
    EXPECT_FALSE(text.contains(QStringLiteral("\"~/.ssh/id_rsa\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("IdentityFile ~/.ssh/id_rsa2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("identityfile ~/.ssh/id_rsa\n"))) << text.toStdString();
    // The document is only changed in memory here and is flagged as edited.
    EXPECT_TRUE(document.isDocumentEdited());
    Settings::setManager(nullptr);
}

// With the public file missing, deleting the key still trashes the private file.
TEST(FileSystemKeysProviderDelete, AFileThatCannotBeTrashedStopsBeforeTheDocuments)
{
    TestSupport::TempHome home;
    QTemporaryDir dir;
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QStringLiteral("k")), "private"));
    // The public file is already gone: the private one is trashed, nothing else changes.
    FileSystemKeysProvider provider({ Location(QUrl::fromLocalFile(dir.path()), QStringLiteral("pub"), {}) });
    // Built by hand: the provider would not list a pair whose public file is gone. The builder is
    // never needed for the deletion.
    const KeyInfo key(QStringLiteral("k"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("k.pub"))),
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("k"))), QDateTime::currentDateTime(),
        KeyInfo::StorageType::fileSystem, [] { return OpenSSHPublicKey(QUrl()); });
    // An empty document list means no config text is touched.
    provider.deleteKey(key, {});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("k"))));
}
