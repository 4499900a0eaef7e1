#include "ConfigFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigReaderFileContext.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Reading/SshReading.h"
#include "tests/support/ModelTestAccess.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class ReadSafetyTest : public ConfigFixture {
protected:
    ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias) const
    {
        for (ConfigEntry* entry : document.fetch(FetchRequest<ConfigEntry> {})) {
            if (entry->alias() == alias) {
                return entry;
            }
        }
        return nullptr;
    }

    QString problems(const ConfigFile& document) const { return document.readProblems().join(u'\n'); }

    // The save fails with an AppError of that case; its message is returned.
    QString refusedSave(ConfigFile& document, AppError::Case kind) const
    {
        try {
            document.save();
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), kind) << error.message().toStdString();
            return error.message();
        }
        ADD_FAILURE() << "the save was not refused";
        return {};
    }

    static mode_t typeOf(const QString& path)
    {
        struct stat status { };
        return ::stat(path.toUtf8().constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
    }

    void makeFifo(const QString& relative) const { ASSERT_EQ(::mkfifo(path(relative).toUtf8().constData(), 0600), 0); }
};

TEST_F(ReadSafetyTest, IncludedDevicesFifosAndSocketsAreNotReadAndTheConfigIsNotSaved)
{
    write(QStringLiteral("config"), "Include zero.conf fifo.conf socket.conf\nHost a\n  User u\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.conf"))));
    makeFifo(QStringLiteral("fifo.conf"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = path(QStringLiteral("socket.conf")).toUtf8();
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A writer is attached, so that reading the FIFO would not even block: it must still not be read.
    const int writer = ::open(path(QStringLiteral("fifo.conf")).toUtf8().constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "Host fromfifo\n", 14), 14);
    const QByteArray config = read(QStringLiteral("config"));

    auto document = open();
    const QString text = problems(*document);
    EXPECT_TRUE(text.contains(QStringLiteral("zero.conf is not read: it is not a regular file but a device")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("fifo.conf is not read: it is not a regular file but a FIFO")));
    EXPECT_TRUE(text.contains(QStringLiteral("socket.conf is not read: it is not a regular file but a socket")));
    EXPECT_FALSE(document->isReadCompletely());
    EXPECT_EQ(entryNamed(*document, QStringLiteral("fromfifo")), nullptr);
    ASSERT_NE(entryNamed(*document, QStringLiteral("a")), nullptr);

    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("a")), QStringLiteral("changed"));
    refusedSave(*document, AppError::Case::notReadCompletely);
    EXPECT_EQ(read(QStringLiteral("config")), config);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("zero.conf"))).isSymLink());
    EXPECT_EQ(typeOf(path(QStringLiteral("fifo.conf"))), mode_t(S_IFIFO));
    EXPECT_EQ(typeOf(path(QStringLiteral("socket.conf"))), mode_t(S_IFSOCK));
    ::close(writer);
    ::close(listener);
}

