#include "ConfigFixture.h"
#include "JumpChain.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Reading/SshReading.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <random>

namespace {

// Small configurations made from a seed, edited with every kind of edit, and read by the installed
// ssh after each: an edit that is made never makes ssh refuse a host it read before, and the model of
// ssh's reading says what ssh says, before and after.
class WholeFileDifferentialTest : public ConfigFixture {
protected:
    std::mt19937 random;

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    template <class T> const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }
    bool chance(int percent) { return below(100) < percent; }

    // False: only the lines of a plain file are drawn and added: no HostName (with "%h" or naming a
    // section), no jump to a host the files name, nothing that makes ssh read the files twice.
    bool m_namesReachedIndirectly = true;

    QString option()
    {
        static const QStringList options = { "User u1", "User u2", "Port 2200", "HostName h.example", "ProxyJump j1",
            "ProxyJump none", "ProxyCommand nc %h %p", "ProxyCommand none", "UseKeychain yes", "UseKeychain yes",
            "IgnoreUnknown UseKeychain", "IgnoreUnknown usekeychain,Foo*", "IgnoreUnknown Foo",
            "IdentityFile ~/.ssh/id_x", "FooBar 1", "Compression yes", "HostName %h.example", "HostName WEB",
            "HostName db.example", "CanonicalizeHostname yes", "CanonicalizeHostname always", "CanonicalizeHostname no",
            "ProxyJump a", "ProxyJump web", "Port=2201", "User = u4", "ProxyJump %h", "ProxyJump %n:2999",
            "ProxyJump %r@%n", "ProxyJump a,web", "ProxyJump j1,%h" };
        // The plain lines are the first sixteen.
        return m_namesReachedIndirectly ? pick(options) : options.at(below(16));
    }

    QString section()
    {
        static const QStringList headers = { "Host a", "Host *", "Host web", "Host b c", "Host db*", "Host !a *",
            "Match host web", "Match exec true", "Match exec false", "Match originalhost a", "Match user root",
            "Host a", "Host * !*.prod", "Host *.prod", "Host web*", "Host git*", "Host * !github.com",
            "Match host=web*", "Match Host = *.prod", "Match final", "Match canonical", "Match host h.example,!web",
            "Match canonical host web,a", "Host h.example", "Host db.example", "Match host nomatch final",
            "Match host \"web\"", "Host=web*", "Match final host db.example", QStringLiteral("Host *.") + longDomain };
        QString text = pick(headers) + u'\n';
        for (int i = below(4); i > 0; --i) {
            text += u'\t' + option() + u'\n';
        }
        return text;
    }

    // A main file and an included file: sections in several orders, IgnoreUnknown in several places,
    // the Include line before or after the global lines.
    void generate()
    {
        const QString include = QStringLiteral("Include ") + path(QStringLiteral("inc.conf")) + u'\n';
        QString global;
        if (chance(50)) {
            global += pick(QStringList {
                "IgnoreUnknown UseKeychain\n", "IgnoreUnknown usekeychain,Foo*\n", "IgnoreUnknown Foo\n" });
        }
        if (chance(30)) {
            global += QStringLiteral("User root\n");
        }
        QString main = chance(50) ? include + global : global + include;
        for (int i = 2 + below(4); i > 0; --i) {
            main += u'\n' + section();
        }
        QString included;
        if (chance(30)) {
            included += QStringLiteral("IgnoreUnknown UseKeychain\n");
        }
        for (int i = below(3); i > 0; --i) {
            included += u'\n' + pick(QStringList { "Host i1", "Host i2", "Host *" }) + u'\n';
            for (int j = below(3); j > 0; --j) {
                included += u'\t' + option() + u'\n';
            }
        }
        write(QStringLiteral("config"), main.toUtf8());
        write(QStringLiteral("inc.conf"), included.toUtf8());
    }

