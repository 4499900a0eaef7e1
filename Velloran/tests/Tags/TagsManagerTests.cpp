#include "App/DocumentsController.h"
#include "Tags/NewTagAreaView.h"
#include "Tags/TagsManager.h"
#include "Tags/TagsResponder.h"
#include "TagsTestSupport.h"

#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QStringList labels(const QList<ConfigEntryTag>& tags)
{
    QStringList result;
    for (const ConfigEntryTag& tag : tags) {
        result.append(tag.label);
    }
    return result;
}

QStringList favoriteLabels(const TagsManager& manager)
{
    QStringList result;
    for (auto slot = manager.favorites().cbegin(); slot != manager.favorites().cend(); ++slot) {
        result.append(slot.value().label);
    }
    return result;
}

const QByteArray taggedConfig = "#VELLORAN_TAG:#B60205:Red\n"
                                "#VELLORAN_TAG:#FF8800:Reddish\n"
                                "\n"
                                "Host web\n"
                                "  HostName web.example\n"
                                "  User deploy\n"
                                "  #VELLORANTags Red,Reddish,undefined-label\n"
                                "\n"
                                "Host lab\n"
                                "  HostName lab.example\n"
                                "  #VELLORANTags Reddish,undefined-label\n"
                                "\n"
                                "Host plain\n"
                                "  HostName plain.example\n";

// Every edit of the tags manager on one fixture, in the order a user would make them.
TEST(TagsManager, CreatesRemovesAndKeepsFavourites)
{
    TagsFixture fixture;
    TagsRepository& repo = TagsRepository::defaultRepository();
    TagsManager manager(repo, [] { return QList<ConfigFile*>(); });
    EXPECT_EQ(manager.favorites().size(), 8);
    EXPECT_EQ(favoriteLabels(manager), QStringList({ "Red", "Pink", "Yellow", "Green", "Blue", "Purple", "Gray", "" }));
    QSignalSpy tagsChanged(&manager, &TagsManager::tagsChanged);

    struct Case {
        const char* label;
        std::optional<const char*> refusal; // nothing: created; "" : the core's own message
    };
    const Case cases[] = {
        { "  Work \n", std::nullopt },
        { "WORK", "Tag label is already taken" },
        { "red", "Tag label is already taken" },
        { "", "Tag label is empty" },
        { " \n\t ", "Tag label is empty" },
        { "a:b", "" },
        { "a#b", "" },
        { "a,b", "" },
        { "a\nb", "" },
        { "a\rb", "" },
        { "tab\there", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = labels(manager.tags());
        const std::optional<QString> refusal = manager.createTag(QString::fromUtf8(c.label), QStringLiteral("#006B75"));
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << refusal->toStdString();
            EXPECT_EQ(manager.tags(), repo.allTags());
            EXPECT_EQ(manager.tags().size(), before.size() + 1);
        } else {
            ASSERT_TRUE(refusal);
            if (**c.refusal) {
                EXPECT_EQ(*refusal, QString::fromUtf8(*c.refusal));
            } else {
                EXPECT_FALSE(refusal->isEmpty());
            }
            EXPECT_EQ(labels(manager.tags()), before);
        }
    }
    EXPECT_EQ(tagsChanged.count(), 2);
    EXPECT_EQ(repo.tag(QStringLiteral("work"))->label, QStringLiteral("Work"));
    EXPECT_EQ(repo.tag(QStringLiteral("work"))->color, QStringLiteral("#006B75"));

    // A colour is not required.
    EXPECT_FALSE(manager.createTag(QStringLiteral("Plain"), QString()));
    EXPECT_EQ(repo.tag(QStringLiteral("plain"))->color, QString());

    // Slots: A in 0, 1 free, B in 2 store as [A, B] and come back packed.
    for (int slot = 0; slot < 8; ++slot) {
        manager.setFavorite(slot, ConfigEntryTag::empty);
    }
    manager.setFavorite(0, *repo.tag(QStringLiteral("Work")));
    manager.setFavorite(2, *repo.tag(QStringLiteral("Blue")));
    manager.setFavorite(9, *repo.tag(QStringLiteral("Red")));
    EXPECT_EQ(manager.favorites().size(), 8) << "a slot beyond 7 is never made by a drop";
    manager.saveFavorites();
    EXPECT_EQ(Settings::manager().favoriteTags(), QStringList({ "Work", "Blue" }));
    manager.reloadFavorites();
    EXPECT_EQ(favoriteLabels(manager), QStringList({ "Work", "Blue", "", "", "", "", "", "" }));

    // Emptying a free or missing slot writes nothing; emptying a used one stores at once.
    Settings::manager().setFavoriteTags({ "Work", "Blue", "Ghost" });
    manager.removeFavorite(5);
    manager.removeFavorite(42);
    EXPECT_EQ(Settings::manager().favoriteTags(), QStringList({ "Work", "Blue", "Ghost" }));
    manager.removeFavorite(0);
    EXPECT_EQ(Settings::manager().favoriteTags(), QStringList({ "Blue" }));
    EXPECT_EQ(manager.favorite(0), ConfigEntryTag::empty);
    EXPECT_EQ(manager.favorite(1).label, QStringLiteral("Blue")) << "other slots keep their places";

    // Ten stored favourites give slots 0 to 9; an unknown label is skipped.
    Settings::manager().setFavoriteTags(
        { "Red", "Pink", "Yellow", "Green", "Blue", "Purple", "Gray", "Work", "Nobody", "Plain", "tab\there" });
    manager.reloadFavorites();
    EXPECT_EQ(manager.favorites().size(), 10);
    EXPECT_EQ(manager.favorite(8).label, QStringLiteral("Plain"));
    EXPECT_EQ(manager.favorite(9).label, QStringLiteral("tab\there"));

    // Removing a favourite tag with no document open: repository, list and slots only.
    manager.remove(*repo.tag(QStringLiteral("Pink")));
    EXPECT_FALSE(repo.tag(QStringLiteral("Pink")));
    EXPECT_FALSE(labels(manager.tags()).contains(QStringLiteral("Pink")));
    EXPECT_EQ(manager.favorite(1).label, QStringLiteral("Yellow"));
    EXPECT_TRUE(Settings::manager().favoriteTags().contains(QStringLiteral("Pink")))
        << "the stored list changes only at the next save";
}