// ssh's reading of the document reads a file the document holds no text of (one it refused, one that
// appeared since) as the document reads its files: never a device or a FIFO, within the same bounds.
TEST_F(ReadSafetyTest, SshsReadingReadsFilesAsTheDocumentDoes)
{
    makeFifo(QStringLiteral("fifo.conf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.conf"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path(QStringLiteral("null.conf"))));
    for (const char* name : { "zero.conf", "fifo.conf", "null.conf" }) {
        SCOPED_TRACE(name);
        write(QStringLiteral("config"), QStringLiteral("Include %1\nHost a\n  User u\n").arg(name).toUtf8());
        auto document = open();
        ConfigEntry* host = entryNamed(*document, QStringLiteral("a"));
        ASSERT_NE(host, nullptr);
        const SshReading::Verdict verdict = document->reading()->ssh()->verdict(QStringLiteral("a"));
        EXPECT_EQ(verdict.outcome, SshReading::Outcome::refused);
        EXPECT_TRUE(verdict.reason.contains(QStringLiteral("it is not a regular file but a ")))
            << verdict.reason.toStdString();
        // Edits and saves answer: the edit is judged, the save refused as the file was not read.
        EntryEdit::setField(*host, EntryEdit::Field::user, QStringLiteral("v"));
        refusedSave(*document, AppError::Case::notReadCompletely);
    }

    // A file that appears after the document was opened is read when ssh's reading needs it.
    write(QStringLiteral("config"), "Include later.conf\nHost a\n  User u\n");
    auto document = open();
    write(QStringLiteral("later.conf"), "Host a\n  FooBar 1\n");
    const SshReading::Verdict verdict = document->reading()->ssh()->verdict(QStringLiteral("a"));
    EXPECT_EQ(verdict.unknownKeys, QStringList { QStringLiteral("FooBar") });

    using Failure = SshReading::ReadFailure;
    const struct {
        const char* name;
        std::optional<QString> text;
        const char* error;
        Failure failure;
    } cases[] = { { "zero.conf", std::nullopt, "it is not a regular file but a device", Failure::unopened },
        { "null.conf", std::nullopt, "it is not a regular file but a device", Failure::unopened },
        { "fifo.conf", std::nullopt, "it is not a regular file but a FIFO", Failure::unopened },
        { "none.conf", std::nullopt, "No such file or directory", Failure::missing },
        { "later.conf", QStringLiteral("Host a\n  FooBar 1\n"), "", Failure::none } };
    for (const auto& c : cases) {
        QString error;
        Failure failure = Failure::none;
        EXPECT_EQ(ConfigReaderFileContext::fileText(path(QString::fromLatin1(c.name)), error, failure), c.text)
            << c.name;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
}

// What a document keeps of the files it read: each text as few times as it needs, two bytes a character
// (comments and values once in the model and once as written, for saving and for ssh's reading; the
// comment of an included file without a section only as written), and no copy beside those, ssh's
// reading of the words and keys of its lines included, also after a save. So it never holds more than
// four bytes for each byte read.
TEST_F(ReadSafetyTest, ADocumentKeepsEachTextItReadAsFewTimesAsItNeeds)
{
    constexpr qsizetype size = qsizetype(4) << 20;
    QByteArray commentLines = "Host b\n  User v\n";
    while (commentLines.size() < size) {
        commentLines += "# " + QByteArray(97, 'x') + '\n';
    }
    struct Case {
        const char* name;
        QByteArray included;
        int copies;
    };
    QByteArray longNames = "Match host ";
    QByteArray shortNames = "Match host ";
    for (int n = 0; shortNames.size() < size; ++n) {
        shortNames += 'n' + QByteArray::number(n) + ',';
        longNames += n < 4 ? QByteArray(size / 4, char('a' + n)) + ',' : QByteArray();
    }
    shortNames += "last\n  User v\n";
    longNames += "last\n  User v\n";
    const Case cases[] = {
        { "one comment line without a line feed", '#' + QByteArray(size, 'x'), 1 },
        { "comment lines after a section's options", commentLines, 2 },
        { "one value", "Host b\n  User " + QByteArray(size, 'x') + '\n', 2 },
        { "one value with an equals sign and quotes", "Host b\n  User=\"" + QByteArray(size, 'x') + "\"\n", 2 },
        { "one key without a value", "Host b\n  User v\n" + QByteArray(size, 'x') + '\n', 2 },
        { "one key with a value", "Host b\n  User v\n" + QByteArray(size, 'x') + " v\n", 2 },
        { "one key in capitals with a value", "Host b\n  User v\n" + QByteArray(size, 'X') + " v\n", 2 },
        { "one key with an equals sign and a value", "Host b\n  User v\n" + QByteArray(size, 'x') + "=v\n", 2 },
        { "one Host pattern", "Host " + QByteArray(size, 'x') + "\n  User v\n", 2 },
        { "one Host pattern with a wildcard", "Host " + QByteArray(size, 'x') + "*\n  User v\n", 2 },
        { "one end-of-line comment", "Host b\n  User v #" + QByteArray(size, 'x') + '\n', 2 },
        { "one host name", "Host b\n  HostName " + QByteArray(size, 'x') + '\n', 2 },
        { "a Match host list of long names", longNames, 2 },
        { "a Match host list of many short names", shortNames, 2 },
    };
    const QByteArray config = "Include inc.conf\n\nHost a\n  User u\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfigAndIncluded(config, c.included);
        const qint64 bytesRead = config.size() + c.included.size();
        // The lines of the main file and the records of the few options, whatever their size.
        const qint64 most = 2 * c.copies * bytesRead + 4096;
        auto document = open();
        ASSERT_TRUE(document->isReadCompletely());
        ASSERT_TRUE(document->reading()->ssh());
        // The text at least once: the count sees what the document keeps.
        EXPECT_GE(document->textBytesHeld(), 2 * size);
        EXPECT_LE(document->textBytesHeld(), most);
        // What ssh's reading says of the host names a long line by its start, not by a copy of it.
        const SshReading::Verdict verdict = document->reading()->ssh()->verdict(QStringLiteral("b"));
        EXPECT_LT(verdict.reason.size(), 1000);
        if (verdict.line) {
            EXPECT_LT(verdict.line->text.size(), 5000);
        }

        ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("a")), QStringLiteral("changed"));
        document->save();
        ASSERT_TRUE(document->reading()->ssh());
        EXPECT_EQ(read(QStringLiteral("inc.conf")), c.included);
        EXPECT_LE(document->textBytesHeld(), most);
    }
}