    // Whether ssh reads the saved files for each name (0: accepted).
    QHash<QString, bool> sshAccepts(const QStringList& names) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        QStringList arguments = { QStringLiteral("-c"),
            QStringLiteral("f=$1; shift; for n; do ssh -G -F \"$f\" -- \"$n\" >/dev/null 2>&1; echo $?; done"),
            QStringLiteral("sh"), config() };
        arguments += names;
        process.start(QStringLiteral("/bin/sh"), arguments);
        process.waitForFinished(TestSupport::hangCapMs);
        const QStringList statuses = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        QHash<QString, bool> accepted;
        for (qsizetype i = 0; i < names.size(); ++i) {
            accepted.insert(names[i], statuses.value(i) == u"0");
        }
        return accepted;
    }

    // The names ssh is asked for, chosen from the generator's own patterns without asking the model:
    // each literal name and letter-case variants, names two wildcard patterns share, names beside a
    // negation, and names no section names.
    static QStringList names()
    {
        return { "a", "A", "web", "Web", "web1.prod", "x.prod", "db1", "dbweb", "github.com", "gitlab", "i1", "zz",
            "n1", "h.example", "db.example", "DB.Example", "j1", QStringLiteral("web.") + longDomain };
    }
    // Long enough for a pattern of more than 64 characters.
    static constexpr const char* longDomain = "eu-west-1.compute.internal.staging-environment.corp.example.com";
    static QString texts(const ConfigFile& document)
    {
        QString all = document.mainFileText();
        const QHash<QString, QString> included = document.includedFileTexts();
        QStringList paths = included.keys();
        paths.sort();
        for (const QString& path : paths) {
            all += u'\0' + included.value(path);
        }
        return all;
    }

    // The model's verdict equals ssh's for each name; an undecided one allows either answer.
    void compare(const ConfigFile& document, const QHash<QString, bool>& ssh, const QString& context)
    {
        const auto reading = document.reading();
        static const QRegularExpression tokenJump(
            QStringLiteral("^\\s*ProxyJump[\\s=][^\\n]*%"), QRegularExpression::MultilineOption);
        const bool tokenJumps = tokenJump.match(texts(document)).hasMatch();
        for (auto it = ssh.constBegin(); it != ssh.constEnd(); ++it) {
            const SshReading::Verdict verdict = reading->ssh()->verdict(it.key());
            if (verdict.outcome == SshReading::Outcome::undecided) {
                continue;
            }
            ++m_compared;
            // ssh -G reads one host: a jump chain that comes back shows only when each hop is read.
            if (it.value()
                && std::any_of(verdict.worlds.begin(), verdict.worlds.end(),
                    [](const SshReading::Verdict::World& world) { return world.jumpLoop > 0; })) {
                EXPECT_TRUE(comesBack(QStringLiteral("config"), it.key()))
                    << qPrintable(context) << "\nname: " << qPrintable(it.key())
                    << "\nmodel: " << qPrintable(verdict.reason) << "\n"
                    << qPrintable(QString::fromUtf8(read(QStringLiteral("config"))));
                continue;
            }
            // A chain of jump hosts made of a host's own settings shows only when ssh runs each hop.
            if (verdict.accepted() && it.value() && tokenJumps) {
                EXPECT_FALSE(comesBack(QStringLiteral("config"), it.key()))
                    << qPrintable(context) << "\nname: " << qPrintable(it.key()) << "\n"
                    << qPrintable(QString::fromUtf8(read(QStringLiteral("config"))));
            }
            EXPECT_EQ(verdict.accepted(), it.value())
                << qPrintable(context) << "\nname: " << qPrintable(it.key())
                << "\nmodel: " << qPrintable(verdict.reason) << "\n"
                << qPrintable(QString::fromUtf8(read(QStringLiteral("config")))) << "--- inc.conf\n"
                << qPrintable(QString::fromUtf8(read(QStringLiteral("inc.conf"))));
        }
    }

    bool comesBack(const QString& file, const QString& host) const
    {
        return chainComesBack(
            [&](const QString& name, const QStringList& options) { return oracle(name, file, options); }, host);
    }

    // What ssh -G prints for each name reading `file` (with `included` in place of inc.conf).
    QHash<QString, QString> printed(const QString& file) const
    {
        QHash<QString, QString> result;
        for (const QString& name : std::as_const(m_names)) {
            // ssh's messages name the file: read as if it were the config.
            result.insert(name,
                oracle(name, file)
                    .replace(QStringLiteral("/.ssh/") + file + u':', QStringLiteral("/.ssh/config:"))
                    .replace(QStringLiteral("/.ssh/after.inc"), QStringLiteral("/.ssh/inc.conf")));
        }
        return result;
    }

    // A refused edit whose reason is ssh's reading, checked against ssh on the text it would have
    // written (`after`): a host it names is refused there (or its jump chain comes back), or a value
    // it says is never used changes nothing ssh prints. False when ssh says otherwise.
    bool refusalHolds(const QString& reason, const QString& mainAfter, const QString& includedAfter)
    {
        const QString inc = path(QStringLiteral("inc.conf"));
        write(QStringLiteral("after"), QString(mainAfter).replace(inc, path(QStringLiteral("after.inc"))).toUtf8());
        write(QStringLiteral("after.inc"), includedAfter.toUtf8());
        if (reason.contains(QStringLiteral("would never be used"))) {
            return printed(QStringLiteral("config")) == printed(QStringLiteral("after"));
        }
        // "ssh would refuse the configuration for a, hosts matching *.prod (such as x.prod): it would stop …"
        static const QRegularExpression such(QStringLiteral("\\(such as ([^)]+)\\)"));
        QString list = reason.section(QStringLiteral(": it would stop"), 0, 0).section(QStringLiteral(" for "), 1);
        QStringList named;
        for (auto it = such.globalMatch(list); it.hasNext();) {
            named.append(it.next().captured(1));
        }
        list.remove(such);
        for (const QString& part : list.split(QStringLiteral(", "))) {
            if (!part.contains(u' ') && !part.isEmpty()) {
                named.append(part);
            }
        }
        // The model decides no `Match exec`: a refusal in the outcome where such a section applies is
        // confirmed on the text with each of them made to apply.
        QString applying = mainAfter;
        applying.replace(inc, path(QStringLiteral("after.inc")))
            .replace(QStringLiteral("exec false"), QStringLiteral("exec true"));
        write(QStringLiteral("applying"), applying.toUtf8());
        for (const QString& name : std::as_const(named)) {
            for (const QString& file : { QStringLiteral("after"), QStringLiteral("applying") }) {
                if (!oracle(name, file).contains(QStringLiteral("\nstatus 0\n")) || comesBack(file, name)) {
                    return true;
                }
            }
        }
        return named.isEmpty();
    }

    QList<ConfigEntry*> entries(const ConfigFile& document) const
    {
        QList<ConfigEntry*> list;
        for (ConfigEntry* entry : document.fetch(FetchRequest<ConfigEntry> {})) {
            if (!entry->isDeleted() && !entry->hasFeature(ConfigEntryFeature::global)
                && !entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
                list.append(entry);
            }
        }
        return list;
    }

    static QList<KeyValue*> optionsOf(const QList<ConfigEntry*>& entries)
    {
        QList<KeyValue*> options;
        for (const ConfigEntry* entry : entries) {
            for (const KeyValueGroup* group : entry->keyValueGroups()) {
                for (KeyValue* option : group->keyValues()) {
                    if (!option->key().startsWith(u'#')) {
                        options.append(option);
                    }
                }
            }
        }
        return options;
    }

    // After an edit is made: the saved files leave no name ssh read in `before` refused, and the model
    // reads them as ssh does; `before` becomes what ssh reads now. A name whose jump chain came back to a
    // hop before was not read (`ssh -G` reads one hop only): ssh ran its hops for ever.
    void keepsEveryHostSshRead(
        ConfigFile& document, QHash<QString, bool>& before, const QStringList& names, const QString& context)
    {
        write(QStringLiteral("previous"), read(QStringLiteral("config")));
        document.save();
        const QHash<QString, bool> after = sshAccepts(names);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            EXPECT_TRUE(!it.value() || after.value(it.key()) || comesBack(QStringLiteral("previous"), it.key()))
                << qPrintable(context) << ": ssh read " << qPrintable(it.key()) << " before and refuses it now\n"
                << qPrintable(QString::fromUtf8(read(QStringLiteral("config"))));
        }
        // ssh -G reads one hop: whether a name's chain now starts ssh again and again, whatever ssh did with
        // the name before, shows only when each hop is read.
        for (const QString& name : m_followedChains ? names : QStringList()) {
            ++m_chainsFollowed;
            EXPECT_TRUE(!comesBack(QStringLiteral("config"), name) || comesBack(QStringLiteral("previous"), name))
                << qPrintable(context) << ": the jump chain of " << qPrintable(name) << " comes back now\n"
                << qPrintable(QString::fromUtf8(read(QStringLiteral("config"))));
        }
        compare(document, after, context);
        before = after;
    }

    // One edit of a kind chosen at random, on targets chosen at random; its name for the report.
    std::pair<QString, EntryEdit::Result> edit(ConfigFile& document)
    {
        const QList<ConfigEntry*> all = entries(document);
        QList<ConfigEntry*> groups;
        QList<ConfigEntry*> hosts;
        for (ConfigEntry* entry : all) {
            (entry->isGroup() ? groups : hosts).append(entry);
        }
        const QList<KeyValue*> options = optionsOf(hosts);
        QStringList keys = { "UseKeychain", "IgnoreUnknown", "User", "Port", "ProxyJump", "ProxyCommand",
            "IdentityFile", "FooBar", "HostName", "CanonicalizeHostname" };
        if (!m_namesReachedIndirectly) {
            keys.removeLast();
            keys.removeLast();
        }
        const QStringList values
            = { "yes", "UseKeychain", "Foo", "u3", "2300", "j2", "nc x 22", "~/.ssh/id_y", "always", "web", "a" };
        auto judged = [](const std::function<EntryEdit::Result(const EntryEdit::Judged&)>& make) {
            EntryEdit::Result result = make({});
            return result.sshLine ? make(result.sshLine) : result;
        };
        if (hosts.isEmpty()) {
            return { "none", EntryEdit::Result::refusedWith(QStringLiteral("no host")) };
        }
        ConfigEntry& host = *pick(hosts);
        const QString on = u' ' + host.alias();
        switch (below(17)) {
        case 0:
            return { "user" + on, EntryEdit::setField(host, EntryEdit::Field::user, pick(values)) };
        case 1:
            return { "port" + on, EntryEdit::setField(host, EntryEdit::Field::port, QStringLiteral("2300")) };
        case 2:
            return { "rename" + on,
                EntryEdit::rename(host, pick(QStringList { "a", "web", "*", "zz", "i1", "db1 !web" })) };
        case 3:
            return { "disable" + on, EntryEdit::setInactive(host, !host.isInactive()) };
        case 4:
            return { "template" + on, EntryEdit::setTemplate(host, !host.isTemplate()) };
        case 5: {
            ConfigEntryGroup* group
                = groups.isEmpty() || chance(50) ? nullptr : static_cast<ConfigEntryGroup*>(pick(groups));
            return { "move" + on, EntryEdit::move(host, group, below(8) - 1) };
        }
        case 6:
            return { "delete" + on, EntryEdit::remove(host) };
        case 7: {
            const ConfigEntry* templ = nullptr;
            for (const ConfigEntry* entry : hosts) {
                if (entry->isTemplate()) {
                    templ = entry;
                }
            }
            // Made and named as one edit, as the sidebar's new host is named before it is saved.
            EntryEdit::Transaction transaction(document.managedObjectContext());
            ConfigEntry* created = nullptr;
            EntryEdit::Result result = EntryEdit::createEntry(document, &host, templ, &created);
            if (result.done()) {
                result = EntryEdit::rename(*created, pick(QStringList { "n1", "web", "a" }));
            }
            return { "create after" + on, transaction.finish(result) };
        }
        case 8:
            return { "group after" + on, EntryEdit::createGroup(document, &host) };
        case 9: {
            const QString key = pick(keys);
            const QString value = pick(values);
            return { "add " + key + u' ' + value + on,
                judged([&](const EntryEdit::Judged& j) { return EntryEdit::addOption(host, key, value, j); }) };
        }
        case 10:
            if (!options.isEmpty()) {
                KeyValue& option = *pick(options);
                const QString key = pick(keys);
                const QString value = pick(values);
                return { "change " + option.key() + " to " + key + u' ' + value,
                    judged(
                        [&](const EntryEdit::Judged& j) { return EntryEdit::changeOption(option, key, value, j); }) };
            }
            break;
        case 11:
            if (!options.isEmpty()) {
                KeyValue& option = *pick(options);
                return { "remove " + option.key(), EntryEdit::removeOption(option) };
            }
            break;
        case 12:
            if (!options.isEmpty()) {
                KeyValue& option = *pick(options);
                return { "disable option " + option.key(), EntryEdit::setOptionDisabled(option, !option.disabled()) };
            }
            break;
        case 13:
            if (!groups.isEmpty()) {
                auto& group = static_cast<ConfigEntryGroup&>(*pick(groups));
                return { "auto-sort " + group.alias(), EntryEdit::setAutoSort(group, !group.autoSort()) };
            }
            break;
        case 14:
            return { "marker" + on,
                EntryEdit::addOption(host, QStringLiteral("#VELLORANTemplate"), QStringLiteral("yes")) };
        case 16:
            return { "hostname" + on,
                EntryEdit::setField(host, EntryEdit::Field::hostName,
                    pick(QStringList { "h.example", "WEB", "%h.example", "db.example", "a" })) };
        case 15:
            if (!groups.isEmpty()) {
                ConfigEntry& group = *pick(groups);
                return { "group add", judged([&](const EntryEdit::Judged& j) {
                            return EntryEdit::addOption(group, pick(keys), pick(values), j);
                        }) };
            }
            break;
        }
        return { "comment" + on, EntryEdit::setComment(host, QStringLiteral("note")) };
    }

    // The figures of a run of edits.
    struct Run {
        int configurations = 0;
        int made = 0;
        int refused = 0;
        int checkedRefusals = 0;
        int wrongRefusals = 0;
    };

    // For each seed, a file made by `generate` is edited `steps` times at random: a made edit is saved
    // and ssh reads every name it read before (and as the model says); a refused one changes nothing,
    // leaves no undo step, and when its reason is ssh's reading, ssh confirms it on the text the edit
    // would have written. `undecidedRefused`: a refusal may say the edit cannot be decided.
    Run editAtRandom(unsigned seeds, int steps, const std::function<void()>& generate, const QStringList& names,
        bool undecidedRefused)
    {
        m_names = names;
        Run run;
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            random.seed(seed);
            generate();
            auto document = open();
            document->save();
            ++run.configurations;
            QHash<QString, bool> before = sshAccepts(names);
            compare(*document, before, QStringLiteral("seed %1, as generated").arg(seed));
            for (int step = 0; step < steps; ++step) {
                document->save();
                const QString textBefore = texts(*document);
                UndoStack& undo = document->managedObjectContext()->undoStack();
                const bool couldRedo = undo.canRedo();
                const std::mt19937 drawn = random;
                const auto [what, result] = draw(*document);
                const QString context = QStringLiteral("seed %1, step %2: %3").arg(seed).arg(step).arg(what);
                if (!result.done()) {
                    ++run.refused;
                    const QString& reason = result.refusal;
                    EXPECT_TRUE(undecidedRefused || !reason.contains(QStringLiteral("cannot be decided")))
                        << qPrintable(context) << ": " << qPrintable(reason) << "\n"
                        << qPrintable(QString::fromUtf8(read(QStringLiteral("config"))));
                    if (reason.contains(QStringLiteral("ssh would refuse the configuration"))
                        || reason.contains(QStringLiteral("would never be used"))) {
                        // The same edit, drawn again, inside a transaction left open: the text it would write.
                        const std::mt19937 after = random;
                        random = drawn;
                        QString mainAfter;
                        QString includedAfter;
                        {
                            EntryEdit::Transaction open(document->managedObjectContext());
                            draw(*document);
                            mainAfter = document->mainFileText();
                            includedAfter = document->includedFileTexts().value(path(QStringLiteral("inc.conf")));
                        }
                        random = after;
                        ++run.checkedRefusals;
                        if (!refusalHolds(reason, mainAfter, includedAfter)) {
                            ++run.wrongRefusals;
                            ADD_FAILURE() << qPrintable(context) << ": refused, yet ssh reads the text it would "
                                          << "have written otherwise: " << qPrintable(reason) << "\n"
                                          << qPrintable(mainAfter);
                        }
                    }
                    EXPECT_EQ(texts(*document), textBefore)
                        << qPrintable(context) << ": a refused edit changes nothing";
                    EXPECT_TRUE(undo.isClean()) << qPrintable(context) << ": a refused edit leaves no undo step";
                    EXPECT_EQ(undo.canRedo(), couldRedo) << qPrintable(context);
                    continue;
                }
                ++run.made;
                keepsEveryHostSshRead(*document, before, names, context);
                if (HasFailure()) {
                    return run;
                }
            }
        }
        return run;
    }

    // The edit of each step: `edit` unless a test draws its own.
    std::pair<QString, EntryEdit::Result> draw(ConfigFile& document)
    {
        return m_draw ? m_draw(document) : edit(document);
    }

    int m_compared = 0;
    // The names ssh and the model are asked about.
    QStringList m_names;
    std::function<std::pair<QString, EntryEdit::Result>(ConfigFile&)> m_draw;
    // After each edit made, every name's jump chain is followed hop by hop.
    bool m_followedChains = false;
    int m_chainsFollowed = 0;
};

