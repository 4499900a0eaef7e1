#include "ConfigFixture.h"

#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/SshReading.h"

#include <set>

namespace {

using ReadingSlotsTest = ConfigFixture;

// The settings the reading follows are those the keyword table names: for every keyword whose row names
// one, a file where one line of it decides a verdict. With the line, and with the line made a comment,
// ssh's verdicts differ, and the reading gives ssh's verdict both times.
TEST_F(ReadingSlotsTest, TheReadingFollowsTheSettingsTheTableNames)
{
    auto files = [](const char* key, int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("\t%1 ~/.ssh/f%2\n").arg(QLatin1String(key)).arg(i);
        }
        return text;
    };
    const QString unknownPasses = QStringLiteral("\tIgnoreUnknown Foo\nHost *\n\tFoo 1\n");
    const struct {
        const char* keyword;
        // `{line}` stands for the deciding line.
        QString text;
        QString line;
        QString name = QStringLiteral("x");
        // The line decides whether ssh looks names up in the DNS, which the reading leaves undecided and
        // the test does not ask ssh about.
        bool lookup = false;
    } cases[] = {
        { "ignoreunknown", "Host x\n{line}\tFoo 1\n", "IgnoreUnknown Foo" },
        { "hostname", "Host x\n{line}Match host h.example\n" + unknownPasses, "HostName h.example" },
        { "user", "Host x\n{line}Match user u1\n" + unknownPasses, "User u1" },
        // ssh reads a service name as its port: https is 443, so the jump leads back to x itself.
        { "port", "Host x\n{line}\tProxyJump x:443\n", "Port https" },
        { "proxyjump", "Host x\n{line}", "ProxyJump x" },
        { "proxycommand", "Host x\n{line}\tProxyJump x\n", "ProxyCommand none" },
        { "identityfile", "Host x\n" + files("IdentityFile", 100) + "{line}", "IdentityFile ~/.ssh/extra" },
        { "identityfile2", "Host x\n" + files("IdentityFile", 100) + "{line}", "IdentityFile2 ~/.ssh/extra" },
        { "certificatefile", "Host x\n" + files("CertificateFile", 100) + "{line}", "CertificateFile ~/.ssh/extra" },
        // Canonicalization makes ssh read the files again, where a Match canonical applies.
        { "canonicalizehostname", "Host x\n{line}Match canonical\n\tProxyJump x\n", "CanonicalizeHostname yes" },
        { "canonicaldomains", "CanonicalizeHostname yes\n{line}Host web.example.com\n\tControlPath ${VELLORAN_UNSET}\n",
            "CanonicalDomains example.com", "web", true },
        { "canonicalizemaxdots",
            "CanonicalizeHostname yes\nCanonicalDomains example.com\n{line}Host web.a.example.com\n"
            "\tControlPath ${VELLORAN_UNSET}\n",
            "CanonicalizeMaxDots 0", "web.a", true },
    };
    std::set<QString> named;
    for (const QString& keyword : KeywordFacts::names()) {
        if (KeywordFacts::of(keyword)->readingSlot != KeywordFacts::ReadingSlot::none) {
            named.insert(keyword);
        }
    }
    std::set<QString> tried;
    for (const auto& c : cases) {
        tried.insert(QString::fromUtf8(c.keyword));
        bool sshAccepted[2] = {};
        SshReading::Outcome outcomes[2] = {};
        for (const bool withLine : { true, false }) {
            QString text = c.text;
            text.replace(
                QStringLiteral("{line}"), (withLine ? QString() : QStringLiteral("# ")) + u'\t' + c.line + u'\n');
            write(QStringLiteral("config"), text.toUtf8());
            SshReading::Source source;
            source.mainPath = config();
            source.texts.insert(config(), text);
            const SshReading reading(source);
            outcomes[withLine ? 0 : 1] = reading.verdict(c.name).outcome;
            if (c.lookup) {
                continue;
            }
            const bool accepted = oracle(c.name).contains(QStringLiteral("\nstatus 0\n"));
            sshAccepted[withLine ? 0 : 1] = accepted;
            EXPECT_EQ(reading.verdict(c.name).accepted(), accepted)
                << c.keyword << (withLine ? " with " : " without ") << qPrintable(c.line);
        }
        if (c.lookup) {
            EXPECT_NE(outcomes[0], outcomes[1]) << c.keyword << ": the line decides nothing";
            EXPECT_TRUE(outcomes[0] == SshReading::Outcome::undecided || outcomes[1] == SshReading::Outcome::undecided)
                << c.keyword;
            continue;
        }
        EXPECT_NE(sshAccepted[0], sshAccepted[1]) << c.keyword << ": the line decides nothing";
    }
    EXPECT_EQ(tried, named);
}

} // namespace
