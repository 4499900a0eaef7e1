#include "ConfigFixture.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/DiskState.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* entry : document.fetch(FetchRequest<ConfigEntry> {})) {
        if (entry->alias() == alias) {
            return entry;
        }
    }
    return nullptr;
}

using DocumentState = ConfigFixture;

// One user action: a change, then the end of its undo step.
void act(ConfigFile& document, const std::function<void()>& change)
{
    change();
    document.undoManager()->endImplicitGroup();
}

TEST_F(DocumentState, TheEditedMarkIsOnExactlyWhileTheModelDiffersFromTheSavedState)
{
    write(QStringLiteral("config"), "Host a\n    User one\n");
    auto document = open();
    UndoStack& undo = *document->undoManager();
    ConfigEntry* host = entryNamed(*document, QStringLiteral("a"));
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(document->isDocumentEdited()) << "as read";

    // Each row: what happens, then whether the document differs from what was last saved.
    const std::pair<std::function<void()>, bool> steps[] = {
        { [&] { act(*document, [&] { ModelTestAccess::setUser(host, QStringLiteral("two")); }); }, true },
        { [&] { undo.undo(); }, false },
        { [&] { undo.redo(); }, true },
        { [&] { document->save(); }, false },
        { [&] { undo.undo(); }, true }, // back before the save: differs from the file
        { [&] { undo.redo(); }, false },
        { [&] { act(*document, [&] { ModelTestAccess::setUser(host, QStringLiteral("three")); }); }, true },
        { [&] { act(*document, [&] { ModelTestAccess::setUser(host, QStringLiteral("four")); }); }, true },
        { [&] { undo.undo(); }, true },
        { [&] { undo.undo(); }, false },
        // Undone past the saved state, then a new change: the saved state is no longer reachable.
        { [&] { undo.undo(); }, true },
        { [&] { act(*document, [&] { ModelTestAccess::setUser(host, QStringLiteral("five")); }); }, true },
        { [&] { undo.undo(); }, true },
        { [&] { document->save(); }, false },
        // A change without an undo step (tag definitions) stays until saved.
        { [&] { document->updateChangeCount(InMemoryDocument::ChangeType::done); }, true },
        { [&] { document->save(); }, false },
    };
    int row = 0;
    for (const auto& [step, edited] : steps) {
        SCOPED_TRACE(row++);
        step();
        EXPECT_EQ(document->isDocumentEdited(), edited);
    }
}

TEST_F(DocumentState, TheEditedMarkIsAnnouncedWhenItChanges)
{
    write(QStringLiteral("config"), "Host a\n");
    auto document = open();
    QList<bool> announced;
    QObject::connect(
        document.get(), &InMemoryDocument::documentEditedChanged, [&](bool edited) { announced.append(edited); });
    act(*document, [&] { ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("a")), QStringLiteral("u")); });
    document->undoManager()->undo();
    document->undoManager()->redo();
    document->save();
    EXPECT_EQ(announced, QList<bool>({ true, false, true, false }));
}

TEST_F(DocumentState, AConfigThatCannotBeReadIsReadOnlyAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        { "a folder", [&] { ASSERT_TRUE(QDir().mkpath(config())); }, "could not be read: it is a folder, not a file." },
        { "no permission",
            [&] {
                write(QStringLiteral("config"), "Host a\n");
                ::chmod(QFile::encodeName(config()).constData(), 0);
            },
            "could not be read: Permission denied." },
        { "reading stopped part-way", [&] { write(QStringLiteral("config"), QByteArray("Host a\nHost b\0c\n", 15)); },
            "could not be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(config()).removeRecursively();
        QFile::remove(config());
        c.make();
        if (QByteArray(c.name) == "no permission" && QFile(config()).open(QIODevice::ReadOnly)) {
            continue; // running with the right to read every file
        }
        auto document = open();
        EXPECT_FALSE(document->isReadCompletely());
        EXPECT_TRUE(document->isReadOnly());
        EXPECT_TRUE(document->readOnlyReason().startsWith(QStringLiteral("~/.ssh/config ")))
            << document->readOnlyReason().toStdString();
        EXPECT_TRUE(document->readOnlyReason().contains(QString::fromLatin1(c.reason)))
            << document->readOnlyReason().toStdString();
        EXPECT_FALSE(document->isDocumentEdited()) << "as opened";
        act(*document, [&] {
            ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("mine"));
        });
        document->updateChangeCount(InMemoryDocument::ChangeType::done);
        EXPECT_FALSE(document->isDocumentEdited()) << "nothing of it can be saved";

        // Fixed and read again, it can be edited.
        QDir(config()).removeRecursively();
        ::chmod(QFile::encodeName(config()).constData(), 0600);
        write(QStringLiteral("config"), "Host a\n");
        document->revert(config(), document->fileType());
        EXPECT_FALSE(document->isReadOnly());
        EXPECT_TRUE(document->readOnlyReason().isEmpty());
    }
    // A file that is not there yet is simply empty, and editable.
    QFile::remove(config());
    EXPECT_FALSE(open()->isReadOnly());
}

