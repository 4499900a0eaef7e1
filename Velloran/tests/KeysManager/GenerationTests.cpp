/*
 * Tests of the key pair forms and sheets: generating each key type, refusing bad input, failing
 * without harm, host removal during generation, copying a key to the host, and sheet layout. The
 * fixture writes an ssh config with one host named web into a temporary home and loads it as a
 * ConfigFile. Tests drive a GenerateKeyPairController and wait for its generated signal or for
 * generation to end. They then save the document and ask ssh -G which identity files the host
 * resolves to. Copies to the host go through a stub runner that records the command instead of
 * starting a terminal.
 */
#include "App/DocumentsController.h"
#include "KeysManager/GenerateKeyPairController.h"
#include "KeysManager/GenerateKeyPairView.h"
#include "KeysManager/GenerateKeyStoreKeyView.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/Navajo.h"
#include "KeysManager/SSHCopyIdController.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "KeysManagerTestSupport.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Keys/FileSystemKeysProvider.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace KeysManagerTestSupport;

namespace {

// Returns the permission bits of the file, including the setuid, setgid and sticky bits, or 0 when
// stat fails, so a missing file never matches an expected mode.
unsigned modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
}

// The blank room of a shown sheet: the larger of the gap between the lowest thing above its buttons
// that shows something (a control, a label with text) and the buttons, and the gap below them.
int blankRoom(QWidget& sheet)
{
    // Pending events are processed and the layout activated so that geometry reflects the latest
    // visibility changes before anything is measured.
    QCoreApplication::processEvents();
    sheet.layout()->activate();
    QWidget* cancel = nullptr;
    // Several Cancel buttons can exist when forms are stacked in one sheet. The last visible one
    // found is used.
    for (auto* button : sheet.findChildren<QPushButton*>(QStringLiteral("cancelButton"))) {
        cancel = button->isVisible() ? button : cancel;
    }
    if (!cancel) {
        ADD_FAILURE() << "no Cancel button shown";
        return 0;
    }
    const int buttonsTop = cancel->mapTo(&sheet, QPoint()).y();
    int lowest = 0;
    for (QWidget* widget : sheet.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        // A widget counts only when it is visible, has no visible child widgets, and is not an
        // empty label without a pixmap. This keeps containers, whose bottom includes their
        // margins, from hiding a gap.
        const bool shows = widget->isVisible() && !(label && label->text().isEmpty() && label->pixmap().isNull())
            && std::none_of(widget->children().begin(), widget->children().end(), [](const QObject* child) {
                   return child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible();
               });
        const int bottom = widget->mapTo(&sheet, QPoint(0, widget->height())).y();
        // Only widgets that end at or above the top of the buttons count toward the lowest
        // content.
        if (shows && bottom <= buttonsTop) {
            lowest = std::max(lowest, bottom);
        }
    }
    // Example: buttons at y 300, lowest content ending at 260, a Cancel button 30 tall and a sheet
    // 340 tall give gaps of 40 above and 10 below, so the result is 40.
    return std::max(buttonsTop - lowest, sheet.height() - (buttonsTop + cancel->height()));
}

class GenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh .ssh folder whose config holds the single host web with a
        // HostName and a User.
        ssh = h.home.filePath(QStringLiteral(".ssh"));
        QDir().mkpath(ssh);
        configPath = ssh + QStringLiteral("/config");
        ASSERT_TRUE(TestSupport::writeFile(configPath, "Host web\n    HostName web.example.org\n    User deploy\n"));
        document = std::make_unique<ConfigFile>();
        document->read(configPath, DocumentsController::configFileType);
        // Besides being read, the document is pointed at configPath and given its type, because
        // the tests later call save() and read that same file back.
        document->setFileURL(configPath);
        document->setFileType(DocumentsController::configFileType);
        const QList<ConfigEntry*> entries
            = document->fetch(FetchConfiguration<>::entry(QStringLiteral("web")).fetchRequest);
        ASSERT_EQ(entries.size(), 1);
        // The entry is kept by id rather than by pointer. entry() looks it up each time, so it
        // returns null once the host is removed.
        entryId = entries.first()->objectID();
    }

    void TearDown() override { closeAlerts(); }

    ConfigEntry* entry() const { return document->configEntry(entryId); }

    QStringList identityFiles() const
    {
        // ssh -G prints the configuration it resolves for web. Its identityfile lines list the
        // keys in order, and mid(13) drops the 13-character "identityfile " prefix.
        const ProcessRun result = run(
            QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), configPath, QStringLiteral("web") });
        QStringList files;
        for (const QString& line : result.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("identityfile "))) {
                files.append(line.mid(13));
            }
        }
        return files;
    }

    // Fills the form and generates; true when the pair was made.
    bool generate(GenerateKeyPairController& form, const QString& path, const QString& passphrase)
    {
        // Both passphrase fields get the same text so the mismatch check does not block
        // generation.
        form.passphraseField()->setText(passphrase);
        form.verifyPassphraseField()->setText(passphrase);
        QSignalSpy generated(&form, &GenerateKeyPairController::generated);
        form.generateKeys(path);
        // Failure ends generation without emitting generated, so the wait stops either way and the
        // result is false rather than a hang.
        TestSupport::waitUntil([&] { return !generated.isEmpty() || !form.isGenerating(); });
        return !generated.isEmpty();
    }

    Home h;
    QString ssh;
    QString configPath;
    std::unique_ptr<ConfigFile> document;
    ObjectID entryId;
};

TEST_F(GenerationTest, EveryOfferedTypeMakesAPairThatSshKeygenReadsBack)
{
    // ssh-keygen is taken from PATH: a wrapper records every argument list it is started with.
    const QString bin = h.home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = h.home.filePath(QStringLiteral("argv.log"));
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    ASSERT_FALSE(keygen.isEmpty());
    ASSERT_TRUE(TestSupport::writeFile(bin + QStringLiteral("/ssh-keygen"),
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec '%2' \"$@\"\n").arg(record, keygen).toUtf8()));
    // The wrapper is made readable and executable by its owner only.
    QFile::setPermissions(bin + QStringLiteral("/ssh-keygen"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);

    struct Case {
        int segment;
        int size;
        QString name;
        QString type;
    };
    // segment picks the key type. size is the slider value: bits for RSA and DSA, an index 0 to 2
    // for the ECDSA curves, and an ignored 256 for Ed25519.
    const QList<Case> cases = {
        { 0, 1024, QStringLiteral("rsa"), QStringLiteral("ssh-rsa") },
        { 1, 1024, QStringLiteral("dsa"), QStringLiteral("ssh-dss") },
        { 2, 0, QStringLiteral("ecdsa256"), QStringLiteral("ecdsa-sha2-nistp256") },
        { 2, 1, QStringLiteral("ecdsa384"), QStringLiteral("ecdsa-sha2-nistp384") },
        { 2, 2, QStringLiteral("ecdsa521"), QStringLiteral("ecdsa-sha2-nistp521") },
        { 3, 256, QStringLiteral("ed25519"), QStringLiteral("ssh-ed25519") },
    };
    // Spaces and single quotes in the passphrase catch any place where it is split or quoted
    // wrongly.
    const QString passphrase = QStringLiteral("s3cret phrase 'with' quotes");
    for (const Case& c : cases) {
        GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId });
        form.selectKeyType(c.segment);
        form.keySizeSlider()->setValue(c.size);
        form.commentField()->setText(QStringLiteral("deploy@") + c.name);
        form.addToHostCheckBox()->setChecked(true);
        form.copyToHostCheckBox()->setChecked(false);
        const QString key = ssh + QStringLiteral("/id_") + c.name;
        ASSERT_TRUE(generate(form, key, passphrase)) << c.name.toStdString();

        EXPECT_EQ(modeOf(key), 0600u) << c.name.toStdString();
        EXPECT_EQ(modeOf(key + QStringLiteral(".pub")), 0644u) << c.name.toStdString();
        // The real binary is called by its absolute path, bypassing the wrapper. With -y it
        // derives the public key from the private one, which succeeds only if the passphrase was
        // applied as given.
        const ProcessRun readBack = run(QStringLiteral("/usr/bin/ssh-keygen"),
            { QStringLiteral("-y"), QStringLiteral("-P"), passphrase, QStringLiteral("-f"), key });
        ASSERT_EQ(readBack.status, 0) << readBack.output.toStdString();
        // A .pub file holds type, key data and comment separated by spaces. The derived public key
        // must match the first two fields, and the comment must be the one typed.
        const QStringList fields
            = QString::fromUtf8(TestSupport::readFile(key + QStringLiteral(".pub"))).split(QLatin1Char(' '));
        EXPECT_EQ(fields.value(0), c.type);
        EXPECT_TRUE(readBack.output.startsWith(fields.value(0) + QLatin1Char(' ') + fields.value(1)));
        EXPECT_EQ(fields.value(2).trimmed(), QStringLiteral("deploy@") + c.name);
    }
    qputenv("PATH", oldPath);

    document->save();
    QStringList expected;
    for (const Case& c : cases) {
        expected.append(QStringLiteral("~/.ssh/id_") + c.name);
    }
    // All six keys were added to the host with the add-to-host box, so ssh resolves them in
    // generation order, written with a ~ path.
    EXPECT_EQ(identityFiles(), expected);
    const QByteArray argv = TestSupport::readFile(record);
    EXPECT_FALSE(argv.isEmpty());
    EXPECT_FALSE(argv.contains("s3cret")) << "the passphrase reached a command line";
}

