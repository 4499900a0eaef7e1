// Checks the keyword definitions data against the installed OpenSSH client, which is the judge of
// what each keyword accepts: an editor offering a value ssh refuses would break the user's file.
#include "TestPaths.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QJsonObject definitions()
{
    // VELLORAN_SOURCE_DIR is a string literal joined at compile time with the rest of the path, so
    // the data is read from the source tree.
    QFile file(QStringLiteral(VELLORAN_SOURCE_DIR "/VelloranCore/Model/resources/keywords.json"));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A failed open leaves an empty object, and the callers' own checks then fail.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Whether `ssh -G` accepts the option on the command line.
bool sshAccepts(const QString& key, const QString& value)
{
    QProcess ssh;
    // Input from the null device, so ssh cannot wait on a terminal or stdin.
    ssh.setStandardInputFile(QProcess::nullDevice());
    // -G prints the resolved configuration without connecting, and -F /dev/null keeps any user
    // config out, so only the -o option decides the exit code. example.org is just a host name to
    // resolve the configuration for.
    ssh.start(QStringLiteral("ssh"),
        { QStringLiteral("-G"), QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
            key + QLatin1Char('=') + value, QStringLiteral("example.org") });
    ssh.waitForFinished(TestSupport::hangCapMs);
    // A crash, a timeout cut short by the cap, or a nonzero exit for an unknown keyword or value
    // all count as refused.
    return ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0;
}

bool isSshKeyword(const QString& name)
{
    // Skips entries that are not checked through ssh -o here: app-option names starting with #,
    // the Unknown entry, Host, Include and UseKeychain. Their shape is checked in the test that
    // does not need ssh.
    return !name.startsWith(QLatin1Char('#')) && name != QStringLiteral("Unknown") && name != QStringLiteral("Host")
        && name != QStringLiteral("Include") && name != QStringLiteral("UseKeychain");
}

class KeywordData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only this fixture skips without ssh. KeywordDataShape uses plain TEST and still runs.
        if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty()) {
            GTEST_SKIP() << "ssh is not installed";
        }
    }
};

} // namespace

TEST_F(KeywordData, EveryKindMatchesWhatSshAccepts)
{
    const QJsonObject all = definitions();
    // A fixed count, so adding or dropping a definition fails here until the number is updated
    // together with the data.
    ASSERT_EQ(all.size(), 104);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QString name = it.key();
        if (!isSshKeyword(name)) {
            continue;
        }
        const QJsonObject definition = it.value().toObject();
        const QString type = definition.value(QStringLiteral("type")).toString();
        SCOPED_TRACE(name.toStdString() + " (" + type.toStdString() + ")");
        if (type == QStringLiteral("boolean")) {
            // A checkbox writes only yes and no: the keyword must take nothing else.
            EXPECT_TRUE(sshAccepts(name, QStringLiteral("yes")));
            EXPECT_TRUE(sshAccepts(name, QStringLiteral("no")));
            // Values that some yes/no-like keywords take. Each must be refused, or a checkbox
            // offering only yes and no would hide a real choice.
            for (const char* other : { "ask", "auto", "always", "force", "confirm" }) {
                EXPECT_FALSE(sshAccepts(name, QString::fromLatin1(other))) << other;
            }
        } else if (type == QStringLiteral("enum") || type == QStringLiteral("multiEnum")) {
            const QJsonArray values = definition.value(QStringLiteral("values")).toArray();
            // An empty list would let the loop below pass without checking anything.
            EXPECT_FALSE(values.isEmpty());
            for (const QJsonValue& value : values) {
                EXPECT_TRUE(sshAccepts(name, value.toString())) << value.toString().toStdString();
            }
        } else if (type == QStringLiteral("integer")) {
            // Plain numbers only: a keyword that takes "1m" must stay text.
            EXPECT_FALSE(sshAccepts(name, QStringLiteral("1m")));
            // Without a min the lowest value tried is 1, and min - 1 is tried only when a min is
            // set. For example, min 0 expects 0 accepted and -1 refused.
            const int min = definition.value(QStringLiteral("min")).toInt(1);
            EXPECT_TRUE(sshAccepts(name, QString::number(min)));
            if (definition.contains(QStringLiteral("min"))) {
                EXPECT_FALSE(sshAccepts(name, QString::number(min - 1)));
            }
            if (definition.contains(QStringLiteral("max"))) {
                const int max = definition.value(QStringLiteral("max")).toInt();
                EXPECT_TRUE(sshAccepts(name, QString::number(max)));
                // With a max set, max must be accepted and max + 1 refused, so the bound equals
                // ssh's own.
                EXPECT_FALSE(sshAccepts(name, QString::number(max + 1)));
            }
        }
    }
}

TEST_F(KeywordData, TimeValuesAreTextNotNumbers)
{
    const QJsonObject all = definitions();
    // Each of these keywords takes "1m", while the integer branch above expects "1m" refused, so
    // they must be typed text.
    for (const char* name : { "ConnectTimeout", "ServerAliveInterval", "ControlPersist", "ForwardX11Timeout" }) {
        const QString key = QString::fromLatin1(name);
        EXPECT_TRUE(sshAccepts(key, QStringLiteral("1m"))) << name;
        EXPECT_EQ(all.value(key).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("text")) << name;
    }
}

TEST(KeywordDataShape, GroupsAndKindsTheEditorsRelyOn)
{
    const QJsonObject all = definitions();
    // Returns an empty string for a missing name or key, so a missing definition fails the
    // comparison rather than crashing.
    const auto field = [&](const char* name, const char* key) {
        return all.value(QString::fromLatin1(name)).toObject().value(QString::fromLatin1(key)).toString();
    };
    for (const char* name : { "Host", "Hostname", "User", "Port" }) {
        EXPECT_EQ(field(name, "group"), QStringLiteral("main")) << name;
    }
    for (const char* name : { "LocalForward", "RemoteForward", "DynamicForward" }) {
        EXPECT_EQ(field(name, "group"), QStringLiteral("forwarding")) << name;
    }
    EXPECT_EQ(field("Include", "group"), QStringLiteral("others"));
    EXPECT_EQ(field("Unknown", "group"), QStringLiteral("others"));
    // The Unknown entry has no help text.
    EXPECT_FALSE(all.value(QStringLiteral("Unknown")).toObject().contains(QStringLiteral("help")));
    for (auto it = all.begin(); it != all.end(); ++it) {
        // Entries whose name starts with # are app options and must all sit in that one group.
        if (it.key().startsWith(QLatin1Char('#'))) {
            EXPECT_EQ(it.value().toObject().value(QStringLiteral("group")).toString(),
                QStringLiteral("keyword-group-app-options"))
                << it.key().toStdString();
        }
    }
    // The writer quotes a path holding a blank as one value: lists and commands must not be paths.
    for (const char* name : { "UserKnownHostsFile", "GlobalKnownHostsFile", "ProxyCommand", "LocalCommand",
             "RemoteCommand", "KnownHostsCommand", "Include" }) {
        EXPECT_NE(field(name, "type"), QStringLiteral("path")) << name;
    }
    for (const char* name :
        { "ForwardAgent", "AddKeysToAgent", "StrictHostKeyChecking", "ControlMaster", "RequestTTY" }) {
        // These keywords take values beyond yes and no, so a checkbox would lose choices.
        EXPECT_NE(field(name, "type"), QStringLiteral("boolean")) << name;
    }
    // The help for UseKeychain must mention IgnoreUnknown.
    EXPECT_TRUE(field("UseKeychain", "help").contains(QStringLiteral("IgnoreUnknown")));
}
