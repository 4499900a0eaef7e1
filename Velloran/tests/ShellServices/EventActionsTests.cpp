/*
 * Tests of EventActionsResponder's Ctrl+digit handling. Two config documents with
 * #VELLORANShortcut entries each get a responder bound to their own TestWindow, and a third window
 * has none. Selections are observed through entrySelectionDidChangedExternally notifications. The
 * tests check that only a plain Ctrl+digit in a window with a responder selects, and that a
 * selecting key never reaches the menu. They also check that a submitted filter posts
 * navigateInTree only for its own document, and that the installer gives launched main windows a
 * responder.
 */
#include "../App/AppTestSupport.h"
#include "MainWindow/MainWindowController.h"
#include "ShellServices/EventActionsResponder.h"
#include "ShellServicesTestSupport.h"
#include "Wiring/ShellServicesInstaller.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/NotificationName.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ShellServicesTestSupport;

namespace {

// A window with a text field that has the focus, and a menu shortcut on Ctrl+3 and Ctrl+5.
struct TestWindow {
    // Qt::Key_0 + digit gives that digit's key because Qt's digit key codes are consecutive, so 3
    // gives Key_3. WindowShortcut context lets each shortcut fire only while its own window is
    // active.
    explicit TestWindow(const QString& name)
    {
        window.setObjectName(name);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        for (int digit : { 3, 5 }) {
            auto* shortcut = new QAction(&window);
            shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)));
            shortcut->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QAction::triggered, [this, digit] { fired.append(digit); });
            window.addAction(shortcut);
        }
        window.resize(300, 100);
        window.show();
    }

    // Waits for the window to be exposed, then active, before focusing the field, so key clicks
    // land in the active window. An ASSERT failing here returns only from activate, not from the
    // calling test.
    void activate()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::hangCapMs));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::hangCapMs));
        field->setFocus();
    }

    QWidget window;
    QLineEdit* field = nullptr;
    QList<int> fired;
};

class CtrlDigit : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // a.config has alpha and beta both on 3 and seven on 7; b.config has bravo on 3. Ctrl+3 in
        // a is therefore expected to pick alpha, the first of the two.
        write(QStringLiteral("a.config"),
            "Host alpha\n\t#VELLORANShortcut 3\nHost seven\n\t#VELLORANShortcut 7\nHost beta\n\t#VELLORANShortcut 3\n");
        write(QStringLiteral("b.config"), "Host bravo\n\t#VELLORANShortcut 3\n");
        documentA = openConfig(path(QStringLiteral("a.config")));
        documentB = openConfig(path(QStringLiteral("b.config")));
        // Each responder is bound to one document and one window, so a key typed in window a can
        // only select entries from a.config.
        responderA = std::make_unique<EventActionsResponder>(documentA.get(), &a.window);
        responderB = std::make_unique<EventActionsResponder>(documentB.get(), &b.window);
        // A null sender means the observer records the alias of every externally selected entry
        // from either document.
        token = NotificationCenter::defaultCenter().addObserver(
            NotificationName::entrySelectionDidChangedExternally, nullptr, [this](const Notification& notification) {
                selected.append(notification.objectAs<ConfigEntry>()->alias());
            });
    }
    void TearDown() override
    {
        // The observer is dropped first, so nothing appends to selected while the responders and
        // documents are torn down.
        token.reset();
        responderA.reset();
        responderB.reset();
        ConfigFixture::TearDown();
    }

    std::unique_ptr<ConfigFile> documentA;
    std::unique_ptr<ConfigFile> documentB;
    TestWindow a { QStringLiteral("a") };
    TestWindow b { QStringLiteral("b") };
    // A window of the application that has no such responder (a known_hosts window, say).
    TestWindow other { QStringLiteral("other") };
    std::unique_ptr<EventActionsResponder> responderA;
    std::unique_ptr<EventActionsResponder> responderB;
    NotificationCenter::Token token;
    QStringList selected;
};

