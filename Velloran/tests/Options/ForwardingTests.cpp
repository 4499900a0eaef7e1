/*
 * Tests the forwarding sheet together with Forwarding's parser and formatter. Forwarding::parse
 * splits a LocalForward or RemoteForward value into bind address, port, host and host port, or
 * gives nothing so the value stays as text. Forwarding::value joins the parts back. The sheet is
 * opened through configureForAdding or configureForEditing, its named fields are filled in, and
 * confirm waits because the sheet writes only once ssh has answered. Results are checked against
 * the saved bytes and the oracle's forward lines, and also through the sheet's diagram view and
 * its ssh command.
 */
#include "Options/ForwardingDialog.h"
#include "Options/ForwardingDisplayView.h"
#include "OptionsFixture.h"

#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Of these eight forwardings, five parse into fields; the socket paths, the lone "1080" and
// similar values do not. The edit test counts exactly five.
const QByteArray forwardings = "Host web\n"
                               "\tHostName web.example.org\n"
                               "\tLocalForward 8080 localhost:80\n"
                               "\tLocalForward 127.0.0.1:8080 db.internal:5432\n"
                               "\tLocalForward [::1]:8080 db:5432\n"
                               "\tLocalForward 9090 [::1]:22\n"
                               "\tLocalForward /tmp/web.sock localhost:80\n"
                               "\tRemoteForward 9000 /tmp/remote.sock\n"
                               "\tRemoteForward 1080\n"
                               "\tRemoteForward 0 localhost:22\n";