// An ordinary file (many short Host sections, comments and a few wildcard sections): the document keeps
// its text as written for saving and ssh's reading, and the values once more in the model; ssh's reading
// of the lines (keys, words, patterns, host names) shares those texts instead of a string of its own for
// each, which would take about as much again.
TEST_F(ReadSafetyTest, AnOrdinaryFileIsHeldAboutTwiceAsItsTextTakes)
{
    QByteArray config = "# an ordinary configuration\n";
    for (int i = 0; i < 300; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 100 == 0) {
            config += "\nHost web-" + n + "-* *.rack" + n + ".example.com\n    User deploy\n    ForwardAgent no\n";
            config += "\n# hosts from " + n + '\n';
        }
        config += "Host h" + n + " h" + n + ".example.com\n    HostName 10.0." + n + ".1\n    User user" + n
            + "\n    Port " + QByteArray::number(2000 + i) + "\n    IdentityFile ~/.ssh/id_" + n + '\n';
    }
    config += "\nHost *\n    ServerAliveInterval 30\n";
    write(QStringLiteral("config"), config);
    auto document = open();
    ASSERT_TRUE(document->isReadCompletely());
    const std::shared_ptr<const SshReading> reading = document->reading()->ssh();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->verdict(QStringLiteral("h150")).outcome, SshReading::Outcome::accepted);
    // Two bytes a character as written, and the values again: about 2.4 times the bytes read.
    EXPECT_GE(document->textBytesHeld(), 2 * config.size());
    EXPECT_LE(document->textBytesHeld(), 3 * config.size());
}

// The text of a section is kept as its rendering, which saving and ssh's reading take: its alias and host
// name, unique to it, are kept there rather than once more in the model and in what the reading noted of
// the host name line. They read the same, nothing is reported of it, and an edit and its undo work as
// before; a value edited away keeps no rendering along that nobody else needs any more.
TEST_F(ReadSafetyTest, AliasesAndHostNamesAreKeptInTheTextOfTheirSections)
{
    const auto aliasOf = [](int i) { return "alias-" + QByteArray::number(i) + '-' + QByteArray(40, 'a'); };
    const auto hostNameOf
        = [](int i) { return "host-" + QByteArray::number(i) + '-' + QByteArray(40, 'b') + ".example.com"; };
    QByteArray config;
    constexpr int hosts = 200;
    for (int i = 0; i < hosts; ++i) {
        config += "\nHost " + aliasOf(i) + "\n\tHostName " + hostNameOf(i) + '\n';
    }
    write(QStringLiteral("config"), config);
    auto document = open();
    ASSERT_TRUE(document->isReadCompletely());
    Store& store = *document->managedObjectContext();
    int reported = 0;
    const auto token = store.observe([&](const StoreChange&) { ++reported; });
    ASSERT_TRUE(document->reading()->ssh());
    EXPECT_EQ(reported, 0);
    // Two bytes a character of the text, which the aliases and host names are two fifths of; they were
    // kept once more (about 2.8 times the bytes read).
    const qint64 most = 2 * config.size() + 4096;
    EXPECT_LE(document->textBytesHeld(), most);
    for (int i = 0; i < hosts; i += 37) {
        const ConfigEntry* entry = entryNamed(*document, QString::fromLatin1(aliasOf(i)));
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(entry->hostName(), QString::fromLatin1(hostNameOf(i)));
    }

    ConfigEntry* first = entryNamed(*document, QString::fromLatin1(aliasOf(0)));
    ModelTestAccess::setHostName(first, QStringLiteral("elsewhere.example.com"));
    store.processPendingChanges();
    const int reportedOfTheEdit = reported;
    ASSERT_TRUE(document->reading()->ssh());
    EXPECT_EQ(reported, reportedOfTheEdit);
    EXPECT_LE(document->textBytesHeld(), most);
    EXPECT_EQ(
        document->reading()->ssh()->verdict(QString::fromLatin1(aliasOf(0))).outcome, SshReading::Outcome::accepted);
    store.undoStack().undo();
    ASSERT_TRUE(document->reading()->ssh());
    EXPECT_EQ(first->hostName(), QString::fromLatin1(hostNameOf(0)));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_LE(document->textBytesHeld(), most);
}

// The aliases and host names of a file's sections are read side by side into a few buffers rather than
// each into one of its own, and once the renderings of the sections hold them nothing else holds those
// buffers: they go whole, leaving no holes among the model's objects.
TEST_F(ReadSafetyTest, AliasesAndHostNamesReadLeaveTheirBuffersWholeToTheRenderings)
{
    QByteArray config;
    constexpr int hosts = 300;
    for (int i = 0; i < hosts; ++i) {
        const QByteArray n = QByteArray::number(i);
        config += "Host h" + n + " h" + n + ".example.com\n\tHostName 10.1." + n + ".1\n\tUser u\n\n";
    }
    write(QStringLiteral("config"), config);
    auto document = open();
    ASSERT_TRUE(document->isReadCompletely());
    // One string of each buffer the texts were read into.
    QHash<const void*, QString> buffers;
    const auto take = [&](const QString& text) {
        ASSERT_FALSE(text.isEmpty());
        buffers.insert(text.data_ptr().d, text);
    };
    const QList<ConfigEntry*> entries = document->fetch(FetchRequest<ConfigEntry> {});
    for (const ConfigEntry* entry : entries) {
        if (entry->alias().startsWith(u'h')) {
            take(entry->alias());
            take(entry->hostName().value_or(QString()));
        }
    }
    EXPECT_LE(buffers.size(), hosts / 20);

    ASSERT_TRUE(document->reading()->ssh());
    for (const QString& text : std::as_const(buffers)) {
        EXPECT_TRUE(text.isDetached()) << "a buffer read is held still, of " << text.toStdString();
    }
    EXPECT_EQ(entryNamed(*document, QStringLiteral("h150 h150.example.com"))->hostName(), QStringLiteral("10.1.150.1"));
}

