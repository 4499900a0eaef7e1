/*
 * Checks that each value the data table lists for an ssh keyword is either refused with a reason
 * or written as a line that `ssh -G` reads the same as the typed text, or as its `as=` form.
 * readTable turns the tab-separated rows into Cases, fanning `@class` rows out over their
 * keywords. admit runs each typed value through EntryEdit and ConfigWriter on the test's thread.
 * judged then compares, on a thread pool, what SshReader prints for the typed, meant and written
 * lines, after settled has turned an admission awaiting ssh's verdict into a line or a refusal. A
 * second test connects through a recording script to see proxy tokens arrive as meant and refused
 * ones stop ssh.
 */
#include "TestPaths.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Edit/OptionKeyCheck.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What an edit of one option makes of typed text: the line written to the file, or the refusal. A
// value the rules leave to ssh waits for its verdict, which the caller asks for in parallel.
struct Admission {
    // Set only when the edit is made: the written option line without its indentation.
    std::optional<QString> line;
    // The refusal text, or a note that the writer produced other than one option line.
    QString reason;
    bool askSsh = false;
};

// The one way typed text for a keyword enters a file: EntryEdit on a host `x` of its own, and the
// writer. Runs on the test's thread (the model is not shared between threads).
Admission admit(const QString& key, const QString& typed)
{
    // Both are static, so every call reuses one store; the entry inserted below is deleted before
    // returning, so no earlier case's options end up under the next host `x`.
    static std::optional<StoreOwnerRights> owner;
    static Store store(owner);
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, QStringLiteral("x"));
    Admission admission;
    // The first call passes no judged line; a result carrying `sshLine` means the rules left the
    // verdict to ssh, and the second call with that line writes the option as if ssh had accepted
    // it.
    EntryEdit::Result result = EntryEdit::addOption(*entry, key, typed);
    const bool askSsh = result.sshLine.has_value();
    if (askSsh) {
        // Written as if ssh took it; the caller asks ssh.
        result = EntryEdit::addOption(*entry, key, typed, result.sshLine);
    }
    if (result.refused()) {
        admission.reason = result.refusal;
    } else {
        QString text;
        // A made edit writes the host line plus one option line, two non-empty lines in all; a
        // value written as two option lines gives three, reported as "written as 2 lines".
        ConfigWriter(ConfigSourceMap {}).appendEntry(text, *entry, nullptr);
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() == 2) {
            // The option line without its indentation.
            admission.line = lines.at(1).mid(1);
            admission.askSsh = askSsh;
        } else {
            admission.reason = QStringLiteral("written as %1 lines").arg(lines.size() - 1);
        }
    }
    owner->deleteObject(entry);
    return admission;
}

// The admission once ssh judged a line the rules left to it (off the test's thread).
Admission settled(Admission admission)
{
    // Only an admission waiting on ssh is sent to sshVerdict; a verdict turns it into a refusal
    // with that text, and no verdict leaves the line as written.
    if (admission.askSsh) {
        if (const auto verdict = ConfigValueCheck::sshVerdict(*admission.line)) {
            return { std::nullopt, *verdict };
        }
    }
    return admission;
}

// One expectation row: `lineNumber` is the row's line in the data file for messages, `admitted`
// comes from a bare ok/no, `reason` and `why` hold '|'-separated alternatives, and `stored` is a
// value whose formatted option must equal the written line.
struct Case {
    int lineNumber = 0;
    QString key;
    QString typed;
    std::optional<bool> admitted;
    std::optional<QString> as;
    std::optional<QString> reason;
    std::optional<QString> why;
    std::optional<QString> stored;
};