class ForwardingTest : public OptionsFixture {
public:
    // Opens an edit sheet for an existing forwarding option, which must not be null.
    ForwardingDialog* editDialog(KeyValue* option)
    {
        auto* dialog = new ForwardingDialog;
        dialog->configureForEditing(document.get(), option->objectID());
        return dialog;
    }
    // Looks a field up by object name and returns null when no field has that name.
    QLineEdit* field(ForwardingDialog* dialog, const char* name) const
    {
        return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // OK on the sheet; a forwarding is ssh's to judge, so the sheet writes it once ssh answered.
    static void confirm(ForwardingDialog* dialog)
    {
        // QPointer because the sheet may delete itself once it has written.
        QPointer<ForwardingDialog> sheet(dialog);
        dialog->accept();
        // A failed ASSERT here returns from confirm only; the calling test goes on.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet || sheet->result() == QDialog::Accepted; }))
            << sheet->messageLabel()->text().toStdString();
    }
    // The prefixes have no trailing space, so each one matches every line for its keyword.
    QStringList forwardLines(const QString& alias) const
    {
        return oracleLines(alias, { QStringLiteral("localforward"), QStringLiteral("remoteforward") });
    }
};

TEST_F(ForwardingTest, ParsesWhatTheFieldsHoldAndLeavesTheRestAsText)
{
    struct Case {
        const char* value;
        ForwardingType type;
        std::optional<Forwarding> expected;
    };
    const Case cases[] = {
        { "8080 localhost:80", ForwardingType::local, Forwarding { "", "8080", "localhost", "80" } },
        { "  8080   localhost:80 ", ForwardingType::local, Forwarding { "", "8080", "localhost", "80" } },
        { "127.0.0.1:8080 db.internal:5432", ForwardingType::local,
            Forwarding { "127.0.0.1", "8080", "db.internal", "5432" } },
        { "[::1]:8080 db:5432", ForwardingType::local, Forwarding { "::1", "8080", "db", "5432" } },
        { "9090 [::1]:22", ForwardingType::local, Forwarding { "", "9090", "::1", "22" } },
        { "*:8080 h:80", ForwardingType::local, Forwarding { "*", "8080", "h", "80" } },
        { "0 localhost:22", ForwardingType::remote, Forwarding { "", "0", "localhost", "22" } },
        { "0 localhost:22", ForwardingType::local, std::nullopt },
        { "/tmp/web.sock localhost:80", ForwardingType::local, std::nullopt },
        { "9000 /tmp/remote.sock", ForwardingType::remote, std::nullopt },
        { "1080", ForwardingType::remote, std::nullopt },
        { "8080", ForwardingType::local, std::nullopt },
        { "8080 a:b:c", ForwardingType::local, std::nullopt },
        { "70000 h:80", ForwardingType::local, std::nullopt },
        { "8080 h:80 extra", ForwardingType::local, std::nullopt },
        { "+80 h:80", ForwardingType::local, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Forwarding::parse(QString::fromLatin1(c.value), c.type), c.expected);
    }
    // value(false) brackets an IPv6 bind and separates the two halves with a space; value(true)
    // joins all four parts with colons.
    EXPECT_EQ((Forwarding { "::1", "8080", "db", "5432" }.value(false)), QStringLiteral("[::1]:8080 db:5432"));
    EXPECT_EQ(
        (Forwarding { "0.0.0.0", "8080", "localhost", "80" }.value(true)), QStringLiteral("0.0.0.0:8080:localhost:80"));
}

TEST_F(ForwardingTest, OpeningAndConfirmingWithoutChangeKeepsEveryByte)
{
    openConfig(forwardings);
    const QByteArray before = read(QStringLiteral("config"));
    int edited = 0;
    for (const QString& key : { QStringLiteral("LocalForward"), QStringLiteral("RemoteForward") }) {
        // The condition is a declaration, so the loop ends at the first index with no option.
        for (int n = 0; KeyValue* option = this->option(QStringLiteral("web"), key, n); ++n) {
            const ForwardingType type
                = key == QLatin1String("LocalForward") ? ForwardingType::local : ForwardingType::remote;
            // Values the parser leaves as text get no sheet here.
            if (!Forwarding::parse(*option->value(), type)) {
                continue;
            }
            ForwardingDialog* dialog = editDialog(option);
            ASSERT_TRUE(dialog->doneButton()->isEnabled()) << option->value()->toStdString();
            dialog->accept();
            ++edited;
        }
    }
    // Five of the eight forwardings in the sample parse.
    EXPECT_EQ(edited, 5);
    save();
    // Confirming unchanged forwardings must write back every byte as it was.
    EXPECT_EQ(read(QStringLiteral("config")), before);
}

TEST_F(ForwardingTest, EditsAreWhatSshReads)
{
    struct Case {
        const char* name;
        std::function<void(ForwardingTest&, ForwardingDialog*)> drive;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        { "new local",
            [](ForwardingTest& t, ForwardingDialog* d) {
                QTest::keyClicks(t.field(d, "port"), QStringLiteral("8080"));
                QTest::keyClicks(t.field(d, "host"), QStringLiteral("localhost"));
                QTest::keyClicks(t.field(d, "host_port"), QStringLiteral("80"));
            },
            { QStringLiteral("localforward 8080 [localhost]:80") } },
        { "bracketed IPv6 bind address",
            [](ForwardingTest& t, ForwardingDialog* d) {
                QTest::keyClicks(t.field(d, "bind_address"), QStringLiteral("[::1]"));
                QTest::keyClicks(t.field(d, "port"), QStringLiteral("8080"));
                QTest::keyClicks(t.field(d, "host"), QStringLiteral("db"));
                QTest::keyClicks(t.field(d, "host_port"), QStringLiteral("5432"));
            },
            { QStringLiteral("localforward [::1]:8080 [db]:5432") } },
        { "remote to an IPv6 host",
            [](ForwardingTest& t, ForwardingDialog* d) {
                // Clicking the radio button turns the forwarding into a RemoteForward.
                d->findChild<QRadioButton*>(QStringLiteral("type_remote"))->click();
                QTest::keyClicks(t.field(d, "port"), QStringLiteral("2222"));
                // The IPv6 host is typed without brackets; the written value still reaches ssh as
                // "[::1]:22".
                QTest::keyClicks(t.field(d, "host"), QStringLiteral("::1"));
                QTest::keyClicks(t.field(d, "host_port"), QStringLiteral("22"));
            },
            { QStringLiteral("remoteforward 2222 [::1]:22") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openConfig("Host web\n\tHostName web.example.org\n");
        EXPECT_TRUE(forwardLines(QStringLiteral("web")).isEmpty());
        auto* dialog = new ForwardingDialog;
        dialog->configureForAdding(document.get(), entry(QStringLiteral("web"))->objectID());
        c.drive(*this, dialog);
        ASSERT_TRUE(dialog->doneButton()->isEnabled()) << dialog->messageLabel()->text().toStdString();
        confirm(dialog);
        save();
        EXPECT_EQ(forwardLines(QStringLiteral("web")), c.expected);
    }
}

TEST_F(ForwardingTest, SwitchingDirectionRewritesTheKeyAndKeepsTheValue)
{
    openConfig("Host web\n\tLocalForward 127.0.0.1:8080 db.internal:5432\n");
    ForwardingDialog* dialog = editDialog(option(QStringLiteral("web"), QStringLiteral("LocalForward")));
    EXPECT_EQ(field(dialog, "bind_address")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialog->doneButton()->text(), QStringLiteral("Update Forwarding Option"));
    // Switching direction keeps the fields; only the keyword and the command label change, here to
    // "ssh -R".
    dialog->toggleForwardingType();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("sshCommandLabel"))->text(), QStringLiteral("ssh -R"));
    confirm(dialog);
    save();
    EXPECT_EQ(forwardLines(QStringLiteral("web")),
        QStringList { QStringLiteral("remoteforward [127.0.0.1]:8080 [db.internal]:5432") });
    // The file keeps the value text exactly as it was and only swaps the keyword.
    EXPECT_TRUE(read(QStringLiteral("config")).contains("RemoteForward 127.0.0.1:8080 db.internal:5432"));
}

TEST_F(ForwardingTest, RefusedFieldsKeepOkDisabledAndCancelChangesNothing)
{
    openConfig("Host web\n\tLocalForward 7000 localhost:80\n");
    const QByteArray before = read(QStringLiteral("config"));
    // ssh's reading is taken too, since the sheets must not change it either.
    const QStringList before_ssh = forwardLines(QStringLiteral("web"));
    struct Case {
        const char* field;
        const char* text;
    };
    const Case refused[] = {
        { "port", "-1" },
        { "port", "+80" },
        { "port", " 80" },
        { "port", "65536" },
        { "port", "70000" },
        { "port", "0" },
        { "port", "[::1]" },
        { "port", "" },
        { "host_port", "a:b:c" },
        { "host", "a:b:c" },
        { "host", "my host" },
        { "host", "" },
        { "host", "h#x" },
        { "bind_address", "a b" },
        { "bind_address", "[::1" },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        ForwardingDialog* dialog = editDialog(option(QStringLiteral("web"), QStringLiteral("LocalForward")));
        ASSERT_TRUE(dialog->doneButton()->isEnabled());
        // One field is changed and the others keep 7000, localhost and 80.
        field(dialog, c.field)->setText(QString::fromLatin1(c.text));
        EXPECT_FALSE(dialog->doneButton()->isEnabled());
        // The diagram shows no value that would not be written.
        EXPECT_FALSE(dialog->displayView()->labels().contains(QString::fromLatin1(c.text))
            && QString::fromLatin1(c.text) != QLatin1String(""));
        dialog->accept();
        // Accepting while OK is disabled must not end the sheet as accepted.
        EXPECT_TRUE(dialog->isVisible() || dialog->result() != QDialog::Accepted);
        dialog->reject();
    }
    // A valid change that is cancelled writes nothing either.
    ForwardingDialog* dialog = editDialog(option(QStringLiteral("web"), QStringLiteral("LocalForward")));
    // 7001 is a valid port; rejecting must still write nothing.
    field(dialog, "port")->setText(QStringLiteral("7001"));
    dialog->reject();
    save();
    EXPECT_EQ(read(QStringLiteral("config")), before);
    EXPECT_EQ(forwardLines(QStringLiteral("web")), before_ssh);
}

TEST_F(ForwardingTest, DiagramStatesAndCommand)
{
    openConfig("Host web\n\tHostName web.example.org\n");
    auto* dialog = new ForwardingDialog;
    dialog->configureForAdding(document.get(), entry(QStringLiteral("web"))->objectID());
    ForwardingDisplayView* view = dialog->displayView();
    // The state values follow the fields: 0 with none set and 1 once the host is "localhost".
    EXPECT_EQ(view->state(), 0);
    EXPECT_TRUE(view->labels().contains(QStringLiteral("host port")));
    field(dialog, "host")->setText(QStringLiteral("localhost"));
    EXPECT_EQ(view->state(), 1);
    EXPECT_FALSE(view->labels().contains(QStringLiteral("ssh_host")));
    dialog->toggleForwardingType();
    // Switching to remote with the same host gives 3; "LOCALHOST" then gives 2, so the host
    // comparison is case-sensitive.
    EXPECT_EQ(view->state(), 3);
    field(dialog, "host")->setText(QStringLiteral("LOCALHOST"));
    EXPECT_EQ(view->state(), 2);
    field(dialog, "port")->setText(QStringLiteral("8080"));
    field(dialog, "host_port")->setText(QStringLiteral("80"));
    // The command uses the remote form with port, host and host port joined by colons and the
    // alias last.
    EXPECT_EQ(dialog->sshCommand(), QStringLiteral("ssh -nNT -R 8080:LOCALHOST:80 web"));
    // For 200 characters in a 20×20 rectangle, the result is the given size of 13.
    EXPECT_EQ(ForwardingDisplayView::fittingFontSize(QString(200, u'x'), QRectF(0, 0, 20, 20), 13, QFont()), 13);
    delete dialog;
}

} // namespace