TEST_F(WholeFileDifferentialTest, EditsKeepEveryHostSshReadAndTheModelReadsAsSshDoes)
{
    QElapsedTimer timer;
    timer.start();
    const Run run = editAtRandom(
        40, 8, [this] { generate(); }, names(), true);
    std::printf("%d configurations, %d edits made, %d refused (%d checked against ssh, %d wrong), %d verdicts "
                "compared with ssh, %lld ms\n",
        run.configurations, run.made, run.refused, run.checkedRefusals, run.wrongRefusals, m_compared,
        qint64(timer.elapsed()));
    EXPECT_EQ(run.wrongRefusals, 0);
    // A guard that refused everything would pass the checks above.
    EXPECT_GE(run.made * 100, (run.made + run.refused) * 80)
        << run.made << " of " << run.made + run.refused << " edits made";
}

// The same on files of dozens of wildcard sections as people write them: per domain, data centre or
// environment, overlapping (`*prod*`, `web*`, `*.example.com`) and disjoint (`m<i>.*`,
// `*.dc<i>.example.com`), with patterns of 65 and 200 characters. Their lines are plain: where a
// HostName or a jump can bring names to a wildcard section, an edit's names are told apart by many more
// patterns.
class WildcardDifferentialTest : public WholeFileDifferentialTest {
protected:
    static QString longPattern() { return QStringLiteral("x") + QString(99, u'y') + u'*' + QString(100, u'z'); }