// Reading makes an entry's option groups only where its options go, not four for each of a large
// file's thousands of entries. The others appear when somebody asks for the entry's groups, as if they
// had been there all along: in their order, with nothing to save or undo and nothing reported; what is
// written and what an edit does are the same.
TEST_F(ReadSafetyTest, ReadingMakesOptionGroupsOnlyWhereOptionsGo)
{
    const QByteArray config = "Host fields\n\tHostName 10.0.0.1\n\tUser u\n\tPort 2222\n\n"
                              "Host one\n\tIdentityFile ~/.ssh/id_one\n\n"
                              "Host two\n\tIdentityFile ~/.ssh/id_two\n\tCompression yes\n\n"
                              "Host *\n\tForwardAgent yes\n";
    write(QStringLiteral("config"), config);
    auto document = open();
    ASSERT_TRUE(document->isReadCompletely());
    Store& store = *document->managedObjectContext();
    // The global entry's three, and one group for each kind of option a section has.
    EXPECT_EQ(store.count(FetchRequest<KeyValueGroup> {}), 3 + 0 + 1 + 2 + 1);
    const auto madeNames = [](const ConfigEntry* entry) {
        QStringList names;
        for (const KeyValueGroup* group : entry->optionGroupsMade()) {
            names.push_back(group->name());
        }
        return names;
    };
    EXPECT_EQ(madeNames(entryNamed(*document, QStringLiteral("two"))), QStringList({ "identities", "others" }));

    int reported = 0;
    const auto token = store.observe([&](const StoreChange&) { ++reported; });
    const QStringList four = { "identities", "forwarding", "others", "keyword-group-app-options" };
    const std::pair<const char*, qsizetype> entries[] = { { "fields", 0 }, { "one", 1 }, { "two", 2 }, { "*", 1 } };
    for (const auto& [alias, made] : entries) {
        SCOPED_TRACE(alias);
        ConfigEntry* entry = entryNamed(*document, QString::fromLatin1(alias));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->optionGroupsMade().size(), made);
        QStringList names;
        for (const KeyValueGroup* group : entry->keyValueGroups()) {
            names.push_back(group->name());
            EXPECT_EQ(group->entry(), entry);
        }
        EXPECT_EQ(names, four);
        EXPECT_EQ(madeNames(entry), four);
    }
    EXPECT_EQ(reported, 0);
    EXPECT_FALSE(store.hasChanges());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(store.undoStack().canUndo());
    EXPECT_EQ(store.count(FetchRequest<KeyValueGroup> {}), 3 + 4 * 4);

    // An option added to a group made late is saved and undone as in any other group.
    ConfigEntry* fields = entryNamed(*document, QStringLiteral("fields"));
    KeyValue* added = ModelTestAccess::addKeyword(fields, Keyword::Compression, QStringLiteral("yes"));
    ASSERT_TRUE(added);
    store.processPendingChanges();
    store.undoStack().undo();
    EXPECT_TRUE(added->isDeleted());
    EXPECT_FALSE(document->isDocumentEdited());
    store.undoStack().redo();
    EXPECT_FALSE(added->isDeleted());
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")).toStdString(),
        std::string("Host fields\n\tHostName 10.0.0.1\n\tUser u\n\tPort 2222\n\tCompression yes\n\n"
                    "Host one\n\tIdentityFile ~/.ssh/id_one\n\n"
                    "Host two\n\tIdentityFile ~/.ssh/id_two\n\tCompression yes\n\n"
                    "Host *\n\tForwardAgent yes\n"));
}