// Removing "Red" takes exactly that label from exactly the entries that carry it; "Reddish" and
// labels without a definition stay, the saved file means the same to ssh, and its tag lines are the
// definitions that are left followed by the entries' labels as written.
TEST(TagsManager, RemovingATagLeavesOtherLabelsAsWritten)
{
    TagsFixture fixture;
    fixture.writeConfig(taggedConfig);
    const QStringList aliases = { "web", "lab", "plain" };
    const auto meaning = fixture.oracle(aliases);
    auto document = fixture.open();
    TagsRepository& repo = TagsRepository::defaultRepository();
    TagsManager manager(repo, [&document] { return QList<ConfigFile*> { document.get() }; });
    const ConfigEntryTag red = *repo.tag(QStringLiteral("Red"));

    manager.remove(red);

    EXPECT_EQ(
        TagsFixture::entry(*document, QStringLiteral("web"))->tagLabels(), QStringLiteral("#Reddish#undefined-label#"));
    EXPECT_EQ(
        TagsFixture::entry(*document, QStringLiteral("lab"))->tagLabels(), QStringLiteral("#Reddish#undefined-label#"));
    EXPECT_EQ(TagsFixture::entry(*document, QStringLiteral("plain"))->tagLabels(), QString());
    EXPECT_EQ(labels(manager.tags()), QStringList({ "Reddish" }));

    document->save();
    EXPECT_EQ(TagsFixture::tagLines(fixture.readConfig()),
        QStringList({ "#VELLORAN_TAG:#FF8800:Reddish", "#VELLORANTags Reddish,undefined-label",
            "#VELLORANTags Reddish,undefined-label" }));
    EXPECT_EQ(fixture.oracle(aliases), meaning);
}