    void generateWildcards()
    {
        m_namesReachedIndirectly = false;
        const QStringList families = { "*.dc%1.example.com", "m%1.*", "*-prod%1-*", "*a%1*b%1*" };
        const QStringList single = { "*prod*", "*stage*", "web*", "*.example.com", "*", "* !*.dc3.example.com",
            "*.eu-west-1.compute.internal.staging-environment.corp.example.com", longPattern() };
        QString main;
        if (chance(50)) {
            main += QStringLiteral("IgnoreUnknown UseKeychain\n");
        }
        for (int i = 24 + below(16); i > 0; --i) {
            const QString pattern = chance(60) ? pick(families).arg(below(12)) : pick(single);
            main += QStringLiteral("\nHost ") + pattern + u'\n';
            for (int j = below(3); j > 0; --j) {
                main += u'\t' + option() + u'\n';
            }
        }
        main += QStringLiteral("\nHost web\n\tUseKeychain yes\n");
        write(QStringLiteral("config"), main.toUtf8());
        write(QStringLiteral("inc.conf"), QByteArray());
    }

    // Names each family and pattern matches, names two of them share, and names none matches.
    static QStringList wildcardNames()
    {
        return { "web1.dc3.example.com", "m5.x", "m11.dc11.example.com", "a-prod2-b", "web-prod.example.com", "stage1",
            "xa3yb3", "web", "zz", "db.eu-west-1.compute.internal.staging-environment.corp.example.com",
            QStringLiteral("x") + QString(99, u'y') + QStringLiteral("w") + QString(100, u'z') };
    }
};

