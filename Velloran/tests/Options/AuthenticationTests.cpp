#include "Components/TokenField.h"
#include "Options/AuthenticationDialog.h"
#include "Options/PasswordPane.h"
#include "Options/PortCheckPane.h"
#include "Options/PortKnockingPane.h"
#include "OptionsFixture.h"

#include "Platform/Keychain/Keychain.h"
#include "Platform/System/OwnerAuthenticator.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Keys/KeychainAccessor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers every question with a set outcome and notes the thread each question came from.
class FakeAuthenticator final : public OwnerAuthenticator {
public:
    // Records the reason and thread under the mutex, then calls completion at once on the calling
    // thread, so the result is known before authenticate returns.
    void authenticate(const QString& reason, Completion completion) override
    {
        {
            std::lock_guard lock(mutex);
            reasons.append(reason);
            threads.append(QThread::currentThread());
        }
        completion(outcome);
    }
    // Read on each call, so a test can switch between denied and granted between questions.
    Outcome outcome = Outcome::granted;
    std::mutex mutex;
    QStringList reasons;
    QList<QThread*> threads;
};

// A keyring that refuses every write.
class RefusingKeychain final : public Keychain {
public:
    // Both writes fail with notAvailable, which the sheet must show as its error text.
    Status addGenericPassword(const GenericPassword&) override { return Statuses::notAvailable; }
    Status updateGenericPassword(const GenericPassword&) override { return Statuses::notAvailable; }
};

// The user's keyring, whose password writes wait while `hold` is set; notes each write.
class SlowKeychain final : public Keychain {
public:
    // Notes the write, blocks while hold is set, then performs it through the base Keychain and
    // counts it as finished.
    Status addGenericPassword(const GenericPassword& item) override
    {
        wait(QStringLiteral("add ") + item.account);
        return finish(Keychain::addGenericPassword(item));
    }
    Status updateGenericPassword(const GenericPassword& item) override
    {
        wait(QStringLiteral("update ") + item.account);
        return finish(Keychain::updateGenericPassword(item));
    }
    // Deletes are noted but never held, so a rollback delete runs as soon as it is issued.
    Status deleteGenericPasswords(const QString& service, const QString& account) override
    {
        note(QStringLiteral("delete ") + account);
        return finish(Keychain::deleteGenericPasswords(service, account));
    }
    // Returns a copy taken under the lock, since notes may be added from the thread doing the
    // write while the test reads them.
    QStringList writes()
    {
        std::lock_guard lock(mutex);
        return notes;
    }
    std::atomic<bool> hold = false;
    // Set while a write is parked in the hold loop; the test waits for it so that its cancel lands
    // mid-write.
    std::atomic<bool> waiting = false;
    // The writes that have ended.
    std::atomic<int> finished = 0;

private:
    Status finish(Status status)
    {
        ++finished;
        return status;
    }
    void note(const QString& write)
    {
        std::lock_guard lock(mutex);
        notes.append(write);
    }
    // Notes before waiting, so writes() already lists the held write; hold is polled every 5 ms.
    void wait(const QString& write)
    {
        note(write);
        while (hold) {
            waiting = true;
            QThread::msleep(5);
        }
        waiting = false;
    }
    std::mutex mutex;
    QStringList notes;
};

