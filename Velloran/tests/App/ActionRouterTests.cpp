/*
 * Tests that ActionRouter picks the responder for a command from the focus and the window,
 * validates it, lets a focused text field handle its own edit commands, refuses a shortcut whose
 * command stopped being accepted, keeps each window's responders apart, and enables Edit > Copy
 * exactly where Ctrl+C copies. The fixture registers recording responders on two windows and the
 * application, builds each window's menu with MainMenu so the actions exist, and each test moves
 * the focus before asking the router.
 */
#include "App/ActionRouter.h"
#include "App/MainMenu.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QSpinBox>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two windows with menus; window A has a text field, a focusable "sidebar" with its own responder
// and a window responder; the application has a responder too. Each responder records what it ran.
class RouterFixture : public ::testing::Test {
protected:
    // Central widgets get their layouts first, because the field and sidebar are added to those
    // layouts further down; each router exists before MainMenu::build, which takes it.
    void SetUp() override
    {
        for (QMainWindow* window : { &a, &b }) {
            auto* central = new QWidget(window);
            central->setLayout(new QVBoxLayout);
            window->setCentralWidget(central);
        }
        routerA = new ActionRouter(&a);
        routerB = new ActionRouter(&b);
        field = new QLineEdit(QStringLiteral("alpha beta"), a.centralWidget());
        field->setObjectName(QStringLiteral("field"));
        sidebar = new QWidget(a.centralWidget());
        sidebar->setObjectName(QStringLiteral("sidebar"));
        // A plain QWidget defaults to Qt::NoFocus, so without this the sidebar could never hold
        // the focus its cases need.
        sidebar->setFocusPolicy(Qt::StrongFocus);
        a.centralWidget()->layout()->addWidget(field);
        a.centralWidget()->layout()->addWidget(sidebar);
        otherField = new QLineEdit(QStringLiteral("other"), b.centralWidget());
        b.centralWidget()->layout()->addWidget(otherField);

        sidebarResponder = record(new Responder(sidebar), QStringLiteral("sidebarResponder"),
            { QStringLiteral("copy:"), QStringLiteral("delete:") });
        windowResponder = record(new Responder(&a), QStringLiteral("windowResponder"),
            { QStringLiteral("copy:"), QStringLiteral("saveDocument:"), QStringLiteral("undo:") });
        // Parented to qApp rather than to a window, so it outlives both windows; TearDown
        // unregisters it before deleting it, since it was registered through a static call.
        appResponder = record(new Responder(qApp), QStringLiteral("appResponder"),
            { QStringLiteral("terminate:"), QStringLiteral("copy:") });
        routerA->addWindowResponder(windowResponder);
        ActionRouter::addApplicationResponder(appResponder);
        MainMenu::build(a.menuBar(), *routerA);
        MainMenu::build(b.menuBar(), *routerB);
        a.show();
        b.show();
    }

    void TearDown() override
    {
        ActionRouter::removeApplicationResponder(appResponder);
        delete appResponder;
    }

    // Gives each selector an action that appends "name selector" (for example "windowResponder
    // saveDocument:") to `performed`, and a validator that refuses the selector while it is listed
    // in `disabled`.
    Responder* record(Responder* responder, const QString& name, const QStringList& selectors)
    {
        responder->setObjectName(name);
        for (const QString& selector : selectors) {
            responder->addAction(
                selector, [this, name, selector](const ActionSender&) { performed.append(name + u' ' + selector); },
                [this, selector](QAction*) { return !disabled.contains(selector); });
        }
        return responder;
    }

    // Window activation arrives asynchronously, so the helper waits until the widget really has
    // the focus before a case goes on.
    void focus(QWidget* widget)
    {
        widget->window()->activateWindow();
        QApplication::setActiveWindow(widget->window());
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(TestSupport::waitUntil([widget] { return QApplication::focusWidget() == widget; }));
    }

    QMainWindow a;
    QMainWindow b;
    ActionRouter* routerA = nullptr;
    ActionRouter* routerB = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* otherField = nullptr;
    QWidget* sidebar = nullptr;
    Responder* sidebarResponder = nullptr;
    Responder* windowResponder = nullptr;
    Responder* appResponder = nullptr;
    // Every command a recording responder ran, in order; text-field and clipboard commands never
    // appear here.
    QStringList performed;
    // Selectors the recording responders currently refuse; a test adds to it to withdraw a command
    // without revalidating.
    QStringList disabled;
};