struct ForeignChange {
    const char* name;
    const char* changedFile; // written by another program after the document was read
    const char* editedHost; // edited in the document before the save
    bool refused;
};

TEST_F(DocumentState, ASaveNeverReplacesAFileAnotherProgramChanged)
{
    const ForeignChange cases[] = {
        { "main file changed", "config", "main", true },
        { "main file changed, only an included host edited", "config", "inc", true },
        { "included file changed and edited", "inc.conf", "inc", true },
        // The save does not replace an included file it has no edit for.
        { "included file changed, not edited", "inc.conf", "main", false },
        { "nothing changed", nullptr, "inc", false },
    };
    for (const ForeignChange& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("config"), "Include inc.conf\nHost main\n    User m\n");
        write(QStringLiteral("inc.conf"), "Host inc\n    User i\n");
        auto document = open();
        ASSERT_TRUE(document->filesChangedOnDisk().isEmpty());
        act(*document, [&] {
            ModelTestAccess::setUser(entryNamed(*document, QString::fromLatin1(c.editedHost)), QStringLiteral("new"));
        });
        QString changedPath;
        if (c.changedFile) {
            changedPath = path(QString::fromLatin1(c.changedFile));
            QByteArray theirs = read(QString::fromLatin1(c.changedFile));
            theirs.append("Host theirs\n    User t\n");
            write(QString::fromLatin1(c.changedFile), theirs);
        }
        const auto before = std::make_pair(read(QStringLiteral("config")), read(QStringLiteral("inc.conf")));
        EXPECT_EQ(document->filesChangedOnDisk().size(), c.refused ? 1 : 0);

        if (c.refused) {
            try {
                document->save();
                ADD_FAILURE() << "the save should be refused";
            } catch (const AppError& error) {
                EXPECT_TRUE(error.localizedDescription().contains(changedPath))
                    << error.localizedDescription().toStdString();
            }
            EXPECT_EQ(std::make_pair(read(QStringLiteral("config")), read(QStringLiteral("inc.conf"))), before)
                << "nothing is written";
            EXPECT_TRUE(document->isDocumentEdited());
            // Asked to overwrite (the user said so), it writes; the next save has nothing to ask.
            document->save(InMemoryDocument::ChangesOnDisk::overwrite);
            EXPECT_FALSE(read(QString::fromLatin1(c.changedFile)).contains("theirs"));
        } else {
            document->save();
            if (c.changedFile) {
                EXPECT_TRUE(read(QString::fromLatin1(c.changedFile)).contains("Host theirs"));
            }
        }
        EXPECT_TRUE(read(c.editedHost == QByteArray("inc") ? QStringLiteral("inc.conf") : QStringLiteral("config"))
                        .contains("User new"));
        EXPECT_FALSE(document->isDocumentEdited());
        // Its own writes are not taken for another program's.
        act(*document, [&] {
            ModelTestAccess::setUser(entryNamed(*document, QString::fromLatin1(c.editedHost)), QStringLiteral("again"));
        });
        EXPECT_TRUE(document->filesChangedOnDisk().isEmpty());
        EXPECT_NO_THROW(document->save());
    }
}

