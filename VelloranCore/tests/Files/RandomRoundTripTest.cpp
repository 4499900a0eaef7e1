/*
 * Builds seeded random configs from the shape table below and checks the fixture's roundTrip
 * against ssh's reading through the oracle. Each test parameter reproduces the same files. One
 * test compares what ssh reports for a fixed list of aliases before and after a save, then
 * requires a second save to leave every file byte-identical. The other edits and deletes random
 * hosts through test access, saves, checks byte stability, and reads the edited user back.
 */
#include "ConfigFixture.h"

#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QRandomGenerator>

namespace {

// Configs made at random (fixed seeds) from lines that touch every rule of the reader and writer:
// sections, fields, repeated and odd values, end-of-line comments, quotes, commented blocks left open
// or closed, lines without their "#", group lines and includes. ssh must see the same before and after
// a save, and a second save must change no byte.
const QStringList lineShapes {
    "Host {h}",
    "Host {h} {h2}",
    "Match host {h}",
    "Match all",
    "  User {w}",
    "  User={w}",
    "\tHostName {w}.example.com",
    "  Port {p}",
    "  Port {p} # c",
    "  Port https",
    "  IdentityFile ~/.ssh/{w}",
    "  IdentityFile \"~/.ssh/{w} {w}\"",
    "  IdentityFile ~/.ssh/{w} # mine",
    "  UserKnownHostsFile ~/.ssh/a ~/.ssh/b",
    "  Compression yes",
    "  Compression=no",
    "  ForwardAgent yes # fa",
    "# comment {w}",
    "",
    "   ",
    "#VELLORAN_DISABLED",
    "#VELLORAN_TEMPLATE",
    "#\tUser {w}",
    "#Host {h}",
    "  #VELLORAN_DISABLED:Port {p}",
    "  #VELLORANIcon star",
    "Include inc{i}.conf",
    "Include inc{i}.conf # x",
    "  Include inc{i}.conf",
    "IgnoreUnknown UseKeychain",
    "  UseKeychain yes",
    "  ProxyJump {w}",
    "  ProxyCommand nc %h %p # z",
    "  LocalForward 80{i} localhost:80",
    "  SendEnv LANG # s",
    "  ServerAliveInterval {p}",
    "  HostName = {w}",
    "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-00000000000{i}:::g{i}",
    "  #VELLORANGroup 6B1E3C0A-0000-4000-8000-00000000000{i}",
    "  User \"{w} {w}\"",
    "  CertificateFile \"~/.ssh/{w}\"x",
};

// Draws `lines` shapes with repetition allowed. QString::replace fills every occurrence of a
// placeholder with one pick, so "{w} {w}" becomes the same word twice. {i} lies in 1..3, matching
// the inc1..inc3 files the tests may write.
QByteArray randomConfig(QRandomGenerator& random, int lines)
{
    // bounded(n) yields 0..n-1, so any entry of the list can be picked.
    auto pick = [&](const QStringList& list) { return list[random.bounded(int(list.size()))]; };
    QString text;
    for (int i = 0; i < lines; ++i) {
        QString line = pick(lineShapes);
        line.replace(QStringLiteral("{h2}"), pick({ "a", "b", "c" }));
        line.replace(QStringLiteral("{h}"), pick({ "a", "b", "c", "*", "d*" }));
        line.replace(QStringLiteral("{w}"), pick({ "a", "b", "c", "root", "x1", "deploy" }));
        line.replace(QStringLiteral("{p}"), pick({ "22", "2200", "65535", "0", "022" }));
        line.replace(QStringLiteral("{i}"), QString::number(random.bounded(1, 4)));
        text += line + u'\n';
    }
    return text.toUtf8();
}

class RandomRoundTrip : public ConfigFixture, public ::testing::WithParamInterface<int> { };

TEST_P(RandomRoundTrip, KeepsMeaningAndIsStable)
{
    // Seeds come from the parameter, 1 to 30, so a failure can be replayed.
    QRandomGenerator random { quint32(GetParam()) };
    // The upper bound is exclusive, giving 3 to 25 main lines.
    const QByteArray main = randomConfig(random, random.bounded(3, 26));
    write(QStringLiteral("config"), main);
    for (int i = 1; i <= 3; ++i) {
        // Each included file exists with a chance of 7 in 10, so some Include lines name missing
        // files.
        if (random.bounded(10) < 7) {
            write(QStringLiteral("inc%1.conf").arg(i), randomConfig(random, random.bounded(1, 9)));
        }
    }
    // "dx" is matched only through the "d*" pattern and "zz" only through "*" patterns.
    const QStringList aliases { "a", "b", "c", "dx", "zz" };
    const auto before = oracle(aliases);
    roundTrip();
    const auto after = oracle(aliases);
    for (const QString& alias : aliases) {
        // Status 255 marks a config ssh refused; only that refusal has to survive, not the exact
        // message.
        const bool failed = before.at(alias).contains(QStringLiteral("\nstatus 255"));
        if (failed) {
            // A config ssh refuses must stay refused; the line numbers of its message may move.
            EXPECT_TRUE(after.at(alias).contains(QStringLiteral("\nstatus 255"))) << main.toStdString();
        } else {
            EXPECT_EQ(after.at(alias).toStdString(), before.at(alias).toStdString())
                << "alias " << alias.toStdString() << " of\n"
                << main.toStdString();
        }
    }
    const auto saved = files();
    roundTrip();
    // The second round trip must be a fixed point: the files written by the first save come back
    // byte for byte.
    EXPECT_EQ(files(), saved) << "second save changed bytes of\n" << main.toStdString();
}

TEST_P(RandomRoundTrip, EditsAreSavedStablyAndReadBack)
{
    // Adding 1000 keeps these seeds apart from the first test's.
    QRandomGenerator random { quint32(GetParam()) + 1000 };
    // The leading `Host e` guarantees at least one host entry, so the random picks below always
    // have a host to choose.
    write(QStringLiteral("config"), "Host e\n  User e\n" + randomConfig(random, random.bounded(3, 26)));
    for (int i = 1; i <= 3; ++i) {
        // All three included files are written here, so no Include line names a missing file.
        write(QStringLiteral("inc%1.conf").arg(i), randomConfig(random, random.bounded(1, 9)));
    }
    auto document = open();
    if (!document->readProblems().isEmpty()) {
        GTEST_SKIP() << "config with read problems";
    }
    QList<ConfigEntry*> hosts;
    for (ConfigEntry* entry : document->fetch(FetchRequest<ConfigEntry> {})) {
        // Group entries and the global section are not hosts and are left out of the picks.
        if (!entry->isGroup() && !entry->hasFeature(ConfigEntryFeature::global)) {
            hosts.append(entry);
        }
    }
    ConfigEntry* edited = hosts[random.bounded(int(hosts.size()))];
    const QString user = QStringLiteral("edited%1").arg(GetParam());
    ModelTestAccess::setUser(edited, user);
    ModelTestAccess::addKeyword(edited, Keyword::ConnectTimeout, QStringLiteral("7"));
    for (const KeyValueGroup* group : edited->keyValueGroups()) {
        for (KeyValue* option : group->keyValues()) {
            if (option->keyword() == Keyword::IdentityFile) {
                // Every IdentityFile of the edited host gets a path holding a space.
                ModelTestAccess::setValue(option, QStringLiteral("~/.ssh/changed key"));
            }
        }
    }
    // The removed host is drawn on its own and may be the edited one.
    ConfigEntry* removed = hosts[random.bounded(int(hosts.size()))];
    const bool removedEdited = removed == edited;
    ModelTestAccess::deleteConfigEntry(document, removed);
    document->save();
    const auto saved = files();
    roundTrip();
    EXPECT_EQ(files(), saved) << "second save after edits changed bytes";

    // The read-back is only checked when the edited host survived the deletion.
    if (!removedEdited) {
        auto again = open();
        bool found = false;
        for (ConfigEntry* entry : again->fetch(FetchRequest<ConfigEntry> {})) {
            // The host is found by its alias together with the new user, which is unique to this
            // seed.
            found = found || (entry->user() == user && entry->alias() == edited->alias());
        }
        EXPECT_TRUE(found) << "the edited entry was not read back";
    }
}

// Range excludes its end, so the seeds are 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRoundTrip, ::testing::Range(1, 31));

} // namespace