struct RouteCase {
    const char* name;
    const char* selector;
    const char* focus; // "field", "fieldSelected", "fieldTyped", "sidebar", "otherWindow"
    const char* expectedTarget; // objectName of the responder, "" for none
    bool expectedEnabled;
};

TEST_F(RouterFixture, CommandFocusAndWindowDecideTheResponder)
{
    // The rows show the order: a focused field claims copy even with nothing selected (enabled
    // false, not passed on); with the focus in window b, routerA falls back to window a's
    // responder; delete has no window or application responder, so it finds none there.
    const RouteCase cases[] = {
        { "copy in a field with a selection", "copy:", "fieldSelected", "textEditResponder", true },
        { "copy in a field without selection stays with the field", "copy:", "field", "textEditResponder", false },
        { "copy in the sidebar", "copy:", "sidebar", "sidebarResponder", true },
        { "copy with the focus in another window", "copy:", "otherWindow", "windowResponder", true },
        { "delete in a field with a selection", "delete:", "fieldSelected", "textEditResponder", true },
        { "delete in the sidebar", "delete:", "sidebar", "sidebarResponder", true },
        { "delete with nothing that answers it", "delete:", "otherWindow", "", false },
        { "save passes the field", "saveDocument:", "fieldSelected", "windowResponder", true },
        { "undo of the field's own typing", "undo:", "fieldTyped", "textEditResponder", true },
        { "undo without typing goes to the document", "undo:", "field", "windowResponder", true },
        { "quit reaches the application", "terminate:", "sidebar", "appResponder", true },
        { "unknown command", "noSuchCommand:", "sidebar", "", false },
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // QLineEdit::setText also clears the selection and the undo history, so each case starts
        // with no typing of its own: the "undo without typing" case depends on that.
        field->setText(QStringLiteral("alpha beta"));
        field->deselect();
        const QString focusName = QString::fromLatin1(c.focus);
        if (focusName == QLatin1String("sidebar")) {
            focus(sidebar);
        } else if (focusName == QLatin1String("otherWindow")) {
            focus(otherField);
        } else {
            focus(field);
            if (focusName == QLatin1String("fieldSelected")) {
                // Selects "alpha", the first five characters.
                field->setSelection(0, 5);
            } else if (focusName == QLatin1String("fieldTyped")) {
                // Typing one character gives the field an undo step of its own, which is what lets
                // it claim undo:.
                QTest::keyClicks(field, QStringLiteral("x"));
            }
        }
        Responder* target = routerA->target(QString::fromLatin1(c.selector));
        EXPECT_EQ(target ? target->objectName() : QString(), QString::fromLatin1(c.expectedTarget));
        EXPECT_EQ(routerA->validate(QString::fromLatin1(c.selector)), c.expectedEnabled);
    }
}