class AuthenticationTest : public OptionsFixture {
protected:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        fake = std::make_shared<FakeAuthenticator>();
        OwnerAuthenticator::setShared(fake);
        // The fake is installed before this check, so when the test is skipped TearDown's reset
        // still has something to clear.
        if (!Keychain::defaultKeychain().isServiceAvailable()) {
            GTEST_SKIP() << "no Secret Service: run inside scripts/with-test-session.sh";
        }
    }
    void TearDown() override
    {
        // Clears the shared authenticator so that later tests do not keep this fixture's fake.
        OwnerAuthenticator::setShared(nullptr);
        OptionsFixture::TearDown();
    }

    // Opens the sheet for the host as the application does and waits for it.
    AuthenticationDialog* present(const QString& alias, KeychainAccessor* accessor = nullptr)
    {
        AuthenticationDialog::present(&window, document.get(), entry(alias)->objectID(), nullptr, accessor);
        AuthenticationDialog* dialog = nullptr;
        // Waits until the sheet exists under window and is shown; the result is null if that never
        // happens, which callers assert.
        TestSupport::waitUntil([&] {
            dialog = window.findChild<AuthenticationDialog*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
    static bool confirm(AuthenticationDialog* dialog)
    {
        QPointer<AuthenticationDialog> guard(dialog);
        dialog->accept();
        // The wait ends when the sheet closes or shows its error; the result is true only if it
        // closed. The guard covers a sheet deleted on accept.
        return TestSupport::waitUntil([&] { return !guard || !guard->isVisible() || guard->errorLabel()->isVisible(); })
            && (!guard || !guard->isVisible());
    }
    // Any status other than success, including a missing item, yields nullopt.
    std::optional<Keychain::GenericPassword> stored(const QString& account) const
    {
        Keychain::GenericPassword item;
        if (Keychain::defaultKeychain().copyGenericPassword(
                QString::fromLatin1(KeychainAccessor::service), account, true, item)
            != Keychain::Statuses::success) {
            return std::nullopt;
        }
        return item;
    }
    QString accountOf(const QString& alias) const
    {
        // The account is the value of the host's #VELLORANPassword line; it is empty when the line
        // or its value is absent.
        KeyValue* line = option(alias, QStringLiteral("#VELLORANPassword"));
        return line ? line->value().value_or(QString()) : QString();
    }

    QWidget window;
    std::shared_ptr<FakeAuthenticator> fake;
};

TEST_F(AuthenticationTest, StoreReadBackChangeAndEmptyThePassword)
{
    openConfig("Host web\n\tHostName web.example.org\n");
    AuthenticationDialog* dialog = present(QStringLiteral("web"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->passwordPane()->passwordField()->text().isEmpty());
    EXPECT_TRUE(dialog->passwordPane()->requiresAuthCheckBox()->isChecked());
    dialog->passwordPane()->passwordField()->setText(QStringLiteral("s3cret pass"));
    ASSERT_TRUE(confirm(dialog));

    const QString account = accountOf(QStringLiteral("web"));
    // The generated account is expected to be 36 characters long and all upper-case.
    ASSERT_EQ(account.size(), 36);
    EXPECT_EQ(account, account.toUpper());
    auto item = stored(account);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label, QStringLiteral("VELLORAN: web"));
    // The generic attribute holds the requires-authentication box as JSON; after the box is
    // cleared below it reads false.
    EXPECT_EQ(item->generic, QStringLiteral("{\"a\":true}"));
    EXPECT_EQ(item->password, QByteArray("s3cret pass"));
    // The keyring item exists before the save; only the config line waits for the save.
    save();
    EXPECT_TRUE(read(QStringLiteral("config")).contains(("#VELLORANPassword " + account).toUtf8()));

    // Read back: the item needs the owner, who is asked from the GUI thread.
    dialog = present(QStringLiteral("web"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->passwordPane()->passwordField()->text(), QStringLiteral("s3cret pass"));
    // Reading the item back asked the owner at least once, and every question came from the GUI
    // thread.
    ASSERT_FALSE(fake->threads.isEmpty());
    for (QThread* thread : std::as_const(fake->threads)) {
        EXPECT_EQ(thread, qApp->thread());
    }
    EXPECT_EQ(fake->reasons.last(), QStringLiteral("access password for \u201Cweb\u201D"));
    dialog->passwordPane()->passwordField()->setText(QStringLiteral("changed"));
    dialog->passwordPane()->requiresAuthCheckBox()->setChecked(false);
    ASSERT_TRUE(confirm(dialog));
    EXPECT_EQ(accountOf(QStringLiteral("web")), account);
    item = stored(account);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->password, QByteArray("changed"));
    EXPECT_EQ(item->generic, QStringLiteral("{\"a\":false}"));

    // Emptying the field drops the line; the item goes with the next save.
    KeychainAccessor::installDocumentHooks();
    dialog = present(QStringLiteral("web"));
    ASSERT_NE(dialog, nullptr);
    dialog->passwordPane()->passwordField()->clear();
    ASSERT_TRUE(confirm(dialog));
    EXPECT_TRUE(accountOf(QStringLiteral("web")).isEmpty());
    EXPECT_TRUE(KeychainAccessor::defaultAccessor().passwordAccountsPreparedForRemove().contains(account));
    save();
    // Polled, because the item's removal may complete after save returns.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !stored(account); }));
    EXPECT_FALSE(read(QStringLiteral("config")).contains("#VELLORANPassword"));
}

TEST_F(AuthenticationTest, AFailingStoreKeepsTheSheetOpenWithWhatWasTyped)
{
    openConfig("Host web\n");
    // The accessor wraps the refusing keyring for this sheet only; the default keyring is not
    // written.
    RefusingKeychain refusing;
    KeychainAccessor accessor(&refusing);
    AuthenticationDialog* dialog = present(QStringLiteral("web"), &accessor);
    ASSERT_NE(dialog, nullptr);
    dialog->passwordPane()->passwordField()->setText(QStringLiteral("typed"));
    // accept is used directly rather than confirm, which would report the error as a failure.
    dialog->accept();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(),
        QStringLiteral("The password could not be stored in the keyring: Keyring access error, code: -25291 - the "
                       "keyring is locked or not running"));
    // The sheet grew for the message: no field is squashed, no text cut off.
    const auto whole = [&] {
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            // What the sheet's layouts place; a control's own parts are its business.
            const QLayout* placer = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr;
            // Skips hidden widgets, windows and widgets that their parent's layout does not hold.
            if (!widget->isVisibleTo(dialog) || widget->isWindow() || !placer || placer->indexOf(widget) < 0) {
                continue;
            }
            const int needed = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                                           : widget->minimumSizeHint().height();
            if (widget->height() < needed) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(TestSupport::waitUntil(whole)) << dialog->height();
    EXPECT_EQ(dialog->passwordPane()->passwordField()->text(), QStringLiteral("typed"));
    EXPECT_TRUE(dialog->doneButton()->isEnabled());
    EXPECT_TRUE(accountOf(QStringLiteral("web")).isEmpty());
    // Cancel afterwards changes nothing either.
    dialog->reject();
    EXPECT_TRUE(accountOf(QStringLiteral("web")).isEmpty());
    // Neither the refused store nor the cancel marks the document edited.
    EXPECT_FALSE(document->isDocumentEdited());
}

// Cancel while the keyring is still being written: once the write ends, the keyring gets back what it
// held, for a host without a password and for one with a password.
TEST_F(AuthenticationTest, CancelWhileTheKeyringIsWrittenLeavesItAsItWas)
{
    // Each pass reopens the config. With hadPassword, a first sheet stores "old one" through the
    // default keyring and saves, so the held write later meets an existing item.
    for (const bool hadPassword : { false, true }) {
        SCOPED_TRACE(hadPassword ? "a stored password" : "no password before");
        openConfig("Host web\n");
        if (hadPassword) {
            AuthenticationDialog* first = present(QStringLiteral("web"));
            ASSERT_NE(first, nullptr);
            first->passwordPane()->passwordField()->setText(QStringLiteral("old one"));
            ASSERT_TRUE(confirm(first));
            save();
        }
        const QByteArray before = read(QStringLiteral("config"));
        SlowKeychain slow;
        KeychainAccessor accessor(&slow);
        AuthenticationDialog* dialog = present(QStringLiteral("web"), &accessor);
        ASSERT_NE(dialog, nullptr);
        dialog->passwordPane()->passwordField()->setText(QStringLiteral("new one"));
        // hold is set before accept so the write parks in wait; reject is sent while it waits, and
        // hold is released only afterwards, so the cancel always comes before the write ends.
        slow.hold = true;
        dialog->accept();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return slow.waiting.load(); }));
        dialog->reject();
        slow.hold = false;
        // Only the held write has been noted so far; its account is the second space-separated
        // word.
        ASSERT_EQ(slow.writes().size(), 1);
        const QString account = slow.writes().first().section(u' ', 1);
        // The write ends (an existing item is updated), then it is taken back.
        const QStringList expected = hadPassword
            ? QStringList { QStringLiteral("add ") + account, QStringLiteral("update ") + account,
                  QStringLiteral("update ") + account }
            : QStringList { QStringLiteral("add ") + account, QStringLiteral("delete ") + account };
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            // finished must match as well, so the last noted write has returned before the keyring
            // is read.
            return slow.writes() == expected && slow.finished == int(expected.size());
        })) << slow.writes().join(u',').toStdString();
        const auto item = stored(account);
        if (hadPassword) {
            ASSERT_TRUE(item.has_value());
            EXPECT_EQ(item->password, QByteArray("old one"));
            EXPECT_EQ(item->label, QStringLiteral("VELLORAN: web"));
        } else {
            EXPECT_FALSE(item.has_value());
        }
        EXPECT_FALSE(document->isDocumentEdited());
        save();
        // The bytes equal the snapshot taken before the sheet opened, so the cancelled sheet left
        // no line behind.
        EXPECT_EQ(read(QStringLiteral("config")), before);
    }
}