TEST_F(WildcardDifferentialTest, EditsOfDozensOfWildcardSectionsKeepEveryHostSshRead)
{
    const Run run = editAtRandom(
        12, 6, [this] { generateWildcards(); }, wildcardNames(), false);
    std::printf("wildcards: %d edits made, %d refused (%d checked against ssh, %d wrong), %d verdicts compared with "
                "ssh\n",
        run.made, run.refused, run.checkedRefusals, run.wrongRefusals, m_compared);
    EXPECT_EQ(run.wrongRefusals, 0);
    EXPECT_GE(run.made * 100, (run.made + run.refused) * 80)
        << run.made << " of " << run.made + run.refused << " edits made";
}

// Sections of one environment each with its own jump host, beside a HostName that puts the name in:
// names of several environments at once (`a-prod1-b-prod2-c`) are of many kinds, yet only the first
// section a name takes gives its jump, and no jump host's HostName can come back to a name.
class ProdJumpsTest : public WholeFileDifferentialTest {
protected:
    void writeProd(int sections, bool final)
    {
        QString text = final ? QStringLiteral("Match final\n\n") : QString();
        for (int i = 1; i <= sections; ++i) {
            text += QStringLiteral("Host *-prod%1-*\n\tProxyJump j%1\n\n").arg(i);
        }
        text += QStringLiteral("Host j*\n\tHostName %h.example.com\n\nHost web\n\tUser w\n");
        write(QStringLiteral("config"), text.toUtf8());
        write(QStringLiteral("inc.conf"), QByteArray());
    }
    ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias) const
    {
        for (ConfigEntry* entry : entries(document)) {
            if (entry->alias() == alias) {
                return entry;
            }
        }
        return nullptr;
    }
    static QStringList prodNames()
    {
        return { "a-prod1-b", "x-prod2-y", "a-prod1-b-prod2-c", "b-prod2-c-prod1-d", "A-PROD1-B", "j1", "j2", "jx",
            "web", "zz", "a-prod1-c", "x-prod12-y", "a-prod2-b" };
    }
};