// A large file has tens of thousands of entries, options and option groups: their fields leave no gaps,
// and the list of an entry's groups and that of a group's options take the room of what they hold where
// that is one, as for most entries of such a file.
TEST_F(ReadSafetyTest, TheModelHoldsEachObjectOfALargeFileInTheRoomItTakes)
{
    // They were 176, 112 and 104 bytes, and each list had room for two. An option holds its value in the
    // room of one text, a group the kind its name tells in a byte.
    EXPECT_LE(sizeof(ConfigEntry), std::size_t(168));
    EXPECT_LE(sizeof(KeyValue), std::size_t(96));
    EXPECT_LE(sizeof(KeyValueGroup), std::size_t(80));

    write(QStringLiteral("config"),
        "Host one\n\tIdentityFile ~/.ssh/id_one\n\n"
        "Host more\n\tIdentityFile a\n\tIdentityFile b\n\tCompression yes\n\tIdentityFile c\n");
    auto document = open();
    ASSERT_TRUE(document->isReadCompletely());
    const ConfigEntry* one = entryNamed(*document, QStringLiteral("one"));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->optionGroupsMade().size(), 1);
    EXPECT_EQ(one->optionGroupsMade().capacity(), 1);
    const KeyValueGroup* identities = one->optionGroupsMade().first();
    ASSERT_EQ(identities->keyValues().size(), 1);
    EXPECT_EQ(identities->keyValues().capacity(), 1);
    EXPECT_EQ(*identities->keyValues().first()->value(), QStringLiteral("~/.ssh/id_one"));

    // More than one grow as lists do, in the order read.
    const ConfigEntry* more = entryNamed(*document, QStringLiteral("more"));
    ASSERT_TRUE(more);
    QStringList options;
    for (const KeyValueGroup* group : more->optionGroupsMade()) {
        for (const KeyValue* option : group->keyValues()) {
            options.push_back(group->name() + u':' + option->key() + u'=' + *option->value());
        }
    }
    EXPECT_EQ(options,
        QStringList({ "identities:IdentityFile=a", "identities:IdentityFile=b", "identities:IdentityFile=c",
            "others:Compression=yes" }));
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")).toStdString(),
        std::string("Host one\n\tIdentityFile ~/.ssh/id_one\n\n"
                    "Host more\n\tIdentityFile a\n\tIdentityFile b\n\tCompression yes\n\tIdentityFile c\n"));
}

// A large included file is read as a main file of that size is, and one beyond the bound of a reading
// is not.
TEST_F(ReadSafetyTest, SshsReadingReadsLargeFilesWithinTheBoundsOfAReading)
{
    const QByteArray line = "# " + QByteArray(97, 'x') + '\n';
    QByteArray big;
    big.reserve(50 << 20);
    while (big.size() < (50 << 20)) {
        big += line;
    }
    write(QStringLiteral("big.conf"), big);
    QString error;
    SshReading::ReadFailure failure = SshReading::ReadFailure::none;
    const std::optional<QString> text
        = ConfigReaderFileContext::fileText(path(QStringLiteral("big.conf")), error, failure);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(text->size(), big.size());

    ReadLimitsOverride limits(100, 6000);
    write(QStringLiteral("big.conf"), big.left(7000));
    EXPECT_EQ(ConfigReaderFileContext::fileText(path(QStringLiteral("big.conf")), error, failure), std::nullopt);
    EXPECT_EQ(error,
        QStringLiteral("it is 7000 bytes, more than what is left of the 6000 bytes the config files may "
                       "take together"));
    EXPECT_EQ(failure, SshReading::ReadFailure::notRead);
    write(QStringLiteral("big.conf"), "Host a\n" + QByteArray(200, 'x') + '\n');
    EXPECT_EQ(ConfigReaderFileContext::fileText(path(QStringLiteral("big.conf")), error, failure), std::nullopt);
    EXPECT_EQ(error, QStringLiteral("line 2 is longer than 100 bytes"));
    EXPECT_EQ(failure, SshReading::ReadFailure::notRead);
}

TEST_F(ReadSafetyTest, AMainConfigThatIsNoRegularFileOpensAtOnceAndIsNeverReplaced)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        mode_t type;
    };
    const Case cases[] = {
        { "FIFO", [this] { makeFifo(QStringLiteral("config")); }, S_IFIFO },
        { "link to a FIFO",
            [this] {
                makeFifo(QStringLiteral("fifo"));
                ASSERT_TRUE(QFile::link(path(QStringLiteral("fifo")), config()));
            },
            S_IFIFO },
        { "link to /dev/zero", [this] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), config())); }, S_IFCHR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(config());
        QFile::remove(path(QStringLiteral("fifo")));
        c.make();
        // With a writer attached or without, nothing waits for the other end or reads without end.
        const int writer = ::open(config().toUtf8().constData(), O_RDWR | O_NONBLOCK);
        auto document = open();
        EXPECT_FALSE(document->isReadCompletely());
        EXPECT_TRUE(problems(*document).contains(QStringLiteral("is not a regular file")))
            << problems(*document).toStdString();
        ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("new"));
        refusedSave(*document, AppError::Case::notReadCompletely);
        EXPECT_EQ(typeOf(config()), c.type);
        if (writer >= 0) {
            ::close(writer);
        }
    }
}