// OK of the sheet changes only what the user changed: a stored pause longer than the field shows stays.
TEST_F(AuthenticationTest, ConfirmingTheSheetKeepsWhatTheUserDidNotTouch)
{
    const struct {
        const char* name;
        std::function<void(AuthenticationDialog*)> edit;
        const char* line;
    } cases[] = {
        { "password only",
            [](AuthenticationDialog* dialog) {
                dialog->passwordPane()->passwordField()->setText(QStringLiteral("secret"));
            },
            "\t#VELLORANPortKnocking open(7000:tcp) delay(15000)\n" },
        { "nothing", [](AuthenticationDialog*) {}, "\t#VELLORANPortKnocking open(7000:tcp) delay(15000)\n" },
        { "a port added",
            [](AuthenticationDialog* dialog) {
                dialog->portKnockingPane()->openPortsTokenField()->insertText(QStringLiteral("8000"));
            },
            "#VELLORANPortKnocking open(7000:tcp,8000:tcp) delay(15000) ip(4)\n" },
        { "the delay changed",
            [](AuthenticationDialog* dialog) { dialog->portKnockingPane()->delayField()->setValue(500); },
            "#VELLORANPortKnocking open(7000:tcp) delay(500) ip(4)\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openConfig("Host web\n\t#VELLORANPortKnocking open(7000:tcp) delay(15000)\n");
        AuthenticationDialog* dialog = present(QStringLiteral("web"));
        ASSERT_NE(dialog, nullptr);
        // The field caps at 10,000 ms, so a stored 15000 shows as 10000. Untouched knocking keeps
        // delay(15000) and the indented line, while any knocking edit rewrites the line with ip(4)
        // added.
        EXPECT_EQ(dialog->portKnockingPane()->delayField()->value(), 10000);
        c.edit(dialog);
        ASSERT_TRUE(confirm(dialog));
        save();
        const QByteArray saved = read(QStringLiteral("config"));
        EXPECT_TRUE(saved.contains(c.line)) << saved.toStdString();
    }
}

TEST_F(AuthenticationTest, RevealAsksTheOwnerEachTimeFromTheGuiThread)
{
    openConfig("Host web\n");
    AuthenticationDialog* dialog = present(QStringLiteral("web"));
    ASSERT_NE(dialog, nullptr);
    PasswordPane* pane = dialog->passwordPane();
    pane->passwordField()->setText(QStringLiteral("abc"));
    // Denied first, so the reveal stays off. The count of two below means denied and granted each
    // asked once, and hiding asks nothing.
    fake->outcome = OwnerAuthenticator::Outcome::denied;
    pane->togglePasswordVisibility();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->isRevealed());
    fake->outcome = OwnerAuthenticator::Outcome::granted;
    pane->togglePasswordVisibility();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pane->isRevealed(); }));
    // Hiding takes effect at once, without a question.
    pane->togglePasswordVisibility();
    EXPECT_FALSE(pane->isRevealed());
    EXPECT_EQ(fake->reasons.count(QStringLiteral("show password")), 2);
    for (QThread* thread : std::as_const(fake->threads)) {
        EXPECT_EQ(thread, qApp->thread());
    }
    dialog->reject();
}