TEST_F(RouterFixture, TextFieldCommandsActOnTheField)
{
    focus(field);
    field->setSelection(0, 5);
    // With "alpha" selected, copy puts it on the clipboard and delete then leaves " beta";
    // `performed` staying empty shows no recording responder saw either command.
    ASSERT_TRUE(routerA->send(QStringLiteral("copy:")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha"));
    ASSERT_TRUE(routerA->send(QStringLiteral("delete:")));
    EXPECT_EQ(field->text(), QStringLiteral(" beta"));
    EXPECT_TRUE(performed.isEmpty()) << performed.join(u',').toStdString();
    ASSERT_TRUE(routerA->send(QStringLiteral("selectAll:")));
    EXPECT_EQ(field->selectedText(), QStringLiteral(" beta"));
}

TEST_F(RouterFixture, ShortcutOfACommandDisabledSinceTheLastValidationDoesNothing)
{
    focus(sidebar);
    // The sidebar answers copy: and delete: only, so save falls through to window a's responder.
    QAction* save = routerA->action(QStringLiteral("saveDocument:"));
    ASSERT_NE(save, nullptr);
    routerA->validateActions();
    ASSERT_TRUE(save->isEnabled());

    QTest::keySequence(&a, save->shortcut());
    EXPECT_EQ(performed, QStringList { QStringLiteral("windowResponder saveDocument:") });

    // The responder stops taking the command, but the action still shows the old state.
    performed.clear();
    // The validator now refuses save, but no validation has run, so the action stays enabled.
    disabled.append(QStringLiteral("saveDocument:"));
    ASSERT_TRUE(save->isEnabled());
    // Both the shortcut and a direct trigger must do nothing; the test then expects the action
    // disabled, so a trigger rechecks the command rather than trusting the action's stale state.
    QTest::keySequence(&a, save->shortcut());
    save->trigger();
    EXPECT_TRUE(performed.isEmpty()) << performed.join(u',').toStdString();
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(RouterFixture, EachWindowRoutesToItsOwnResponders)
{
    focus(otherField);
    // Window b has no window responder: terminate: still reaches the responder shared by every
    // window, while saveDocument: has no target there.
    ASSERT_TRUE(routerB->send(QStringLiteral("terminate:")));
    EXPECT_FALSE(routerB->validate(QStringLiteral("saveDocument:")));
    EXPECT_EQ(performed, QStringList { QStringLiteral("appResponder terminate:") });
}

// Ctrl+C works in widgets that no responder of ours knows: an item view copies its current item, a
// label its selected text, a spin box its selected digits. Edit > Copy is enabled exactly where the
// key copies something, and copies the same.
TEST(RouterCopy, TheMenuItemIsEnabledWhereTheKeyCopies)
{
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    window.setCentralWidget(central);
    QStringListModel model({ QStringLiteral("alpha"), QStringLiteral("beta") });
    auto* list = new QListView(central);
    list->setModel(&model);
    auto* label = new QLabel(QStringLiteral("SHA256:abc"), central);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* spin = new QSpinBox(central);
    spin->setRange(0, 9999);
    spin->setValue(2201);
    // The casts give the braced list a single element type, QWidget*.
    for (QWidget* widget : { static_cast<QWidget*>(list), static_cast<QWidget*>(label), static_cast<QWidget*>(spin) }) {
        layout->addWidget(widget);
    }
    auto* router = new ActionRouter(&window);
    MainMenu::build(window.menuBar(), *router);
    QAction* copy = router->action(QStringLiteral("copy:"));
    ASSERT_NE(copy, nullptr);
    window.show();
    window.activateWindow();
    // Setting the active window lets the focus requested in each case actually land.
    QApplication::setActiveWindow(&window);

    struct Case {
        const char* name;
        QWidget* focus;
        std::function<void()> prepare;
        const char* copied; // "" when nothing is to be copied
    };
    // Worked expectations: row 1 of the model is "beta"; the label's first six characters of
    // "SHA256:abc" are "SHA256"; the spin box shows 2201, and selecting two characters in its
    // inner line edit gives "22".
    const Case cases[] = {
        { "the current item of a list", list, [&] { list->setCurrentIndex(model.index(1)); }, "beta" },
        { "a list without a current item", list, [&] { list->setCurrentIndex({}); }, "" },
        { "the selected text of a label", label, [&] { label->setSelection(0, 6); }, "SHA256" },
        { "a label with nothing selected", label, [&] { label->setSelection(0, 0); }, "" },
        { "the selected digits of a spin box", spin, [&] { spin->findChild<QLineEdit*>()->setSelection(0, 2); }, "22" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == c.focus; }));
        c.prepare();
        // Enabled state is computed only on validation, so it is refreshed after each case's
        // preparation.
        router->validateActions();
        const QString expected = QString::fromLatin1(c.copied);
        EXPECT_EQ(copy->isEnabled(), !expected.isEmpty());

        // Clearing first makes a key press that copies nothing read back as an empty string,
        // matching the "" rows.
        QApplication::clipboard()->clear();
        QTest::keySequence(c.focus, copy->shortcut());
        EXPECT_EQ(QApplication::clipboard()->text(), expected);
        // A disabled action is not triggered; the key press above already checked that nothing is
        // copied there.
        if (copy->isEnabled()) {
            QApplication::clipboard()->clear();
            copy->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), expected);
        }
    }
}

} // namespace