QString decoded(QString text)
{
    static const QRegularExpression codePoint(QStringLiteral("<U\\+([0-9A-F]{4})>"));
    // The match is searched again from the start after each replace, and replace swaps every copy
    // of the matched token at once; for example "<U+0041>" becomes "A".
    for (QRegularExpressionMatch match = codePoint.match(text); match.hasMatch(); match = codePoint.match(text)) {
        text.replace(match.captured(0), QString(QChar(match.captured(1).toUShort(nullptr, 16))));
    }
    // Named tokens are replaced after the code points, each everywhere in the text; "a<TAB>b"
    // becomes a, tab, b.
    const std::pair<const char*, QChar> names[] = { { "<TAB>", u'\t' }, { "<LF>", u'\n' }, { "<CR>", u'\r' },
        { "<NUL>", QChar(0) }, { "<ESC>", QChar(0x1b) }, { "<DEL>", QChar(0x7f) }, { "<SP>", u' ' } };
    for (const auto& [name, character] : names) {
        text.replace(QString::fromLatin1(name), QString(character));
    }
    // Only a cell that is exactly "<EMPTY>" stands for empty text; "x<EMPTY>" stays as it is.
    return text == QStringLiteral("<EMPTY>") ? QString() : text;
}

// Text as the data file writes it, for messages.
QString shown(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // Control characters and DEL become their decimal code in angle brackets, so a tab shows
        // as "<9>".
        out += c.unicode() < 32 || c.unicode() == 127 ? QStringLiteral("<%1>").arg(c.unicode()) : QString(c);
    }
    return out;
}

// `classes` maps a class name to its keywords; the "all" entry gathers every keyword of every
// class once, in the order first seen.
struct Table {
    QHash<QString, QStringList> classes;
    QList<Case> cases;
};

// Reads in two passes, so a row may name a class defined further down; a file that cannot be
// opened records a failure and gives an empty table, which stops the test at its first assertion.
Table readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << qPrintable(path);
        return {};
    }
    Table table;
    QList<QStringList> rows;
    QList<int> rowLines;
    // Counts every physical line, blanks and '#' comments included, so messages cite the data
    // file's own numbering.
    int lineNumber = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++lineNumber;
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList columns = line.split(u'\t');
        // A class row is "class", a name and space-separated keywords; defining a name again
        // replaces its list, while "all" keeps the keywords of both.
        if (columns.first() == u"class") {
            table.classes.insert(columns.value(1), columns.value(2).split(u' ', Qt::SkipEmptyParts));
            QStringList& all = table.classes[QStringLiteral("all")];
            for (const QString& key : columns.value(2).split(u' ', Qt::SkipEmptyParts)) {
                if (!all.contains(key)) {
                    all.append(key);
                }
            }
            continue;
        }
        rows.append(columns);
        rowLines.append(lineNumber);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& columns = rows[i];
        Case c;
        c.lineNumber = rowLines[i];
        c.typed = decoded(columns.value(1));
        // Columns from the third on are expectations; the value is the decoded text after the
        // first '=', empty cells are skipped, and an unknown one is reported while the case is
        // still kept.
        for (const QString& expectation : columns.mid(2)) {
            const QString value = decoded(expectation.section(u'=', 1));
            if (expectation == u"ok" || expectation == u"no") {
                c.admitted = expectation == u"ok";
            } else if (expectation.startsWith(QStringLiteral("as="))) {
                c.as = value;
            } else if (expectation.startsWith(QStringLiteral("reason="))) {
                c.reason = value;
            } else if (expectation.startsWith(QStringLiteral("why="))) {
                c.why = value;
            } else if (expectation.startsWith(QStringLiteral("stored="))) {
                c.stored = value;
            } else if (!expectation.isEmpty()) {
                ADD_FAILURE() << "line " << c.lineNumber << ": unknown expectation " << qPrintable(expectation);
            }
        }
        const QString& target = columns.first();
        // "@name" copies the case once per keyword of that class; an unknown class drops the row
        // after reporting it.
        if (target.startsWith(u'@')) {
            const auto found = table.classes.constFind(target.mid(1));
            if (found == table.classes.constEnd()) {
                ADD_FAILURE() << "line " << c.lineNumber << ": no class " << qPrintable(target);
                continue;
            }
            for (const QString& key : *found) {
                c.key = key;
                table.cases.append(c);
            }
        } else {
            c.key = target;
            table.cases.append(c);
        }
    }
    return table;
}

// `ssh -G` of a file holding `Host x` and one line, with PATH empty: all it prints, or none when it
// refuses the file.
class SshReader {
public:
    SshReader(QString ssh, QString folder)
        : m_ssh(std::move(ssh))
        , m_folder(std::move(folder))
    {
        // The environment is copied once here; built after SetUp, it holds the variables the
        // fixture sets.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("PATH"), QString());
    }