TEST_F(GenerationTest, AnUnwritableFolderShowsTheErrorKeepsTheOldPairAndAddsNothing)
{
    // A regular file stands where the folder of the key should be.
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/blocked"), "not a folder"));
    GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId });
    form.show();
    form.selectKeyType(3);
    form.addToHostCheckBox()->setChecked(true);
    EXPECT_FALSE(generate(form, ssh + QStringLiteral("/blocked/id_ed25519"), QString()));
    QMessageBox* alert = waitForAlert(QStringLiteral("keyGenerationFailedAlert"));
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->informativeText().isEmpty());
    closeAlerts();
    EXPECT_FALSE(form.isGenerating()) << "the form stays open with what was typed";

    // An old pair whose public half cannot be replaced stays whole.
    const QString old = ssh + QStringLiteral("/id_old");
    ASSERT_TRUE(TestSupport::writeFile(old, "old private key"));
    // A folder with content sits where the old .pub file would go, so replacing the pair fails.
    // The old private key must keep its bytes.
    QDir().mkpath(old + QStringLiteral(".pub/occupied"));
    EXPECT_FALSE(generate(form, old, QString()));
    ASSERT_TRUE(waitForAlert(QStringLiteral("keyGenerationFailedAlert")));
    closeAlerts();
    EXPECT_EQ(TestSupport::readFile(old), QByteArray("old private key"));

    document->save();
    // ssh lists its default files when the host names none.
    EXPECT_TRUE(identityFiles().filter(QStringLiteral("blocked")).isEmpty());
    EXPECT_TRUE(identityFiles().filter(QStringLiteral("id_old")).isEmpty());
    // Neither failed attempt may leave an IdentityFile line in the saved config.
    EXPECT_FALSE(TestSupport::readFile(configPath).contains("IdentityFile"));
}