TEST_F(CtrlDigit, OnlyTheWindowTheKeyWasTypedInSelects)
{
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString inA, inB, inOther; // the entry selected, empty for none
    };
    // Only plain Ctrl+digit selects. Any extra modifier, the keypad, a missing Ctrl or a letter
    // key selects nothing. Ctrl+7 selects only in a, because b.config has no 7, and Ctrl+0 matches
    // no entry.
    const QList<Row> rows = {
        { "Ctrl+3", Qt::Key_3, Qt::ControlModifier, "alpha", "bravo", "" },
        { "Ctrl+7", Qt::Key_7, Qt::ControlModifier, "seven", "", "" },
        { "Ctrl+0", Qt::Key_0, Qt::ControlModifier, "", "", "" },
        { "Ctrl+Shift+3", Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, "", "", "" },
        { "Ctrl+Alt+3", Qt::Key_3, Qt::ControlModifier | Qt::AltModifier, "", "", "" },
        { "Ctrl+Meta+3", Qt::Key_3, Qt::ControlModifier | Qt::MetaModifier, "", "", "" },
        { "Ctrl+keypad 3", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, "", "", "" },
        { "Alt+3", Qt::Key_3, Qt::AltModifier, "", "", "" },
        { "3", Qt::Key_3, Qt::NoModifier, "", "", "" },
        { "Ctrl+A", Qt::Key_A, Qt::ControlModifier, "", "", "" },
    };
    for (const Row& row : rows) {
        const QList<std::pair<TestWindow*, QString>> windows
            = { { &a, row.inA }, { &b, row.inB }, { &other, row.inOther } };
        // Each row is typed into all three windows in turn; each window is activated and selected
        // is cleared first.
        for (const auto& [window, expected] : windows) {
            SCOPED_TRACE(std::string(row.name) + " in " + window->window.objectName().toStdString());
            window->activate();
            selected.clear();
            QTest::keyClick(window->field, row.key, row.modifiers);
            EXPECT_EQ(selected, expected.isEmpty() ? QStringList() : QStringList { expected });
        }
    }
}

TEST_F(CtrlDigit, ASelectingKeyGoesNoFurtherOthersReachTheMenu)
{
    a.activate();
    // The key is consumed: alpha is selected, the Ctrl+3 action stays silent and no character
    // reaches the field.
    QTest::keyClick(a.field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(selected, QStringList { "alpha" }) << "the first of two entries with the digit";
    EXPECT_TRUE(a.fired.isEmpty()) << "the menu shortcut Ctrl+3 did not fire too";
    EXPECT_TRUE(a.field->text().isEmpty());

    // No entry has 5: the menu shortcut takes it.
    QTest::keyClick(a.field, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(a.fired, QList<int> { 5 });
    EXPECT_EQ(selected.size(), 1);

    // Window b's own Ctrl+3 shortcut does not fire for its entry either; window "other" keeps its shortcut.
    b.activate();
    QTest::keyClick(b.field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(b.fired.isEmpty());
    other.activate();
    QTest::keyClick(other.field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(other.fired, QList<int> { 3 });

    // Once the window's responder is gone, Ctrl+3 is an ordinary key again.
    responderA.reset();
    a.activate();
    selected.clear();
    QTest::keyClick(a.field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(selected.isEmpty());
    // fired keeps 5 from earlier and now also holds 3, so Ctrl+3 reached the menu shortcut once
    // the responder was gone.
    EXPECT_EQ(a.fired, (QList<int> { 5, 3 }));
}

TEST_F(CtrlDigit, SubmittedFilterMovesOnlyItsOwnWindowIntoTheTree)
{
    int forA = 0;
    // The observer is limited to documentA as sender, so it counts navigations for window a only.
    NotificationCenter::Token navigate = NotificationCenter::defaultCenter().addObserver(
        NotificationName::navigateInTree, documentA.get(), [&forA](const Notification&) { ++forA; });
    // B's submission must not reach a's observer, and a's must reach it once.
    responderB->perform(QStringLiteral("entryFilterSubmitted:"), {});
    EXPECT_EQ(forA, 0);
    responderA->perform(QStringLiteral("entryFilterSubmitted:"), {});
    EXPECT_EQ(forA, 1);
}

TEST(CtrlDigitInstalled, EveryMainWindowGetsItsResponder)
{
    AppTestSupport::AppFixture app;
    // The installer runs before the config is written and the app launches, so the main window
    // created by applicationDidFinishLaunching is the one expected to carry a responder.
    ShellServicesInstaller::install(*app.delegate, *app.documents, app.services);
    app.writeConfig("Host alpha\n\t#VELLORANShortcut 4\n");
    app.delegate->applicationDidFinishLaunching();
    ConfigFile* document = app.documents->configFiles().value(0);
    ASSERT_NE(document, nullptr);
    auto* controller = qobject_cast<MainWindowController*>(app.documents->windowControllers(document).value(0));
    ASSERT_NE(controller, nullptr);
    QWidget* window = controller->mainWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, TestSupport::hangCapMs));

    QStringList selected;
    NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::entrySelectionDidChangedExternally, nullptr, [&selected](const Notification& notification) {
            selected.append(notification.objectAs<ConfigEntry>()->alias());
        });
    // The key goes to the focused widget, or to the window itself if nothing has focus.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(focus, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(selected, QStringList { "alpha" });
}

} // namespace