TEST_F(ProdJumpsTest, EditsBesideAJumpHostWithPercentHAreDecidedAsSshDecidesThem)
{
    const std::vector<std::pair<QString, std::function<EntryEdit::Result(ConfigFile&)>>> edits = {
        { "User of *-prod1-*",
            [&](ConfigFile& document) {
                return EntryEdit::setField(
                    *entryNamed(document, QStringLiteral("*-prod1-*")), EntryEdit::Field::user, QStringLiteral("ops"));
            } },
        { "rename of *-prod1-*",
            [&](ConfigFile& document) {
                return EntryEdit::rename(*entryNamed(document, QStringLiteral("*-prod1-*")), QStringLiteral("*-qa1-*"));
            } },
        // The new pattern's text holds the old one's, or is held by it: the names of one are among the other's.
        { "rename of *-prod1-* to *-prod1-b*",
            [&](ConfigFile& document) {
                return EntryEdit::rename(
                    *entryNamed(document, QStringLiteral("*-prod1-*")), QStringLiteral("*-prod1-b*"));
            } },
        { "rename of *-prod1-* to *-prod1*",
            [&](ConfigFile& document) {
                return EntryEdit::rename(
                    *entryNamed(document, QStringLiteral("*-prod1-*")), QStringLiteral("*-prod1*"));
            } },
        { "rename of *-prod1-* to a line of it and *-prod2-b*",
            [&](ConfigFile& document) {
                return EntryEdit::rename(
                    *entryNamed(document, QStringLiteral("*-prod1-*")), QStringLiteral("*-prod1-* *-prod2-b*"));
            } },
        { "ProxyJump on web",
            [&](ConfigFile& document) {
                // A new option line is judged by ssh first, as the window has it judged.
                ConfigEntry& web = *entryNamed(document, QStringLiteral("web"));
                const EntryEdit::Result asked
                    = EntryEdit::addOption(web, QStringLiteral("ProxyJump"), QStringLiteral("j2"));
                return asked.sshLine
                    ? EntryEdit::addOption(web, QStringLiteral("ProxyJump"), QStringLiteral("j2"), asked.sshLine)
                    : asked;
            } },
        { "User of j*",
            [&](ConfigFile& document) {
                return EntryEdit::setField(
                    *entryNamed(document, QStringLiteral("j*")), EntryEdit::Field::user, QStringLiteral("jump"));
            } },
    };
    for (const int sections : { 10, 12, 30 }) {
        for (const bool final : { false, true }) {
            for (const auto& [what, make] : edits) {
                const QString context
                    = QStringLiteral("%1 sections%2: %3").arg(sections).arg(final ? ", Match final" : "", what);
                writeProd(sections, final);
                auto document = open();
                QHash<QString, bool> before = sshAccepts(prodNames());
                const EntryEdit::Result result = make(*document);
                if (result.done()) {
                    keepsEveryHostSshRead(*document, before, prodNames(), context);
                    continue;
                }
                // Every edit here leaves every name ssh reads read: a refusal is wrong, the bound's above all.
                ADD_FAILURE() << qPrintable(context) << ": refused: " << qPrintable(result.refusal);
            }
        }
    }
}