TEST_F(GenerationTest, FormRefusesLineBreaksAndFollowsTheControls)
{
    // Settings are set before the form is built because the form starts from them. ECDSA with size
    // index 1 shows 384.
    Settings::manager().setKeyTypeLastUsed(2);
    Settings::manager().setKeySizeECDSA(1);
    GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId });
    EXPECT_EQ(form.keySizeLabel()->text(), QStringLiteral("384"));
    // Moving the slider writes the new index back to settings and updates the label.
    form.keySizeSlider()->setValue(2);
    EXPECT_EQ(Settings::manager().keySizeECDSA(), 2);
    EXPECT_EQ(form.keySizeLabel()->text(), QStringLiteral("521"));
    form.selectKeyType(3);
    // Ed25519 has no size choice, so the slider is disabled and the label shows the fixed 256.
    EXPECT_FALSE(form.keySizeSlider()->isEnabled());
    EXPECT_EQ(form.keySizeLabel()->text(), QStringLiteral("256"));
    form.selectKeyType(0);
    EXPECT_EQ(form.keySizeLabel()->text(), QStringLiteral("3072"));

    form.passphraseField()->setText(QStringLiteral("one"));
    form.verifyPassphraseField()->setText(QStringLiteral("two"));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    // While the two passphrases differ, the save button is disabled and its text states the
    // problem.
    EXPECT_EQ(form.saveButton()->text(), QStringLiteral("Passphrases is not identical"));
    form.verifyPassphraseField()->setText(QStringLiteral("one"));
    EXPECT_TRUE(form.saveButton()->isEnabled());
    EXPECT_EQ(form.strengthShown(), NJOPasswordStrength::veryWeak);

    // A line break in the comment disables saving and sets a problem text.
    form.commentField()->setText(QStringLiteral("two\nlines"));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    EXPECT_FALSE(form.problem().isEmpty());
    form.commentField()->setText(QStringLiteral("fine"));
    // A passphrase of 1001 characters is refused, as is one holding a carriage return.
    const QString longPassphrase(1001, QLatin1Char('x'));
    form.passphraseField()->setText(longPassphrase);
    form.verifyPassphraseField()->setText(longPassphrase);
    EXPECT_FALSE(form.saveButton()->isEnabled());
    form.passphraseField()->setText(QStringLiteral("a\rb"));
    form.verifyPassphraseField()->setText(QStringLiteral("a\rb"));
    EXPECT_FALSE(form.saveButton()->isEnabled());

    // A host that cannot be used for a connection gets no copy.
    EXPECT_TRUE(form.copyToHostCheckBox()->isEnabled());
    // A form made without a host has no host checkboxes at all, not just disabled ones.
    GenerateKeyPairController standalone(std::nullopt);
    EXPECT_EQ(standalone.addToHostCheckBox(), nullptr);
    EXPECT_EQ(standalone.copyToHostCheckBox(), nullptr);
}

// A NUL would cut the value short where it reaches ssh-keygen or the keyring; a line break in a key
// store title would break the listing. Each sheet refuses them and accepts the same text without.
TEST_F(GenerationTest, NulAndLineBreaksAreRefusedInTheSheets)
{
    enum class Field { comment, passphrase, title };
    struct Case {
        Field field;
        QString text;
    };
    const QChar nul(0);
    const QList<Case> cases = {
        { Field::comment, QStringLiteral("a") + nul + QStringLiteral("b") },
        { Field::comment, QString(nul) },
        { Field::passphrase, QStringLiteral("a") + nul + QStringLiteral("b") },
        { Field::passphrase, QStringLiteral("secret") + nul },
        { Field::title, QStringLiteral("a") + nul + QStringLiteral("b") },
        { Field::title, QStringLiteral("a\nb") },
        { Field::title, QStringLiteral("a\rb") },
        { Field::title, QStringLiteral("key\r\n") },
    };
    for (const Case& c : cases) {
        // The NUL is shown as \0 in failure messages so gtest output stays readable.
        const std::string label = QString(c.text).replace(nul, QStringLiteral("\\0")).toStdString();
        if (c.field == Field::title) {
            GenerateKeyStoreKeyView sheet(nullptr);
            const auto accepts = [&](const QString& text) {
                sheet.nameField()->setText(text);
                // setText does not emit textEdited, so it is emitted by hand to run the sheet's
                // validation as typing would.
                emit sheet.nameField()->textEdited(text);
                return sheet.createButton()->isEnabled();
            };
            ASSERT_EQ(sheet.nameField()->text(), QString());
            EXPECT_FALSE(accepts(c.text)) << label;
            EXPECT_EQ(sheet.nameField()->text(), c.text) << "the field keeps the character";
            // The same text with NUL, CR and LF removed is accepted; for example "key\r\n" becomes
            // "key".
            EXPECT_TRUE(accepts(QString(c.text).remove(nul).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))));
            continue;
        }
        GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId });
        QLineEdit* field = c.field == Field::comment ? form.commentField() : form.passphraseField();
        const auto accepts = [&](const QString& text) {
            field->setText(text);
            if (c.field == Field::passphrase) {
                form.verifyPassphraseField()->setText(text);
            }
            // Text counts as accepted only when saving is enabled and no problem is reported.
            return form.saveButton()->isEnabled() && form.problem().isEmpty();
        };
        EXPECT_FALSE(accepts(c.text)) << label;
        EXPECT_EQ(field->text(), c.text) << "the field keeps the character";
        EXPECT_TRUE(accepts(QString(c.text).remove(nul))) << label;
        // Generating anyway makes nothing.
        field->setText(c.text);
        if (c.field == Field::passphrase) {
            form.verifyPassphraseField()->setText(c.text);
        }
        // generateKeys is called directly, past the disabled button. It must start nothing and
        // write no file.
        form.generateKeys(ssh + QStringLiteral("/id_refused"));
        EXPECT_FALSE(form.isGenerating());
        EXPECT_FALSE(QFile::exists(ssh + QStringLiteral("/id_refused"))) << label;
    }
}