TEST_F(ReadSafetyTest, AKnownHostsFifoIsNeitherReadNorReplaced)
{
    makeFifo(QStringLiteral("known_hosts"));
    KnownHostsFile document;
    document.read(path(QStringLiteral("known_hosts")), QStringLiteral("Known Hosts File"));
    EXPECT_FALSE(document.isReadCompletely());
    EXPECT_THROW(document.save(), AppError);
    EXPECT_EQ(typeOf(path(QStringLiteral("known_hosts"))), mode_t(S_IFIFO));
}

TEST_F(ReadSafetyTest, SavingNeverReplacesAFileThatBecameAFifo)
{
    write(QStringLiteral("config"), "Host a\n  User u\n");
    auto document = open();
    ASSERT_TRUE(document->isReadCompletely());
    ASSERT_TRUE(QFile::remove(config()));
    makeFifo(QStringLiteral("config"));
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("a")), QStringLiteral("changed"));
    refusedSave(*document, AppError::Case::genericError);
    EXPECT_EQ(typeOf(config()), mode_t(S_IFIFO));
}

TEST_F(ReadSafetyTest, AFailureOutsideALineStillRefusesTheSave)
{
    // The comments after the last option are attached when the file ends, outside any line; the model
    // refuses a NUL there. Saving what was built would drop them.
    const QByteArray nulComment = QByteArray("Host a\n  User u\n# trailing \0 comment\n", 36);
    struct Case {
        const char* name;
        QByteArray config;
        QByteArray included;
    };
    const Case cases[] = {
        { "main file", "Host first\n  User f\n" + nulComment, {} },
        { "included file", "Include inc.conf\nHost first\n  User f\n", nulComment },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfigAndIncluded(c.config, c.included);
        const auto before = files();
        auto document = open();
        EXPECT_FALSE(document->readProblems().isEmpty());
        ASSERT_NE(entryNamed(*document, QStringLiteral("first")), nullptr);
        ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("first")), QStringLiteral("changed"));
        if (ConfigEntry* a = entryNamed(*document, QStringLiteral("a"))) {
            ModelTestAccess::setUser(a, QStringLiteral("changed"));
        }
        EXPECT_THROW(document->save(), AppError);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(ReadSafetyTest, ReadingStopsAtItsBoundsAndNothingCutShortIsWritten)
{
    ReadLimitsOverride limits(100, 6000);
    const QByteArray longComment = "# " + QByteArray(150, 'x') + '\n';
    QByteArray hosts;
    for (int i = 0; hosts.size() < 5000; ++i) {
        hosts += QStringLiteral("Host h%1\n  User u%1\n").arg(i).toUtf8();
    }

    // A long line in the main file: nothing after it is read, and the file is not written.
    write(QStringLiteral("config"), "Host a\n  User u\n" + longComment + "Host b\n  User v\n");
    QByteArray before = read(QStringLiteral("config"));
    auto document = open();
    EXPECT_TRUE(problems(*document).contains(QStringLiteral("config, line 3 is longer than 100 bytes")))
        << problems(*document).toStdString();
    EXPECT_EQ(entryNamed(*document, QStringLiteral("b")), nullptr);
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("a")), QStringLiteral("changed"));
    refusedSave(*document, AppError::Case::notReadCompletely);
    EXPECT_EQ(read(QStringLiteral("config")), before);
    EXPECT_FALSE(document->isReadCompletely());

    // A long line in an included file: the main file is whole and saved, the included one never.
    write(QStringLiteral("config"), "Include inc.conf\nHost a\n  User u\n");
    write(QStringLiteral("inc.conf"), "Host i\n  User x\n" + longComment + "Host j\n  User y\n");
    before = read(QStringLiteral("inc.conf"));
    document = open();
    EXPECT_TRUE(problems(*document).contains(QStringLiteral("inc.conf, line 3 is longer than 100 bytes")));
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("a")), QStringLiteral("changed"));
    document->save();
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("i")), QStringLiteral("changed"));
    EXPECT_THROW(document->save(), AppError);
    EXPECT_EQ(read(QStringLiteral("inc.conf")), before);

    // All files together over the bound: the file that does not fit in what is left is not read at all,
    // and never written; the main file, read whole, is.
    write(QStringLiteral("config"), "Include inc.conf\n" + hosts);
    write(QStringLiteral("inc.conf"), hosts.left(3000));
    document = open();
    EXPECT_TRUE(problems(*document).contains(
        QStringLiteral("inc.conf is not read: it is 3000 bytes, more than what is left of the 6000 bytes")))
        << problems(*document).toStdString();
    EXPECT_FALSE(document->isReadCompletely());
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("h0")), QStringLiteral("changed"));
    document->save();
    EXPECT_EQ(read(QStringLiteral("inc.conf")), hosts.left(3000));
    EXPECT_TRUE(read(QStringLiteral("config")).contains("User changed"));

    // A main file over the bound is not read, and never written.
    write(QStringLiteral("config"), hosts + hosts);
    const auto all = files();
    document = open();
    EXPECT_TRUE(problems(*document).contains(QStringLiteral("is not read: it is %1 bytes").arg(hosts.size() * 2)))
        << problems(*document).toStdString();
    EXPECT_EQ(entryNamed(*document, QStringLiteral("h0")), nullptr);
    refusedSave(*document, AppError::Case::notReadCompletely);
    EXPECT_EQ(files(), all);
}