// Files of up to 100 wildcard sections of the shapes people write (domain suffixes, prefixes, infixes,
// runs of `?`, negations), with HostNames that put the name in, jump hosts and a second pass: telling
// apart the names an edit reaches never stops at the bound of the search (no refusal says the edit
// cannot be decided), and each refusal ssh's reading gives is confirmed by ssh.
class JumpWildcardDifferentialTest : public WholeFileDifferentialTest {
protected:
    QString jumpOption()
    {
        static const QStringList options = { "User u1", "Port 2200", "HostName %h.example.net", "ProxyJump j1",
            "ProxyJump j2", "ProxyJump bastion", "User = u4", "IdentityFile ~/.ssh/id_x", "UseKeychain yes" };
        return pick(options);
    }

    void generateJumpWildcards()
    {
        const QStringList families
            = { "*.dc%1.example.com", "web-%1*", "*-prod%1-*", "db??%1", "app-%1-??", "* !*.dc%1.example.com" };
        QString main = QStringLiteral("IgnoreUnknown UseKeychain\n");
        switch (below(3)) {
        case 0:
            main += QStringLiteral("\nMatch final\n");
            break;
        case 1:
            main += QStringLiteral("\nHost *\n\tCanonicalizeHostname yes\n");
            break;
        default:
            break;
        }
        main += QStringLiteral("\nHost j*\n\tHostName %h.example.com\n\nHost bastion\n\tHostName 10.0.0.1\n");
        for (int i = 20 + below(81); i > 0; --i) {
            main += QStringLiteral("\nHost ") + pick(families).arg(below(40)) + u'\n';
            for (int j = below(3); j > 0; --j) {
                main += u'\t' + jumpOption() + u'\n';
            }
        }
        main += QStringLiteral("\nHost web\n\tHostName %h.example.org\n");
        write(QStringLiteral("config"), main.toUtf8());
        write(QStringLiteral("inc.conf"), QByteArray());
    }

    static QStringList jumpWildcardNames()
    {
        return { "web1.dc3.example.com", "web-3x", "a-prod2-b", "a-prod1-b-prod2-c", "db123", "dbxy5", "app-4-xy", "j1",
            "bastion", "web", "zz", "WEB-3X" };
    }
};

TEST_F(JumpWildcardDifferentialTest, EditsBesideJumpHostsAndPercentHAreNeverUndecidedAtTheBound)
{
    QElapsedTimer timer;
    timer.start();
    const Run run = editAtRandom(
        4, 6, [this] { generateJumpWildcards(); }, jumpWildcardNames(), false);
    std::printf("wildcards beside jumps: %d edits made, %d refused (%d checked against ssh, %d wrong), %d verdicts "
                "compared with ssh, %lld ms\n",
        run.made, run.refused, run.checkedRefusals, run.wrongRefusals, m_compared, qint64(timer.elapsed()));
    EXPECT_EQ(run.wrongRefusals, 0);
    EXPECT_GT(run.made, 0);
    EXPECT_GE(run.made * 100, (run.made + run.refused) * 60)
        << run.made << " of " << run.made + run.refused << " edits made";
}