// A tag made in the tags manager and put on two hosts from the menus is saved as a definition among
// the others in label order, and each host's line has it in front of its labels as written; ssh reads
// the file as before, and reading it back gives the same tags.
TEST(TagsManager, ACreatedTagPutOnHostsIsSavedAsWrittenAndSshSeesNoChange)
{
    TagsFixture fixture;
    fixture.writeConfig(taggedConfig);
    const QStringList aliases = { "web", "lab", "plain" };
    const auto meaning = fixture.oracle(aliases);
    auto document = fixture.open();
    TagsRepository& repo = TagsRepository::defaultRepository();
    TagsManager manager(repo, [&document] { return QList<ConfigFile*> { document.get() }; });
    ASSERT_FALSE(manager.createTag(QStringLiteral(" Staging "), QStringLiteral("#5319E7")));
    const ConfigEntryTag staging = *repo.tag(QStringLiteral("staging"));
    EXPECT_EQ(staging.label, QStringLiteral("Staging"));

    QWidget window;
    TagsResponder responder([&window] { return &window; });
    for (const char* alias : { "web", "plain" }) {
        responder.setSelectedEntry(
            document.get(), TagsFixture::entry(*document, QString::fromLatin1(alias))->objectID());
        responder.toggleTag(staging);
    }
    document->save();

    EXPECT_EQ(TagsFixture::tagLines(fixture.readConfig()),
        QStringList({ "#VELLORAN_TAG:#B60205:Red", "#VELLORAN_TAG:#FF8800:Reddish", "#VELLORAN_TAG:#5319E7:Staging",
            "#VELLORANTags Staging,Red,Reddish,undefined-label", "#VELLORANTags Reddish,undefined-label",
            "#VELLORANTags Staging" }));
    EXPECT_EQ(fixture.oracle(aliases), meaning);

    repo = TagsRepository();
    auto reread = fixture.open();
    EXPECT_EQ(TagsFixture::entry(*reread, QStringLiteral("web"))->tagLabels(),
        QStringLiteral("#Staging#Red#Reddish#undefined-label#"));
    EXPECT_EQ(TagsFixture::entry(*reread, QStringLiteral("plain"))->tagLabels(), QStringLiteral("#Staging#"));
    EXPECT_EQ(repo.tag(QStringLiteral("Staging"))->color, QStringLiteral("#5319E7"));
}

