#include "RealProgram.h"

namespace {

// A copy named by typing into the real window, under a window manager: the copy is placed under the
// whole name typed, where ssh reads the values it was given; the note of where it went shows once, when
// the name is finished, never while it is typed; and Undo takes the naming back in one step.
using CopyNaming = RealProgram;

// Where the toolbar's Create item is in a new main window, from its top-left corner: at the right edge
// of the sidebar's default width, in the toolbar below the menu bar.
const QPoint createItem(238, 30);

TEST_F(CopyNaming, ACopyNamedInTheWindowIsPlacedUnderItsWholeName)
{
    if (!startWindowManager()) {
        GTEST_SKIP() << "needs openbox (scripts/deps.sh test)";
    }
    const struct {
        const char* what;
        QByteArray file;
        // Rows below the global section's to the host selected.
        int down;
        // Made from the file's template through the toolbar's Create menu; else a duplicate of the host.
        bool fromTemplate;
        const char* name;
        // The key that finishes the name.
        const char* finish;
        // The section the copy stands before in the end.
        const char* before;
    } cases[] = {
        { "a name a pattern before it matches once typed whole",
            "Host dup*\n    User dupstar\n\nHost web\n    HostName web.example.org\n    User webuser\n\nHost db\n"
            "    HostName db.example.org\n",
            2, false, "dup1", "Tab", "Host dup*\n" },
        { "a copy of a template named into a pattern before it",
            "Host srv*\n    User srvstar\n\nHost web\n    HostName web.example.org\n    User webuser\n\n"
            "#VELLORAN_TEMPLATE\n#Host tpl\n#\tHostName tpl.example.org\n#\tUser tpluser\n#VELLORAN_TEMPLATE\n",
            2, true, "srv9", "Tab", "Host srv*\n" },
        { "any name under Host *",
            "Host *\n    User star\n\nHost web\n    HostName web.example.org\n    User webuser\n\nHost db\n"
            "    HostName db.example.org\n",
            2, false, "web2", "Return", "Host *\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString config = m_home.filePath(QStringLiteral(".ssh/config"));
        ASSERT_TRUE(TestSupport::writeFile(config, c.file));
        const QString webUser = sshValue(config, QStringLiteral("web"), QStringLiteral("user"));
        useConfig(config);
        startApplication();
        const QString window = waitForMainWindow();
        ASSERT_FALSE(window.isEmpty()) << "no main window";
        const QString title = xdotool({ QStringLiteral("getwindowname"), window });
        // Return in the empty search field goes to the tree's first row, the global section.
        press(window, { QStringLiteral("ctrl+f") });
        press(window, { QStringLiteral("Return") });
        for (int row = 0; row < c.down; ++row) {
            press(window, { QStringLiteral("Down") });
        }
        if (c.fromTemplate) {
            // The Create menu drops from the toolbar's item at the sidebar's edge; its template items answer
            // to digits.
            const QStringList place = origin(window).split(u',');
            xdotool({ QStringLiteral("mousemove"), QString::number(place.value(0).toInt() + createItem.x()),
                QString::number(place.value(1).toInt() + createItem.y()), QStringLiteral("click"),
                QStringLiteral("1") });
            ASSERT_FALSE(waitForWindow(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "no Create menu";
            xdotool({ QStringLiteral("key"), QStringLiteral("1") });
        } else {
            press(window, { QStringLiteral("ctrl+d") });
        }
        // The copy is made (the title marks the edit), selected, and its empty alias has the focus.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return xdotool({ QStringLiteral("getwindowname"), window }) != title;
        })) << "no copy was made";
        const QString name = QString::fromLatin1(c.name);
        type(window, name);
        EXPECT_TRUE(windows(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "told while typing";
        press(window, { QString::fromLatin1(c.finish) });
        // Where the copy went is told once the name is finished, with the focus.
        const QString note = waitForWindow(QStringLiteral("^Velloran$"), Size::small);
        ASSERT_FALSE(note.isEmpty()) << "the copy's move is not told";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return xdotool({ QStringLiteral("getwindowfocus") }) == note; }));
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return") });
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return windows(QStringLiteral("^Velloran$"), Size::small).isEmpty();
        })) << "the note stays";
        EXPECT_TRUE(windows(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "told twice";

        press(window, { QStringLiteral("ctrl+s") });
        const QByteArray line = "Host " + QByteArray(c.name) + '\n';
        ASSERT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(config).contains(line); }))
            << TestSupport::readFile(config).constData();
        const QByteArray saved = TestSupport::readFile(config);
        EXPECT_LT(saved.indexOf(line), saved.indexOf(c.before)) << saved.constData();
        const QString made = c.fromTemplate ? QStringLiteral("tpl") : QStringLiteral("web");
        EXPECT_EQ(sshValue(config, name, QStringLiteral("user")), made + QStringLiteral("user"));
        EXPECT_EQ(sshValue(config, name, QStringLiteral("hostname")), made + QStringLiteral(".example.org"));
        EXPECT_EQ(sshValue(config, QStringLiteral("web"), QStringLiteral("user")), webUser);

        // One undo takes the naming back with the move, the next one the copy: the file is as it was. The
        // keys go to the tree (in a text field, Ctrl+Z is the field's).
        press(window, { QStringLiteral("ctrl+f") });
        press(window, { QStringLiteral("Return") });
        press(window, { QStringLiteral("ctrl+z") });
        press(window, { QStringLiteral("ctrl+z") });
        press(window, { QStringLiteral("ctrl+s") });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !TestSupport::readFile(config).contains(line); }))
            << TestSupport::readFile(config).constData();
        EXPECT_EQ(TestSupport::readFile(config).count(c.fromTemplate ? "tpl.example.org" : "web.example.org"), 1)
            << TestSupport::readFile(config).constData();
        press(window, { QStringLiteral("ctrl+q") });
        ASSERT_TRUE(exitCode().has_value()) << "did not quit";
    }
}

} // namespace