// Files whose jump hosts ssh stops at its own check ("jumphost loop via"): a host whose last jump host, as
// written, is the host itself with its user and port, and hosts that jump through one. HostName, Port and
// User edits, on the hosts and on the wildcard sections beside them, can turn such a stop into a chain
// that starts ssh again and again, or move it to a host ssh read before: after each edit made, every
// name's chain is followed hop by hop with ssh -G.
class JumpStopDifferentialTest : public WholeFileDifferentialTest {
protected:
    void generateStops()
    {
        const QStringList stops = { "Host web\n\tProxyJump web\n\tUser u\n", "Host x.corp\n\tProxyJump x.corp\n",
            "Host db.example\n\tProxyJump db.example\n",
            "Host gw.example\n\tUser u1\n\tPort 2222\n\tProxyJump u1@gw.example:2222\n", "Host a\n\tProxyJump x.corp\n",
            "Host db*\n\tProxyJump gw.example\n", "Host b\n\tProxyJump u2@web\n" };
        const QStringList wildcards = { "Host *.example\n", "Host *\n", "Host *.corp\n", "Host w*\n" };
        const QStringList options = { "User u", "User u1", "Port 2222", "HostName h.example", "HostName x.corp" };
        QStringList sections;
        // One host ssh stops at its own check in every file.
        sections.append(stops.at(below(3)));
        for (int i = 2 + below(4); i > 0; --i) {
            QString section = chance(60) ? pick(stops) : pick(wildcards);
            for (int j = below(2); j > 0; --j) {
                section += u'\t' + pick(options) + u'\n';
            }
            sections.append(section);
        }
        std::shuffle(sections.begin(), sections.end(), random);
        write(QStringLiteral("config"), sections.join(u'\n').toUtf8());
        write(QStringLiteral("inc.conf"), QByteArray());
    }

    // A HostName, Port or User set on a section or added to one.
    std::pair<QString, EntryEdit::Result> stopEdit(ConfigFile& document)
    {
        const QList<ConfigEntry*> hosts = entries(document);
        if (hosts.isEmpty()) {
            return { "none", EntryEdit::Result::refusedWith(QStringLiteral("no host")) };
        }
        ConfigEntry& host = *pick(hosts);
        const QString on = u' ' + host.alias();
        const QStringList hostNames = { "web", "x.corp", "db.example", "gw.example", "h.example", "%h" };
        const QStringList ports = { "2222", "2200", "22" };
        const QStringList users = { "u", "u1", "u2" };
        switch (below(4)) {
        case 0:
            return { "hostname" + on, EntryEdit::setField(host, EntryEdit::Field::hostName, pick(hostNames)) };
        case 1:
            return { "port" + on, EntryEdit::setField(host, EntryEdit::Field::port, pick(ports)) };
        case 2:
            return { "user" + on, EntryEdit::setField(host, EntryEdit::Field::user, pick(users)) };
        default: {
            const int which = below(3);
            const QString key = QStringList { "HostName", "Port", "User" }.at(which);
            const QString value = pick(which == 0 ? hostNames : which == 1 ? ports : users);
            auto add = [&](const EntryEdit::Judged& j) { return EntryEdit::addOption(host, key, value, j); };
            EntryEdit::Result result = add({});
            return { "add " + key + u' ' + value + on, result.sshLine ? add(result.sshLine) : result };
        }
        }
    }

    static QStringList stopNames()
    {
        return { "web", "x.corp", "db.example", "gw.example", "a", "b", "db1", "h.example", "y.corp", "zz" };
    }
};

TEST_F(JumpStopDifferentialTest, EditsOfWhatAJumpHostIsComparedWithNeverLeaveAChainThatComesBack)
{
    m_draw = [this](ConfigFile& document) { return stopEdit(document); };
    m_followedChains = true;
    // The files generated hold hosts ssh stops at its own check: counted, for the seeds the run takes.
    int stopped = 0;
    const Run run = editAtRandom(
        10, 6,
        [&] {
            generateStops();
            for (const QString& name : stopNames()) {
                stopped += oracle(name).contains(QStringLiteral("jumphost loop via")) ? 1 : 0;
            }
        },
        stopNames(), false);
    std::printf("jump stops: %d names stopped by ssh as generated, %d edits made, %d refused (%d checked against "
                "ssh, %d wrong), %d chains followed after edits\n",
        stopped, run.made, run.refused, run.checkedRefusals, run.wrongRefusals, m_chainsFollowed);
    EXPECT_GE(stopped, 10);
    EXPECT_EQ(run.wrongRefusals, 0);
    EXPECT_GE(run.made, 30);
    EXPECT_GT(run.checkedRefusals, 0);
}

} // namespace