TEST_F(ReadSafetyTest, TheRealLineBoundStopsASparseFileWithoutEnd)
{
    // 65 MiB without a line feed, as a file truncated to a size leaves it: no real config has such a
    // line, and it costs no disk.
    write(QStringLiteral("config"), "Include huge.conf\nHost a\n  User u\n");
    write(QStringLiteral("huge.conf"), "");
    ASSERT_EQ(::truncate(path(QStringLiteral("huge.conf")).toUtf8().constData(), off_t(65) << 20), 0);
    auto document = open();
    EXPECT_TRUE(problems(*document).contains(QStringLiteral("huge.conf, line 1 is longer than 64 MiB")))
        << problems(*document).toStdString();
    EXPECT_NE(entryNamed(*document, QStringLiteral("a")), nullptr);

    // 300 MiB, past the bound of a reading: refused from its size, not a byte of it read, for the
    // document and for ssh's reading alike.
    ASSERT_EQ(::truncate(path(QStringLiteral("huge.conf")).toUtf8().constData(), off_t(300) << 20), 0);
    document = open();
    EXPECT_TRUE(problems(*document).contains(
        QStringLiteral("huge.conf is not read: it is 300 MiB, more than what is left of the 256 MiB")))
        << problems(*document).toStdString();
    EXPECT_NE(entryNamed(*document, QStringLiteral("a")), nullptr);
    QString error;
    SshReading::ReadFailure failure = SshReading::ReadFailure::none;
    EXPECT_EQ(ConfigReaderFileContext::fileText(path(QStringLiteral("huge.conf")), error, failure), std::nullopt);
    EXPECT_EQ(failure, SshReading::ReadFailure::notRead);
    const QList<SshReading::UnreadFile> unread = document->reading()->ssh()->unreadFiles();
    ASSERT_EQ(unread.size(), 1);
    EXPECT_EQ(unread.first().file, path(QStringLiteral("huge.conf")));
}

TEST_F(ReadSafetyTest, IncludeLoopsAreReportedAsSshReportsThem)
{
    struct Case {
        const char* name;
        QByteArray config;
        QByteArray first;
        QByteArray second;
        bool loop;
    };
    const Case cases[] = {
        { "file includes itself", "Include first.conf\n", "Include first.conf\nHost s\n  User x\n", {}, true },
        { "two files include each other", "Include first.conf\n", "Include second.conf\nHost s\n  User x\n",
            "Include first.conf\n", true },
        { "config includes itself", "Include config\nHost s\n  User x\n", {}, {}, true },
        { "one file included twice", "Include first.conf first.conf\n", "Host s\n  User x\n", {}, false },
        { "one file included by two", "Include first.conf second.conf\n", "Include second.conf\nHost s\n  User x\n",
            "Host t\n  User y\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("config"), c.config);
        write(QStringLiteral("first.conf"), c.first);
        write(QStringLiteral("second.conf"), c.second);
        const QString ssh = oracle(QStringLiteral("s"));
        ASSERT_EQ(ssh.contains(QStringLiteral("Too many recursive configuration includes")), c.loop)
            << ssh.toStdString();

        auto document = open();
        EXPECT_EQ(problems(*document).contains(QStringLiteral("Too many recursive configuration includes")), c.loop)
            << problems(*document).toStdString();
        ASSERT_NE(entryNamed(*document, QStringLiteral("s")), nullptr);
        // Reported, not refused: the editor read every file once.
        EXPECT_TRUE(document->isReadCompletely());
        ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("s")), QStringLiteral("changed"));
        document->save();
    }
}