// The host removed while its key pair is generated: the pair is kept, the user is told where it is,
// and no option is added nor copy started.
TEST_F(GenerationTest, AHostRemovedWhileThePairIsGeneratedGetsAnAlertAndNoOption)
{
    bool copied = false;
    // The stub runner only records that a copy was requested and reports it as launched.
    const SshCopyIdLauncher::Runner runner = [&](const HostConnection&, const QString&, const QString&) {
        copied = true;
        return SshCopyIdLauncher::Result { SshCopyIdLauncher::Result::Kind::launched, {} };
    };
    GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId }, runner);
    form.selectKeyType(3);
    form.addToHostCheckBox()->setChecked(true);
    form.copyToHostCheckBox()->setChecked(true);
    const QString key = ssh + QStringLiteral("/id_gone");
    QSignalSpy generated(&form, &GenerateKeyPairController::generated);
    form.generateKeys(key);
    // Generation runs in the background. The host is removed while it is still running, and the
    // pair must still be written.
    ASSERT_TRUE(form.isGenerating());
    ASSERT_TRUE(EntryEdit::remove(*entry()).done());
    ASSERT_FALSE(entry());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !generated.isEmpty(); }));
    QMessageBox* alert = waitForAlert(QStringLiteral("hostGoneAlert"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->informativeText().contains(key)) << alert->informativeText().toStdString();
    EXPECT_TRUE(QFile::exists(key));
    EXPECT_TRUE(QFile::exists(key + QStringLiteral(".pub")));
    document->save();
    EXPECT_FALSE(TestSupport::readFile(configPath).contains("IdentityFile"));
    // Queued events are processed so that any copy scheduled after generation would already have
    // called the runner.
    QApplication::processEvents();
    EXPECT_FALSE(copied);
}

TEST_F(GenerationTest, CopyToHostRunsSshCopyIdWithTheKeyAsOneWord)
{
    std::optional<QString> ran;
    const SshCopyIdLauncher::Runner runner = [&](const HostConnection&, const QString& command, const QString&) {
        ran = command;
        return SshCopyIdLauncher::Result { SshCopyIdLauncher::Result::Kind::launched, {} };
    };
    // The folder name holds a quote and a space to test how the command quotes the key path.
    QDir().mkpath(ssh + QStringLiteral("/it's here"));
    GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId }, runner);
    form.selectKeyType(3);
    form.addToHostCheckBox()->setChecked(true);
    form.copyToHostCheckBox()->setChecked(true);
    const QString key = ssh + QStringLiteral("/it's here/id_ed25519");
    ASSERT_TRUE(generate(form, key, QString()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ran.has_value(); }));
    // sh reads the command back into words: the key path is exactly one of them.
    const ProcessRun words = run(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + ran->mid(QStringLiteral("ssh-copy-id").size()) });
    EXPECT_EQ(words.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("-f"), QStringLiteral("-i"), key + QStringLiteral(".pub"),
            QStringLiteral("deploy@web.example.org") }));
    // Choosing to copy is remembered in settings for the next generation.
    EXPECT_TRUE(Settings::manager().copyToHostFromKeyPairGeneration());
}