    // Declared const and using only locals per call, so pool threads may call it at once, each run
    // getting its own temporary file.
    std::optional<QString> read(const QString& key, const QString& line) const
    {
        QTemporaryFile file(m_folder + QStringLiteral("/config-XXXXXX"));
        if (!file.open()) {
            return QStringLiteral("cannot write a file");
        }
        file.write(QStringLiteral("Host x\n\t%1\n").arg(line).toUtf8());
        file.close();
        QStringList arguments = { QStringLiteral("-G"), QStringLiteral("-F"), file.fileName() };
        // ssh resolves the name when CNAME rules are set, even for -G: a literal address needs no DNS.
        if (key.compare(u"CanonicalizePermittedCNAMEs", Qt::CaseInsensitive) == 0) {
            arguments << QStringLiteral("-o") << QStringLiteral("HostName=127.0.0.1");
        }
        arguments << QStringLiteral("x");
        // Going to the background needs a command to run.
        if (key.compare(u"ForkAfterAuthentication", Qt::CaseInsensitive) == 0) {
            arguments << QStringLiteral("true");
        }
        QProcess ssh;
        ssh.setProcessEnvironment(m_environment);
        // Standard input is the null device, so ssh finds nothing to read there.
        ssh.setStandardInputFile(QProcess::nullDevice());
        ssh.start(m_ssh, arguments);
        // A run that outlasts the cap, crashes or exits non-zero counts as ssh refusing the file.
        if (!ssh.waitForFinished(TestSupport::hangCapMs) || ssh.exitStatus() != QProcess::NormalExit
            || ssh.exitCode() != 0) {
            return std::nullopt;
        }
        return QString::fromUtf8(ssh.readAllStandardOutput());
    }

private:
    QString m_ssh;
    QString m_folder;
    QProcessEnvironment m_environment;
};

