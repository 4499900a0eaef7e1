/*
 * Checks icon-name rules. A host keeps any name, including '-' and ':', and writes it verbatim on
 * a "#VELLORANIcon" line. A group, plain or include, refuses '-' and ':', since its options use
 * "-" flags such as "-ibook". Every entry refuses line breaks and NUL.
 */
#include "ModelFixture.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "tests/support/ModelTestAccess.h"

namespace {

using IconNameTest = ModelFixture;

// The built-in icon names that hold "-".
const QStringList dashedIcons
    = { "free-bsd", "git-alt", "node-js", "ruby-on-rails", "stack-overflow", "user-class", "user-secret", "user-tie" };

// The entry's written text shows the host line followed by a tab-indented icon line holding the
// name unchanged.
TEST_F(IconNameTest, AHostKeepsItsIconVerbatim)
{
    ConfigEntry* entry = host("web");
    for (const QString& icon : dashedIcons + QStringList { "a:b", "google_code", "3dprinter" }) {
        EXPECT_NO_THROW(ModelTestAccess::setIcon(entry, icon)) << qPrintable(icon);
        EXPECT_EQ(entry->icon(), icon);
        EXPECT_EQ(text(entry), QStringLiteral("\nHost web\n\t#VELLORANIcon %1\n").arg(icon));
    }
}

// Both a plain group and an include group must throw the same message for every name here.
TEST_F(IconNameTest, OnlyAGroupsIconIsRefusedWhatItsGroupLineWouldSplit)
{
    ConfigEntryGroup* folder = group("folder");
    ModelTestAccess::setIcon(folder, QStringLiteral("book"));
    auto* include = store.insert<IncludeEntryGroup>();
    for (const QString icon : { "free-bsd", "a:b", "-", ":" }) {
        for (ConfigEntryGroup* target : { folder, static_cast<ConfigEntryGroup*>(include) }) {
            try {
                ModelTestAccess::setIcon(target, icon);
                ADD_FAILURE() << "accepted " << qPrintable(icon);
            } catch (const AppError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("A group's icon name cannot contain '-' or ':'."));
            }
        }
    }
    EXPECT_EQ(folder->icon(), QStringLiteral("book")) << "a refused name changes nothing";
    // An underscore is no separator, so this name is accepted.
    EXPECT_NO_THROW(ModelTestAccess::setIcon(folder, QStringLiteral("user_secret")));
}

// A line break or NUL would put an icon value outside its own line, as "a\nHost evil" shows. After
// the refusals, the host keeps "free-bsd" and the group still has no icon.
TEST_F(IconNameTest, LineBreaksAndNulAreRefusedForEveryEntry)
{
    ConfigEntry* entry = host("web");
    ModelTestAccess::setIcon(entry, QStringLiteral("free-bsd"));
    ConfigEntryGroup* folder = group("folder");
    for (const QString& icon :
        { QStringLiteral("a\nHost evil"), QStringLiteral("a\rb"), QStringLiteral("a") + QChar(u'\0') }) {
        EXPECT_THROW(ModelTestAccess::setIcon(entry, icon), AppError);
        EXPECT_THROW(ModelTestAccess::setIcon(folder, icon), AppError);
    }
    EXPECT_EQ(entry->icon(), QStringLiteral("free-bsd"));
    EXPECT_FALSE(folder->icon());
}

} // namespace