// The key pair sheet's copy without a terminal: the command sheet shows what the runner was given.
TEST_F(GenerationTest, CopyToHostWithoutATerminalShowsTheCommand)
{
    std::optional<QString> ran;
    const SshCopyIdLauncher::Runner runner = [&](const HostConnection&, const QString& command, const QString&) {
        ran = command;
        // The runner reports that no terminal was found, which must lead to the command sheet
        // instead of a silent failure.
        return SshCopyIdLauncher::Result { SshCopyIdLauncher::Result::Kind::noTerminal, {} };
    };
    GenerateKeyPairController form(GenerateKeyPairController::Entry { document.get(), entryId }, runner);
    form.selectKeyType(3);
    form.addToHostCheckBox()->setChecked(true);
    form.copyToHostCheckBox()->setChecked(true);
    ASSERT_TRUE(generate(form, ssh + QStringLiteral("/id_ed25519"), QString()));
    SSHCopyIdController* sheet = nullptr;
    // The command sheet is a top-level window, so the test polls until a visible one appears.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<SSHCopyIdController*>(widget); found && found->isVisible()) {
                sheet = found;
            }
        }
        return sheet != nullptr;
    }));
    ASSERT_TRUE(ran);
    EXPECT_EQ(sheet->commandTextField()->text(), *ran);
    EXPECT_TRUE(ran->endsWith(QStringLiteral(" deploy@web.example.org")));
    sheet->close();
}

} // namespace

namespace {

// The form shows a size only where the type has a choice, says beside DSA that OpenSSH leaves it off,
// keeps the strength bar off the passphrase field, and proposes a file name no key has yet.
TEST_F(GenerationTest, TheFormShowsWhatEachTypeOffersAndProposesAFreeName)
{
    GenerateKeyPairController form(std::nullopt);
    // A fixed width of 420 gives the layout checks below one known geometry.
    form.resize(420, form.sizeHint().height());
    form.show();
    auto* note = form.findChild<QLabel*>(QStringLiteral("dsaNoteLabel"));
    ASSERT_NE(note, nullptr);
    struct Case {
        int segment;
        const char* name;
        bool size;
        bool dsaNote;
    };
    const Case cases[] = {
        { 0, "RSA", true, false },
        { 1, "DSA", true, true },
        { 2, "ECDSA", true, false },
        { 3, "Ed25519", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.selectKeyType(c.segment);
        EXPECT_EQ(form.keySizeSlider()->isVisibleTo(&form), c.size);
        EXPECT_EQ(note->isVisibleTo(&form), c.dsaNote);
    }
    EXPECT_TRUE(note->text().contains(QStringLiteral("OpenSSH 9.2")));

    // The bar lies below the field, as wide as it, not over its text.
    auto* bar = form.findChild<QWidget*>(QStringLiteral("passphraseStrengthIndicator"));
    ASSERT_NE(bar, nullptr);
    QCoreApplication::processEvents();
    // Both rectangles are mapped into form coordinates so their positions can be compared.
    const QRect field(form.passphraseField()->mapTo(&form, QPoint()), form.passphraseField()->size());
    const QRect drawn(bar->mapTo(&form, QPoint()), bar->size());
    EXPECT_FALSE(field.intersects(drawn));
    EXPECT_GE(drawn.top(), field.bottom());
    EXPECT_EQ(drawn.width(), field.width());

    struct Name {
        QStringList existing;
        QString proposed;
    };
    // Either half of a pair takes its name, and numbering starts at _2. In the last row,
    // id_ed25519 is taken and id_ed25519_2 is taken by its .pub, so _3 is proposed.
    const Name names[] = {
        { {}, QStringLiteral("id_ed25519") },
        { { QStringLiteral("id_ed25519"), QStringLiteral("id_ed25519.pub") }, QStringLiteral("id_ed25519_2") },
        { { QStringLiteral("id_ed25519.pub") }, QStringLiteral("id_ed25519_2") },
        { { QStringLiteral("id_ed25519"), QStringLiteral("id_ed25519_2.pub") }, QStringLiteral("id_ed25519_3") },
    };
    for (const Name& n : names) {
        QTemporaryDir folder;
        for (const QString& file : n.existing) {
            ASSERT_TRUE(TestSupport::writeFile(folder.filePath(file), "x"));
        }
        EXPECT_EQ(GenerateKeyPairController::freeKeyFileName(folder.path(), QStringLiteral("id_ed25519")), n.proposed)
            << n.existing.join(u' ').toStdString();
    }

    // The save panel proposes the free name next to the user's existing key.
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/id_ed25519"), "x"));
    form.selectKeyType(3);
    form.showSaveDialog();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QFileDialog*>(widget);
                found && found->objectName() == QLatin1String("privateKeySavePanel")) {
                panel = found;
            }
        }
        return panel != nullptr;
    }));
    EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(), QStringLiteral("id_ed25519_2"));
    panel->reject();
}

