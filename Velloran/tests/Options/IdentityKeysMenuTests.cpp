/*
 * Tests the identity-key submenu that the keys manager installs, reached both from the add-option
 * menu and from the identities command, for a config whose host web gets IdentityFile lines. SetUp
 * creates a real ed25519 key with ssh-keygen in the temporary home, opens the config, and routes
 * window commands through an ActionRouter to an AddOptionMenuResponder bound to web. The key list
 * shows up only after a wait, so each test polls for the "Identity Files" section header before
 * looking at the items. Results are checked in the model through identityOptions and, after
 * saving, in the lines ssh -G reads.
 */
#include "App/ActionRouter.h"
#include "KeysManager/GenerateKeyPairController.h"
#include "Options/AddOptionMenu.h"
#include "Options/AddOptionMenuResponder.h"
#include "Options/RoutedMenu.h"
#include "OptionsFixture.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/KeysManagerInstaller.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>

namespace {

// The add-option menu and the identities command of a window, with the keys manager installed as the
// application installs it and key files made by ssh-keygen in the temporary home.
class IdentityKeysMenuTest : public OptionsFixture {
protected:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        window = std::make_unique<QWidget>();
        // Installed before any menu is built, so the identityKey item of AddOptionMenu carries a
        // submenu; the first test asserts that this submenu exists.
        KeysManagerInstaller::install(window.get(), services);
        // -q keeps ssh-keygen quiet, -N with an empty QString sets no passphrase, and -f names the
        // key file id_work, which the tests expect listed and written as ~/.ssh/id_work.
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
            { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                QStringLiteral("-f"), path(QStringLiteral("id_work")) });
        // Closing stdin keeps ssh-keygen from waiting for input; the finish wait is capped by
        // hangCapMs, so a stuck process fails the setup instead of blocking it.
        keygen.closeWriteChannel();
        ASSERT_TRUE(keygen.waitForFinished(TestSupport::hangCapMs));
        ASSERT_EQ(keygen.exitCode(), 0);
        openConfig("Host web\n    HostName web.example\n");
        router = new ActionRouter(window.get());
        // The responder acts on the entry selected on the next line, so routed commands such as
        // addIdentityFileWithPath: add their lines to web.
        adding = new AddOptionMenuResponder(document.get(), window.get(), services.options, window.get());
        adding->setSelectedEntry(document.get(), entry(QStringLiteral("web"))->objectID());
        // Only responders registered here receive the selectors passed to router->send.
        router->addWindowResponder(adding);
        window->resize(600, 400);
        window->show();
    }
    void TearDown() override
    {
        // Resetting the window first deletes the router and responder, which were created with it
        // as parent, before the fixture closes the document they refer to.
        window.reset();
        OptionsFixture::TearDown();
    }

    // Returns the first action with that object name, and when text is non-empty with exactly that
    // text too; nullptr when none matches.
    static QAction* item(const QMenu* menu, const QString& name, const QString& text = {})
    {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name && (text.isEmpty() || action->text() == text)) {
                return action;
            }
        }
        return nullptr;
    }
    // The section header titled Identity Files shows that the key list has been added; false if it
    // has not appeared within waitUntil's limit.
    static bool waitForKeys(const QMenu* menu)
    {
        return TestSupport::waitUntil(
            [&] { return item(menu, QStringLiteral("sectionHeader"), QStringLiteral("Identity Files")); });
    }
    // Asks option() for the n-th IdentityFile of web until it returns null, so values come in file
    // order; a line without a value adds an empty string.
    QStringList identityOptions() const
    {
        QStringList values;
        for (int n = 0; KeyValue* found = option(QStringLiteral("web"), QStringLiteral("IdentityFile"), n); ++n) {
            values.append(found->value().value_or(QString()));
        }
        return values;
    }

    ApplicationServices services;
    std::unique_ptr<QWidget> window;
    ActionRouter* router = nullptr;
    AddOptionMenuResponder* adding = nullptr;
};