// A dotfiles layout: ~/.ssh is a link to a folder, and the files in it are links out of that folder
// by "..". A save writes the files ssh reads through the links, keeps the links, leaves no file where
// a lexical ".." would point, and takes its own writes for its own; Overwrite writes there too.
TEST_F(DocumentState, SavesThroughLinkedFoldersWriteTheFilesSshReads)
{
    const auto inHome = [&](const char* relative) { return home.filePath(QString::fromLatin1(relative)); };
    ASSERT_TRUE(QDir(ssh()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(inHome("data/ssh")));
    ASSERT_TRUE(QDir().mkpath(inHome("data/dotfiles")));
    ASSERT_TRUE(QFile::link(QStringLiteral("data/ssh"), ssh()));
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/ssh_config"), inHome("data/ssh/config")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/inc.conf"), inHome("data/ssh/inc.conf")));
    ASSERT_TRUE(
        TestSupport::writeFile(inHome("data/dotfiles/ssh_config"), "Include inc.conf\nHost main\n    User m\n"));
    ASSERT_TRUE(TestSupport::writeFile(inHome("data/dotfiles/inc.conf"), "Host inc\n    User i\n"));
    const auto setUser = [](ConfigFile& document, const char* alias, const char* user) {
        act(document, [&] {
            EXPECT_TRUE(EntryEdit::setField(
                *entryNamed(document, QString::fromLatin1(alias)), EntryEdit::Field::user, QString::fromLatin1(user))
                            .done());
        });
    };
    const auto layoutKept = [&] {
        EXPECT_TRUE(QFileInfo(ssh()).isSymLink());
        EXPECT_TRUE(QFileInfo(inHome("data/ssh/config")).isSymLink());
        EXPECT_TRUE(QFileInfo(inHome("data/ssh/inc.conf")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(inHome("dotfiles"))) << "a file where a lexical \"..\" points";
    };

    auto document = open();
    EXPECT_TRUE(document->filesChangedOnDisk().isEmpty());
    setUser(*document, "main", "new");
    setUser(*document, "inc", "new");
    EXPECT_TRUE(document->filesChangedOnDisk().isEmpty());
    EXPECT_NO_THROW(document->save());
    layoutKept();
    EXPECT_TRUE(TestSupport::readFile(inHome("data/dotfiles/ssh_config")).contains("User new"));
    EXPECT_TRUE(TestSupport::readFile(inHome("data/dotfiles/inc.conf")).contains("User new"));
    // Its own writes are not taken for another program's.
    setUser(*document, "main", "again");
    EXPECT_TRUE(document->filesChangedOnDisk().isEmpty());
    EXPECT_NO_THROW(document->save());

    // Another program's change is seen through the links; Overwrite writes the file ssh reads.
    ASSERT_TRUE(
        TestSupport::writeFile(inHome("data/dotfiles/ssh_config"), "Include inc.conf\nHost main\n    User theirs\n"));
    setUser(*document, "main", "ours");
    EXPECT_EQ(document->filesChangedOnDisk().size(), 1);
    EXPECT_THROW(document->save(), AppError);
    EXPECT_TRUE(TestSupport::readFile(inHome("data/dotfiles/ssh_config")).contains("User theirs"));
    document->save(InMemoryDocument::ChangesOnDisk::overwrite);
    layoutKept();
    EXPECT_TRUE(oracle(QStringLiteral("main")).contains(QStringLiteral("\nuser ours\n")));
    EXPECT_TRUE(oracle(QStringLiteral("inc")).contains(QStringLiteral("\nuser new\n")));
    EXPECT_TRUE(document->filesChangedOnDisk().isEmpty());
}

TEST_F(DocumentState, SaveAsChecksTheIncludedFilesButNotTheFileChosen)
{
    write(QStringLiteral("config"), "Include inc.conf\nHost main\n");
    write(QStringLiteral("inc.conf"), "Host inc\n    User i\n");
    write(QStringLiteral("copy"), "Host chosen\n");
    auto document = open();
    act(*document,
        [&] { ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("main")), QStringLiteral("new")); });
    // The file chosen in the save panel is replaced as the user confirmed there.
    document->saveAs(path(QStringLiteral("copy")));
    EXPECT_TRUE(read(QStringLiteral("copy")).contains("User new"));

    act(*document,
        [&] { ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("inc")), QStringLiteral("new")); });
    write(QStringLiteral("inc.conf"), "Host inc\n    User theirs\n");
    const QByteArray copyBefore = read(QStringLiteral("copy"));
    EXPECT_THROW(document->saveAs(path(QStringLiteral("other"))), AppError);
    EXPECT_EQ(read(QStringLiteral("inc.conf")), QByteArray("Host inc\n    User theirs\n"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("other"))));
    EXPECT_EQ(read(QStringLiteral("copy")), copyBefore);
}

} // namespace

TEST_F(DocumentState, TheDiskStateDigestCoversEveryByteOfALargeFile)
{
    // Larger than one read block, so a block lost or hashed twice shows.
    QByteArray bytes;
    for (int i = 0; bytes.size() < 300 * 1024; ++i) {
        bytes += "Host h" + QByteArray::number(i) + "\n    HostName h" + QByteArray::number(i) + ".example.com\n";
    }
    write(QStringLiteral("large"), bytes);
    const QString file = path(QStringLiteral("large"));
    const DiskState before = DiskState::of(file);
    EXPECT_EQ(before.digest, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    EXPECT_EQ(before.size, bytes.size());
    // A save records what it wrote from its own bytes: the same state as reading the file back.
    EXPECT_TRUE(DiskState::written(file, bytes) == before);
    EXPECT_TRUE(before.isCurrent(file));

    // One byte changed near the end, with the same size and modification time: only the digest sees it.
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    bytes[bytes.size() - 3] = 'X';
    write(QStringLiteral("large"), bytes);
    const timespec times[2] = { status.st_atim, status.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    const DiskState after = DiskState::of(file);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_FALSE(after == before);
    EXPECT_FALSE(before.isCurrent(file));
    EXPECT_EQ(after.digest, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}