// Each pane of the sheet, confirmed and saved, adds only lines ssh skips: the file is accepted and what
// ssh reads for the host stays as it was. A cancelled sheet changes no byte.
TEST_F(AuthenticationTest, EveryPaneSavedLeavesWhatSshReadsAndCancelChangesNoByte)
{
    const QByteArray text = "Host web\n\tHostName web.example.org\n\tPort 2222\n\tUser deploy\n"
                            "\tIdentityFile ~/.ssh/id_web\nHost db\n\tHostName db.example.org\n";
    // Keys whose resolved values for web are compared before and after through oracleLines.
    const QStringList keys = { QStringLiteral("user "), QStringLiteral("hostname "), QStringLiteral("port "),
        QStringLiteral("identityfile ") };
    struct Case {
        const char* name;
        const char* password;
        const char* knocking;
        bool confirmed;
        const char* line;
    };
    // The password holds a space, a hash and a trailing backslash, yet the expected line carries
    // only the account. "22" is stored as 22:tcp. The last two cases expect unchanged bytes.
    const Case cases[] = {
        { "password", "p ass#word\\", nullptr, true, "#VELLORANPassword " },
        { "port knocking", nullptr, "7000:udp 22", true, "#VELLORANPortKnocking open(7000:udp,22:tcp)" },
        { "port check only", nullptr, nullptr, true, nullptr },
        { "cancelled", "typed", "9000", false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openConfig(text);
        // Saved once first, so before holds the fixture's own formatting of the text rather than
        // the literal input.
        save();
        const QByteArray before = read(QStringLiteral("config"));
        const QStringList meaning = oracleLines(QStringLiteral("web"), keys);
        ASSERT_EQ(meaning.size(), 4) << meaning.join(u'\n').toStdString();
        AuthenticationDialog* dialog = present(QStringLiteral("web"));
        ASSERT_NE(dialog, nullptr);
        if (c.password) {
            dialog->passwordPane()->passwordField()->setText(QString::fromUtf8(c.password));
        }
        if (c.knocking) {
            dialog->portKnockingPane()->openPortsTokenField()->insertText(QString::fromUtf8(c.knocking));
        }
        if (c.confirmed) {
            ASSERT_TRUE(confirm(dialog));
        } else {
            dialog->reject();
            EXPECT_FALSE(document->isDocumentEdited());
        }
        save();
        const QByteArray saved = read(QStringLiteral("config"));
        // No expected line means the file must be byte-identical to before.
        if (!c.line) {
            EXPECT_EQ(saved, before);
            continue;
        }
        EXPECT_TRUE(saved.contains(c.line)) << saved.toStdString();
        EXPECT_EQ(oracleLines(QStringLiteral("web"), keys), meaning);
        // The other host must still resolve its own host name.
        EXPECT_EQ(oracleLines(QStringLiteral("db"), { QStringLiteral("hostname ") }),
            QStringList { QStringLiteral("hostname db.example.org") });
    }
}

TEST(PortKnocking, TokensAreWhatTheCoreParsesWithinThePortRange)
{
    PortKnockingPane pane;
    QStringList rejected;
    QObject::connect(
        pane.openPortsTokenField(), &TokenField::textRejected, [&](const QString& text) { rejected.append(text); });
    // Split on commas and spaces: 22 becomes 22:tcp and 53:UDP becomes 53:udp. abc is not a port
    // and 70000 is above 65535, so both are rejected and signalled.
    pane.openPortsTokenField()->insertText(QStringLiteral("22, 7000:udp abc 70000 53:UDP"));
    const QVariantList tokens = pane.openPortsTokenField()->objects();
    EXPECT_EQ(
        tokens, (QVariantList { QStringLiteral("22:tcp"), QStringLiteral("7000:udp"), QStringLiteral("53:udp") }));
    EXPECT_EQ(rejected, (QStringList { QStringLiteral("abc"), QStringLiteral("70000") }));
    EXPECT_TRUE(pane.messageLabel()->isVisibleTo(&pane));
    // The core reads the same sequence from the stored text.
    const PortKnockingConfiguration configuration = pane.currentConfiguration();
    // A round trip through description() must give the same three ports in order.
    const PortKnockingConfiguration reread(configuration.description());
    ASSERT_EQ(reread.openSequence().size(), 3u);
    EXPECT_EQ(reread.openSequence()[2].description(), QStringLiteral("53:udp"));
    for (const char* text : { "22", "7000:udp", "53:UDP" }) {
        EXPECT_EQ(PortKnockingPane::portToken(QString::fromLatin1(text)),
            PortKnockingConfiguration::Port::fromConfig(QString::fromLatin1(text))->description());
    }
    // Port 0 gives no token.
    EXPECT_FALSE(PortKnockingPane::portToken(QStringLiteral("0")));
    // The protocol menu changes the token in place.
    QMenu* menu = pane.openPortsTokenField()->makeMenu(0, nullptr);
    ASSERT_NE(menu, nullptr);
    // Action 1 of the first token's menu is expected to switch 22:tcp to udp.
    menu->actions().at(1)->trigger();
    delete menu;
    EXPECT_EQ(pane.openPortsTokenField()->objects().at(0).toString(), QStringLiteral("22:udp"));
    // The delay stays within 0–10,000 ms; text is not taken.
    pane.delayField()->setValue(50000);
    EXPECT_EQ(pane.delayField()->value(), 10000);
    pane.delayField()->setValue(-5);
    EXPECT_EQ(pane.delayField()->value(), 0);
}

class PortKnockingStoreTest : public OptionsFixture { };

TEST_F(PortKnockingStoreTest, StoredLineAndEmptySequencesRemoveIt)
{
    openConfig("Host web\n\t#VELLORANPortKnocking open(7000:tcp) close(9000:udp) delay(250000) ip(6)\n");
    PortKnockingPane pane;
    // The stored delay(250000) loads as 10000, the field's maximum.
    pane.load(*entry(QStringLiteral("web")), KeychainItem(std::nullopt));
    EXPECT_EQ(pane.closePortsTokenField()->objects(), QVariantList { QStringLiteral("9000:udp") });
    EXPECT_EQ(pane.delayField()->value(), 10000);
    pane.openPortsTokenField()->lineEdit()->setText(QStringLiteral("8000:udp"));
    pane.store(*entry(QStringLiteral("web")));
    // The stored pause stays: the user did not change it, though the field can show only 10,000 ms.
    EXPECT_EQ(entry(QStringLiteral("web"))->portKnockingText(),
        QStringLiteral("open(7000:tcp,8000:udp) close(9000:udp) delay(250000) ip(6)"));
    // With both sequences empty, store drops the line and portKnockingText becomes empty.
    pane.openPortsTokenField()->setObjects({});
    pane.closePortsTokenField()->setObjects({});
    pane.store(*entry(QStringLiteral("web")));
    EXPECT_FALSE(entry(QStringLiteral("web"))->portKnockingText());
}

TEST(PortCheck, AKnockReachesALoopbackListenerAndIsFollowedByACheck)
{
    // A UDP socket bound to loopback with port 0 gets a free port from the kernel, and getsockname
    // reads it back.
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    QWidget sheet;
    auto* knocking = new PortKnockingPane(&sheet);
    auto* check = new PortCheckPane(&sheet);
    int checks = 0;
    // Reports success at once and counts calls. Two are expected by the end: one before the knock,
    // which makes the status available, and one after it.
    check->setChecker([&](qint64, const QString&, std::function<void(bool)> done) {
        ++checks;
        done(true);
    });
    TestSupport::TempHome home;
    ConfigFile document;
    document.initWithType(QStringLiteral("SSH Config File"));
    ConfigEntry* host = nullptr;
    ASSERT_TRUE(EntryEdit::createHost(
        document, nullptr, QStringLiteral("loop"), QStringLiteral("127.0.0.1"), std::nullopt, &host)
                    .done());
    knocking->load(*host, KeychainItem(std::nullopt));
    check->load(*host, KeychainItem(std::nullopt));
    // Links the check pane with the knocking pane whose ports it sends.
    check->attach({ knocking, check });
    EXPECT_EQ(check->status(), PortCheckPane::Status::available);
    knocking->openPortsTokenField()->insertText(QString::number(port) + QStringLiteral(":udp"));
    check->runKnockSequence(QStringLiteral("open"));
    EXPECT_EQ(check->status(), PortCheckPane::Status::knocking);

    // recv waits at most 5 s; a received datagram proves the knock reached the port.
    timeval wait { 5, 0 };
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[64];
    EXPECT_GE(recv(listener, buffer, sizeof buffer, 0), 0);
    close(listener);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return checks == 2; }));
    EXPECT_EQ(check->status(), PortCheckPane::Status::available);
}