bool holdsLineBreak(const QString& text)
{
    // NUL is counted with CR and LF.
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

// The faults of one case; empty when it holds.
QString judged(const Case& c, const Admission& admitted, const SshReader& ssh)
{
    // The admission is settled here, off the test's thread, before its line is compared.
    const Admission admission = settled(admitted);
    const QString typedLine = c.key + u' ' + c.typed;
    // A line break would add lines of its own to the file: such text is never read as one line.
    const std::optional<QString> plain = holdsLineBreak(c.typed) ? std::nullopt : ssh.read(c.key, typedLine);
    // With `as=`, ssh's reading of the key followed by that text is what the written line must
    // print; without it, the typed line's own reading is.
    const std::optional<QString> meant = c.as ? ssh.read(c.key, c.key + u' ' + *c.as) : plain;
    QStringList faults;
    // Checked only where the row says ok or no; rows without either are judged by ssh's readings
    // alone.
    if (c.admitted && *c.admitted != admission.line.has_value()) {
        faults << (admission.line ? QStringLiteral("admitted as: ") + *admission.line
                                  : QStringLiteral("refused: ") + admission.reason);
    }
    // A made edit must give a line ssh accepts and prints the same as the meant line; for example
    // a written line printing the same settings as the typed one passes.
    if (admission.line) {
        const std::optional<QString> written = ssh.read(c.key, *admission.line);
        if (!written) {
            faults << QStringLiteral("ssh refuses the written line: ") + *admission.line;
        } else if (!meant) {
            faults << QStringLiteral("admitted as %1, but ssh refuses the typed line and no as= says what it means")
                          .arg(*admission.line);
        } else if (*written != *meant) {
            faults << QStringLiteral("ssh reads the written line %1 otherwise than meant").arg(*admission.line);
        }
        // formatOption of the key and the `stored=` value must give the written line exactly.
        if (c.stored && ConfigWriter::formatOption(c.key, *c.stored) != *admission.line) {
            faults << QStringLiteral("written as: ") + *admission.line;
        }
    } else {
        if (admission.reason.isEmpty()) {
            faults << QStringLiteral("refused without a reason");
        }
        // The reason must not quote ssh's own error output: temporary paths, "line N:" prefixes
        // and similar fragments.
        static const QRegularExpression raw(
            QStringLiteral("/tmp/|line \\d+:|terminating|bad configuration option|percent_expand"));
        if (admission.reason.contains(raw)) {
            faults << QStringLiteral("the reason shows ssh's raw text: ") + admission.reason;
        }
        // True when the reason contains any one of the '|'-separated alternatives; an absent
        // expectation is never said.
        const auto says = [&](const std::optional<QString>& texts) {
            const QStringList any = texts ? texts->split(u'|') : QStringList();
            return std::any_of(
                any.begin(), any.end(), [&](const QString& text) { return admission.reason.contains(text); });
        };
        if (c.reason && !says(c.reason)) {
            faults << QStringLiteral("the reason does not say \"%1\": %2").arg(*c.reason, admission.reason);
        }
        // A refusal stands if ssh refuses the typed line, or `as=` shows ssh reads it otherwise
        // than meant, or the reason names an expected `why=` or `reason=`; a typed line ssh
        // accepts, with neither, is a fault.
        const bool sshRefuses = !plain;
        const bool readOtherwise = c.as && plain && plain != meant;
        if (!sshRefuses && !readOtherwise && !says(c.why) && !says(c.reason)) {
            faults << QStringLiteral("refused, but ssh takes the typed line as meant: ") + admission.reason;
        }
    }
    return faults.join(QStringLiteral("; "));
}

class ConfigValueTableTest : public ::testing::Test {
protected:
    // Sets VELLORAN_SET to "/set" and removes VELLORAN_UNSET, which SshReader's environment copy
    // then carries into every ssh run; TearDown removes the first.
    void SetUp() override
    {
        m_ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
        if (m_ssh.isEmpty()) {
            GTEST_SKIP() << "ssh is not installed";
        }
        qputenv("VELLORAN_SET", "/set");
        qunsetenv("VELLORAN_UNSET");
    }
    void TearDown() override { qunsetenv("VELLORAN_SET"); }

    TestSupport::TempHome m_home;
    QString m_ssh;
};

// Every value of the table is refused with a reason, or written so that ssh reads what was meant.
TEST_F(ConfigValueTableTest, EveryTypedValueIsRefusedOrReadAsMeant)
{
    const Table table = readTable(QStringLiteral(VELLORAN_TEST_DATA_DIR "/value-cases.tsv"));
    ASSERT_FALSE(table.cases.isEmpty());

    // Every keyword the project knows and ssh takes has its cases.
    const QStringList covered = table.classes.value(QStringLiteral("all"));
    auto isCovered = [&](const QString& key) {
        return std::any_of(covered.begin(), covered.end(),
            [&](const QString& known) { return known.compare(key, Qt::CaseInsensitive) == 0; });
    };
    // Keywords compare without case; host, match and include are exempt in the first loop, host
    // and include in the second.
    for (const QString& key : OptionKeyCheck::openSSHKeywords()) {
        if (key != u"host" && key != u"match" && key != u"include") {
            EXPECT_TRUE(isCovered(key)) << qPrintable(key) << " has no cases";
        }
    }
    for (const Keyword& keyword : Keyword::allCases()) {
        const QString key = keyword.rawValue();
        if (OptionKeyCheck::isOpenSSHKeyword(key) && key != u"host" && key != u"include") {
            EXPECT_TRUE(isCovered(key)) << qPrintable(key) << " has no cases";
        }
    }

    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const SshReader ssh(m_ssh, scratch.path());
    QThreadPool pool;
    // Each task spends its time waiting for ssh processes, so twice the ideal thread count keeps
    // more of them running.
    pool.setMaxThreadCount(2 * QThread::idealThreadCount());
    QList<std::pair<Case, Admission>> admitted;
    admitted.reserve(table.cases.size());
    // Every admission is made here first, so the pool threads only settle and run ssh.
    for (const Case& c : table.cases) {
        admitted.append({ c, admit(c.key, c.typed) });
    }
    // blockingMapped keeps input order, and `admitted` was filled in table order, so faults[i]
    // belongs to table.cases[i].
    const QList<QString> faults = QtConcurrent::blockingMapped(
        &pool, admitted, [&ssh](const std::pair<Case, Admission>& c) { return judged(c.first, c.second, ssh); });
    int failed = 0;
    for (qsizetype i = 0; i < table.cases.size(); ++i) {
        if (!faults[i].isEmpty()) {
            const Case& c = table.cases[i];
            ADD_FAILURE() << "value-cases.tsv:" << c.lineNumber << " " << qPrintable(c.key) << " ["
                          << qPrintable(shown(c.typed)) << "]: " << qPrintable(shown(faults[i]));
            // Reports stop after 2000 failing cases.
            if (++failed == 2000) {
                break;
            }
        }
    }
}

// ssh -G leaves proxy commands and jump hosts unexpanded: a real connection through a stand-in
// command shows that the tokens the gate admits reach it as meant, and that those it refuses stop
// ssh. A jump host goes through a second ssh, which reaches the stand-in by `Host j*`.
TEST_F(ConfigValueTableTest, ProxyTokensReachTheCommandAsMeant)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bin = folder.filePath(QStringLiteral("bin"));
    const QString record = folder.filePath(QStringLiteral("argv"));
    // The script writes each argument it is given on a line of its own into the record file; it is
    // made readable and executable for its owner.
    ASSERT_TRUE(TestSupport::writeFile(bin + QStringLiteral("/record"),
        QStringLiteral("#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > '%1'\n")
            .arg(record)
            .toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/record"), QFile::ReadOwner | QFile::ExeOwner));

    // Host `x` runs the given proxy line, and any jump host named j* runs the recorder with %h, so
    // both paths reach the script; PATH holds only its folder, and the returned standard error
    // explains a refusal.
    const auto connect = [&](const QString& proxyCommand) {
        QFile::remove(record);
        const QString config = folder.filePath(QStringLiteral("config"));
        TestSupport::writeFile(config,
            QStringLiteral("Host x\n\tHostName target.example\n\tUser bob\n\tPort 2222\n\t%1\n"
                           "Host j*\n\tProxyCommand record %h\n")
                .arg(proxyCommand)
                .toUtf8());
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), bin);
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        QProcess ssh;
        ssh.setProcessEnvironment(environment);
        ssh.setStandardInputFile(QProcess::nullDevice());
        ssh.start(m_ssh,
            { QStringLiteral("-F"), config, QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("x"),
                QStringLiteral("true") });
        EXPECT_TRUE(ssh.waitForFinished(TestSupport::hangCapMs));
        return QString::fromUtf8(ssh.readAllStandardError());
    };

    // Expected arguments follow from the config: %h gives target.example, %n gives x, %p gives
    // 2222, %r gives bob, and "100%%" gives "100%".
    const Admission admitted
        = settled(admit(QStringLiteral("ProxyCommand"), QStringLiteral("record %h %n %p %r 100%%")));
    ASSERT_TRUE(admitted.line) << qPrintable(admitted.reason);
    connect(*admitted.line);
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(record)), QStringLiteral("target.example\nx\n2222\nbob\n100%\n"));

    // ssh runs itself for jump host "jtarget.example", which matches `Host j*`, so the recorder
    // receives that name alone.
    const Admission jump = settled(admit(QStringLiteral("ProxyJump"), QStringLiteral("j%h")));
    ASSERT_TRUE(jump.line) << qPrintable(jump.reason);
    connect(*jump.line);
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(record)), QStringLiteral("jtarget.example\n"));

    // Each pair must be refused by the admission and, written as typed, must stop ssh before it
    // runs the recorder, with "percent_expand" in its error output.
    const std::pair<const char*, const char*> refused[] = { { "ProxyCommand", "record %C" },
        { "ProxyCommand", "record %d" }, { "ProxyCommand", "record 100%" }, { "ProxyJump", "j%d" } };
    for (const auto& [key, typed] : refused) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(settled(admit(QString::fromLatin1(key), QString::fromLatin1(typed))).line);
        const QString errors = connect(QString::fromLatin1(key) + u' ' + QString::fromLatin1(typed));
        EXPECT_FALSE(QFile::exists(record)) << qPrintable(errors);
        EXPECT_TRUE(errors.contains(QStringLiteral("percent_expand"))) << qPrintable(errors);
    }
}

} // namespace