// The definitions are written into the configuration: a tag made or deleted in the tags manager marks
// every open configuration edited (so quitting offers to save it) until it is saved.
TEST(TagsManager, MakingOrDeletingATagMarksTheOpenConfigurationEditedUntilSaved)
{
    const struct {
        const char* name;
        std::function<void(TagsManager&)> change;
        const char* definitionSaved;
        bool present;
    } cases[] = {
        { "made",
            [](TagsManager& manager) {
                ASSERT_FALSE(manager.createTag(QStringLiteral("Staging"), QStringLiteral("#5319E7")));
            },
            "#VELLORAN_TAG:#5319E7:Staging", true },
        { "deleted",
            [](TagsManager& manager) {
                manager.remove(*TagsRepository::defaultRepository().tag(QStringLiteral("Reddish")));
            },
            "#VELLORAN_TAG:#FF8800:Reddish", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TagsFixture fixture;
        fixture.writeConfig(taggedConfig);
        DocumentsController documents;
        InMemoryDocument* document = documents.openDocument(fixture.configPath(), false).document;
        ASSERT_NE(document, nullptr);
        TagsManager manager(TagsRepository::defaultRepository(), [&documents] { return documents.configFiles(); });
        EXPECT_FALSE(document->isDocumentEdited());
        c.change(manager);
        EXPECT_TRUE(document->isDocumentEdited());
        TagsFixture::settleEdits();
        bool saved = false;
        documents.saveDocument(document, [&](bool ok) { saved = ok; });
        EXPECT_TRUE(saved);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(fixture.readConfig().contains(c.definitionSaved), c.present) << fixture.readConfig().constData();
    }
}

// A refused label is shown under the field, the typed text and colour stay; a good one clears both.
TEST(TagsManager, RefusalIsShownAndTheInputKept)
{
    TagsFixture fixture;
    TagsManager manager(TagsRepository::defaultRepository(), [] { return QList<ConfigFile*>(); });
    NewTagAreaView area(
        [&manager](const QString& label, const QString& color) { return manager.createTag(label, color); });
    area.show();
    for (const char* bad : { "  ", "Red", "x:y" }) {
        SCOPED_TRACE(bad);
        area.labelField()->setText(QString::fromUtf8(bad));
        area.setColorHex(QStringLiteral("#5319E7"));
        area.addButton()->click();
        ASSERT_TRUE(area.warningError());
        EXPECT_TRUE(area.warningPopup()->isVisible());
        EXPECT_EQ(area.label(), QString::fromUtf8(bad));
        EXPECT_EQ(area.colorHex(), QStringLiteral("#5319E7"));
        area.warningPopup()->hide();
        EXPECT_FALSE(area.warningError()) << "closing the message forgets it";
    }
    area.labelField()->setText(QStringLiteral("Staging"));
    area.addButton()->click();
    EXPECT_FALSE(area.warningError());
    EXPECT_FALSE(area.warningPopup()->isVisible());
    EXPECT_EQ(area.label(), QString());
    EXPECT_EQ(area.colorHex(), QString());
    EXPECT_EQ(TagsRepository::defaultRepository().tag(QStringLiteral("Staging"))->color, QStringLiteral("#5319E7"));
    // Return in the field adds as "Add" does, refusals included.
    area.labelField()->setText(QStringLiteral("Red"));
    QTest::keyClick(area.labelField(), Qt::Key_Return);
    EXPECT_TRUE(area.warningError());
    EXPECT_EQ(area.label(), QStringLiteral("Red"));
    area.labelField()->setText(QStringLiteral("Later"));
    QTest::keyClick(area.labelField(), Qt::Key_Return);
    EXPECT_TRUE(TagsRepository::defaultRepository().tag(QStringLiteral("Later")));
    EXPECT_EQ(area.label(), QString());
}

// Types as the window system delivers keys: to the open popup when there is one, else to the focus.
void typeInto(QWindow* window, const char* text)
{
    for (const char* key = text; *key; ++key) {
        QTest::keyClick(window, *key);
    }
}

// While a refusal shows, the keys the user types still reach the label field; correcting the label
// takes the note away.
TEST(TagsManager, TheRefusalLeavesTheKeysToTheField)
{
    TagsFixture fixture;
    TagsManager manager(TagsRepository::defaultRepository(), [] { return QList<ConfigFile*>(); });
    QWidget window;
    auto* area = new NewTagAreaView(
        [&manager](const QString& label, const QString& color) { return manager.createTag(label, color); }, &window);
    window.resize(300, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::hangCapMs));
    area->labelField()->setFocus();
    typeInto(window.windowHandle(), "Red");
    ASSERT_EQ(area->label(), QStringLiteral("Red"));
    // Pressed with the mouse, the button takes the focus first.
    QTest::mouseClick(area->addButton(), Qt::LeftButton);
    ASSERT_TRUE(area->warningError());
    ASSERT_TRUE(area->warningPopup()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    typeInto(window.windowHandle(), "dish");
    EXPECT_EQ(area->label(), QStringLiteral("Reddish"));
    EXPECT_FALSE(area->warningPopup()->isVisible());
    EXPECT_FALSE(area->warningError());

    // Escape takes a shown note away, and goes on to the window only when none shows.
    QAction closeWindow(&window);
    closeWindow.setShortcut(QKeySequence(Qt::Key_Escape));
    window.addAction(&closeWindow);
    QSignalSpy closing(&closeWindow, &QAction::triggered);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Backspace);
    }
    area->addButton()->click();
    ASSERT_TRUE(area->warningPopup()->isVisible());
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(area->warningPopup()->isVisible());
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(area->label(), QStringLiteral("Red"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(closing.count(), 1);
}

// The palette and the note stay on the screen wherever the window stands.
TEST(TagsManager, PopupsStayOnTheScreen)
{
    TagsFixture fixture;
    QWidget window;
    auto* area = new NewTagAreaView([](const QString&, const QString&) { return QStringLiteral("taken"); }, &window);
    window.resize(220, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::hangCapMs));
    const QRect screen = window.screen()->availableGeometry();
    for (const QPoint& corner :
        { screen.topLeft(), QPoint(screen.right() - 219, screen.top()), QPoint(screen.left(), screen.bottom() - 39) }) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y()).toStdString());
        window.move(corner);
        QCoreApplication::processEvents();
        area->setColorPickerShown(true);
        ASSERT_TRUE(area->isColorPickerShown());
        QWidget* palette = area->findChild<QFrame*>(QStringLiteral("colorPalettePopup"));
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(screen.contains(palette->frameGeometry())) << palette->frameGeometry().x();
        area->setColorPickerShown(false);
        area->addButton()->click();
        EXPECT_TRUE(screen.contains(area->warningPopup()->frameGeometry()));
        area->warningPopup()->hide();
    }
}

} // namespace