TEST(PortCheck, ALateOlderResultNeverOverwritesANewerOne)
{
    PortCheckPane pane;
    QList<std::function<void(bool)>> pending;
    // Each completion is kept, so the test can answer the two checks out of order.
    pane.setChecker([&](qint64, const QString&, std::function<void(bool)> done) { pending.append(done); });
    TestSupport::TempHome home;
    ConfigFile document;
    document.initWithType(QStringLiteral("SSH Config File"));
    ConfigEntry* host = nullptr;
    ASSERT_TRUE(EntryEdit::createEntry(document, nullptr, nullptr, &host).done());
    ASSERT_TRUE(EntryEdit::rename(*host, QStringLiteral("h")).done());
    pane.load(*host, KeychainItem(std::nullopt));
    pane.checkAvailability();
    pane.checkAvailability();
    ASSERT_EQ(pending.size(), 2);
    // The newer check answers first; the older check's later false must be ignored, leaving the
    // status and label at available.
    pending[1](true);
    EXPECT_EQ(pane.status(), PortCheckPane::Status::available);
    pending[0](false);
    EXPECT_EQ(pane.status(), PortCheckPane::Status::available);
    EXPECT_EQ(pane.statusLabel()->text(), QStringLiteral("SSH Available"));
}

} // namespace