TEST_F(ReadSafetyTest, OwnersAndModesSshRefusesAreReportedAsSshReportsThem)
{
    write(QStringLiteral("config"), "Include inc.conf\n");
    write(QStringLiteral("inc.conf"), "Host s\n  User x\n");
    ASSERT_EQ(::chmod(config().toUtf8().constData(), 0600), 0);
    const QByteArray inc = path(QStringLiteral("inc.conf")).toUtf8();
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
    };
    const Case cases[] = {
        { "0644", 0644, false },
        { "0600", 0600, false },
        { "group-writable", 0664, false },
        { "group-writable only", 0620, false },
        { "world-writable", 0646, false },
        { "world-writable only", 0602, false },
        { "another owner", 0644, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(inc.constData(), c.mode), 0);
        if (c.otherOwner && ::chown(inc.constData(), ::getuid() + 4321, gid_t(-1)) != 0) {
            continue; // only root may give a file away
        }
        const QString ssh = oracle(QStringLiteral("s"));
        const bool refused = ssh.contains(QStringLiteral("Bad owner or permissions"));
        auto document = open();
        EXPECT_EQ(problems(*document).contains(QStringLiteral("Bad owner or permissions")), refused)
            << ssh.toStdString() << problems(*document).toStdString();
        EXPECT_TRUE(document->isReadCompletely());
        ASSERT_NE(entryNamed(*document, QStringLiteral("s")), nullptr);
        ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("s")), QStringLiteral("changed"));
        document->save();
        if (c.otherOwner) {
            ASSERT_EQ(::chown(inc.constData(), ::getuid(), gid_t(-1)), 0);
        }
    }
    EXPECT_TRUE(oracle(QStringLiteral("s")).contains(QStringLiteral("user changed\n")));

    // ssh checks its own user config the same way (but not a file given with -F, so no oracle here).
    ASSERT_EQ(::chmod(inc.constData(), 0600), 0);
    ASSERT_EQ(::chmod(config().toUtf8().constData(), 0666), 0);
    auto document = open();
    EXPECT_TRUE(problems(*document).contains(config() + QStringLiteral(" because every user may write it")))
        << problems(*document).toStdString();
}

TEST_F(ReadSafetyTest, AnEntryWithoutANameIsNeverWritten)
{
    write(QStringLiteral("config"),
        "Include inc.conf\n\nHost web1\n  User u\n\nHost web2\n  HostName 10.0.0.2\n\n"
        "#VELLORAN_GROUP:6B1C6D1A-6B9B-4F0B-9E55-2C3B9C0F4E11:::Servers\n\nHost db\n  User d\n"
        "  #VELLORANGroup 6B1C6D1A-6B9B-4F0B-9E55-2C3B9C0F4E11\n");
    write(QStringLiteral("inc.conf"), "Host i1\n  User x\n\n# the mail relay\nHost i2\n  User y\n");
    struct Case {
        const char* name;
        std::function<void(ConfigFile&)> edit;
        QString named;
    };
    const Case cases[] = {
        { "new host",
            [this](ConfigFile& d) { ModelTestAccess::createConfigEntry(&d, entryNamed(d, QStringLiteral("web1"))); },
            QStringLiteral("The host after “web1”") },
        { "renamed to blanks",
            [this](ConfigFile& d) {
                ModelTestAccess::setAlias(entryNamed(d, QStringLiteral("web2")), QStringLiteral(" \t "));
            },
            QStringLiteral("The host after “web1” (HostName 10.0.0.2)") },
        { "in a group",
            [this](ConfigFile& d) { ModelTestAccess::setAlias(entryNamed(d, QStringLiteral("db")), QString()); },
            QStringLiteral("The first host in the group “Servers”") },
        { "in an included file",
            [this](ConfigFile& d) { ModelTestAccess::setAlias(entryNamed(d, QStringLiteral("i2")), QString()); },
            QStringLiteral("The host after “i1” in ") + path(QStringLiteral("inc.conf"))
                + QStringLiteral(" (comment “the mail relay”)") },
        { "match entry",
            [this](ConfigFile& d) {
                ConfigEntry* entry = entryNamed(d, QStringLiteral("web2"));
                ModelTestAccess::setMatchConfigEntry(entry, true);
                ModelTestAccess::setAlias(entry, QString());
            },
            QStringLiteral("The Match entry after “web1” (HostName 10.0.0.2)") },
    };
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open();
        c.edit(*document);
        const QString message = refusedSave(*document, AppError::Case::unnamedEntry);
        EXPECT_TRUE(message.startsWith(c.named + QStringLiteral(" has no name."))) << message.toStdString();
        // Every way of saving goes through the same check.
        EXPECT_THROW(document->saveAs(path(QStringLiteral("elsewhere"))), AppError);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(ReadSafetyTest, TheDidSaveNotificationTellsWhichDocumentSaved)
{
    write(QStringLiteral("config"), "Host a\n  User u\n");
    write(QStringLiteral("known_hosts"),
        "example.com ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");
    QStringList saved;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        Store::didSaveNotification, nullptr, [&saved](const Notification& notification) {
            saved.append(
                notification.objectAs<Store>()->userInfo().value(InMemoryDocument::userInfoClassName).toString());
        });

    ConfigFile config;
    config.read(this->config(), QStringLiteral("SSH Config File"));
    KnownHostsFile knownHosts;
    knownHosts.read(path(QStringLiteral("known_hosts")), QStringLiteral("Known Hosts File"));
    saved.clear();
    config.save();
    knownHosts.save();
    EXPECT_EQ(saved, QStringList({ QStringLiteral("ConfigFile"), QStringLiteral("KnownHostsFile") }));
    EXPECT_EQ(config.contextUserInfo().value(InMemoryDocument::userInfoClassName), QStringLiteral("ConfigFile"));
}

} // namespace