// Whatever it offers, the sheet is as tall as what it shows: the key store's short form is not given
// the height of the file form, and a row hidden for a key type leaves no gap. Switched back and forth,
// as the user switches.
TEST_F(GenerationTest, TheSheetsLeaveNoBlankRoomInAnyMode)
{
    // Up to 24 pixels of empty space is allowed between the content and the buttons.
    constexpr int allowed = 24;
    // The context gets a file system provider with no locations and three no-op callbacks, so it
    // loads with no keys.
    KeysManagerContext context(
        [](const QList<FileSystemKeysProvider::Location>&) {
            KeysManagerContext::Providers providers;
            providers.fileSystem = std::make_unique<FileSystemKeysProvider>(QList<FileSystemKeysProvider::Location>());
            return providers;
        },
        { [](auto) {}, [](auto) {}, [](auto) {} });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return context.isLoaded() && !context.isBusy(); }));
    context.presentKeys(true, {}, {});
    GenerateKeyPairView keysSheet(&context, GenerateKeyPairView::Generator::keyStore);
    keysSheet.show();
    ASSERT_NE(keysSheet.keyStoreForm(), nullptr);
    QWidget host;
    host.show();
    QDialog* hostSheet = GenerateKeyPairController::presentSheet(&host, { document.get(), entryId }, {}, {});
    auto* hostForm = hostSheet->findChild<GenerateKeyPairController*>();
    ASSERT_NE(hostForm, nullptr);
    // The modes run in order and each builds on the state left by the one before. Only the RSA
    // step switches to the file generator, and the last step switches back to the key store.
    const std::pair<const char*, std::function<void()>> modes[] = {
        { "key store", [] {} },
        { "files, RSA",
            [&] {
                keysSheet.setGenerator(GenerateKeyPairView::Generator::keyPair);
                keysSheet.fileForm()->selectKeyType(0);
            } },
        { "files, DSA with its note", [&] { keysSheet.fileForm()->selectKeyType(1); } },
        { "files, ECDSA", [&] { keysSheet.fileForm()->selectKeyType(2); } },
        { "files, Ed25519 without a size", [&] { keysSheet.fileForm()->selectKeyType(3); } },
        { "files, RSA again", [&] { keysSheet.fileForm()->selectKeyType(0); } },
        { "key store again", [&] { keysSheet.setGenerator(GenerateKeyPairView::Generator::keyStore); } },
    };
    for (const auto& [name, change] : modes) {
        change();
        EXPECT_LE(blankRoom(keysSheet), allowed) << name;
    }
    // The host's sheet also ends on RSA again, to catch a layout that keeps the height of an
    // earlier type.
    for (int segment : { 0, 1, 2, 3, 0 }) {
        hostForm->selectKeyType(segment);
        EXPECT_LE(blankRoom(*hostSheet), allowed) << "the host's sheet, type " << segment;
    }
    hostSheet->reject();
}

} // namespace