// "Add Identity Key" of the add-option menu lists the key files each time it opens; a chosen key, like a
// key of the key store (its public-key file), is added as it is, without the question about ".pub".
TEST_F(IdentityKeysMenuTest, AddOptionMenuListsTheKeysAndTheChosenKeyReachesSsh)
{
    AddOptionMenu menu(window.get(), services.options, window.get());
    QAction* holder = item(&menu, QStringLiteral("identityKey"));
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->menu(), nullptr) << "the keys manager's menu is not installed";
    QMenu* keys = holder->menu();
    // The submenu is opened twice, and each time id_work must be counted exactly once, so
    // reopening rebuilds the list without duplicating it.
    for (int opening = 0; opening < 2; ++opening) {
        keys->popup(QPoint(0, 0));
        ASSERT_TRUE(waitForKeys(keys));
        // The two fixed commands come first, ahead of any listed key.
        EXPECT_EQ(keys->actions().at(0)->objectName(), QStringLiteral("generateKeyPair"));
        EXPECT_EQ(keys->actions().at(1)->objectName(), QStringLiteral("findIdentityFile"));
        int listed = 0;
        for (const QAction* action : keys->actions()) {
            // A bool adds as 0 or 1, so listed counts the key items titled id_work.
            listed += action->objectName() == QLatin1String("identityKey") && action->text() == u"id_work";
        }
        EXPECT_EQ(listed, 1) << "opening " << opening;
        // The second popup stays open, so id_work can be triggered from it below.
        if (opening == 0) {
            keys->close();
        }
    }
    QAction* work = item(keys, QStringLiteral("identityKey"), QStringLiteral("id_work"));
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(work->isEnabled());
    work->trigger();
    keys->close();

    // A .pub path is sent straight to the command, as choosing a key-store key does; it must be
    // added as written, with no message box asking about the .pub suffix.
    ASSERT_TRUE(router->send(QStringLiteral("addIdentityFileWithPath:"), path(QStringLiteral("velloran/Signing.pub"))));
    // The add is queued, so the test waits until EditQueue is idle before reading the model or
    // looking for message boxes.
    settleEdits();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible()) << "asked about .pub";
    }
    EXPECT_EQ(identityOptions(),
        (QStringList { QStringLiteral("~/.ssh/id_work"), QStringLiteral("~/.ssh/velloran/Signing.pub") }));
    // Saving writes both lines, and the ssh -G oracle must read them in the same order the model
    // holds them.
    save();
    EXPECT_EQ(oracleLines(QStringLiteral("web"), { QStringLiteral("identityfile ") }),
        (QStringList { QStringLiteral("identityfile ~/.ssh/id_work"),
            QStringLiteral("identityfile ~/.ssh/velloran/Signing.pub") }));
}

// The identities command pops the keys menu up; its "Generate Key Pair..." opens the sheet for the
// selected host.
TEST_F(IdentityKeysMenuTest, IdentitiesCommandOffersTheKeysAndTheSheetForTheHost)
{
    ASSERT_TRUE(router->send(QStringLiteral("showIdentitiesMenu:")));
    RoutedMenu* keys = nullptr;
    // The command creates a RoutedMenu child of the window; the loop keeps the last visible one it
    // finds.
    for (RoutedMenu* menu : window->findChildren<RoutedMenu*>()) {
        keys = menu->isVisible() ? menu : keys;
    }
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(waitForKeys(keys));
    EXPECT_NE(item(keys, QStringLiteral("identityKey"), QStringLiteral("id_work")), nullptr);
    QAction* generate = item(keys, QStringLiteral("generateKeyPair"));
    ASSERT_NE(generate, nullptr);
    EXPECT_TRUE(generate->isEnabled());
    generate->trigger();
    keys->close();

    // The sheet is found by its object name among the window's descendants.
    QDialog* sheet = window->findChild<QDialog*>(QStringLiteral("generateKeyPairSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto* form = sheet->findChild<GenerateKeyPairController*>();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->addToHostCheckBox(), nullptr);
    ASSERT_NE(form->copyToHostCheckBox(), nullptr);
    EXPECT_TRUE(form->copyToHostCheckBox()->isEnabled());
    // Rejecting the sheet must leave web without any IdentityFile line.
    sheet->reject();
    EXPECT_TRUE(identityOptions().isEmpty());
}

} // namespace
