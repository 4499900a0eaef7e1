/*
 * Tests TagItem, the drag payload for a tag, which is compact JSON with a label and a colour
 * offered under two MIME types, and the views that produce or accept it. The first test
 * round-trips awkward tags and checks that malformed payloads are refused with an error. The
 * others build a TagsManager over the default repository inside a TagsFixture, then drive the
 * eight-slot FavoriteTagsView strip with synthetic drag events and the TagsList model through its
 * MIME export and context menu. Favourites are read back both from the manager and from Settings,
 * so the tests also check that a drop is stored right away.
 */
#include "Tags/FavoriteTagsView.h"
#include "Tags/TagItem.h"
#include "Tags/TagsList.h"
#include "Tags/TagsListModel.h"
#include "Tags/TagsManager.h"
#include "TagsTestSupport.h"

#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

TEST(TagItem, PayloadRoundTripsAndRefusesWhatIsNoTag)
{
    EXPECT_EQ(TagItem::typeIdentifiers(), QStringList({ "public.item", "org.quorvex.osx.velloran.Tag" }));
    // The payload is compact JSON with label first and colour second, exactly these bytes.
    EXPECT_EQ(TagItem(ConfigEntryTag { QStringLiteral("Red"), QStringLiteral("#B60205") }).data(),
        QByteArray(R"({"label":"Red","color":"#B60205"})"));

    // Colours are carried as given: an empty string, "not a colour" and an eight-digit value all
    // come back unchanged, as do quotes, backslashes, non-ASCII text and control characters in
    // labels.
    const ConfigEntryTag tags[] = {
        { QStringLiteral("Red"), QStringLiteral("#B60205") },
        { QStringLiteral("No colour"), QString() },
        { QStringLiteral("quote \" back\\slash"), QStringLiteral("not a colour") },
        { QStringLiteral("Ünïcødé ✓ 東京"), QStringLiteral("#00000080") },
        { QStringLiteral("line\nbreak\ttab"), QStringLiteral("#FFFFFF") },
    };
    for (const ConfigEntryTag& tag : tags) {
        SCOPED_TRACE(tag.label.toStdString());
        const QByteArray bytes = TagItem(tag).data();
        // A label containing a newline still produces no newline byte, because JSON escapes it
        // inside the string.
        EXPECT_FALSE(bytes.contains('\n')) << "compact";
        const std::optional<TagItem> back = TagItem::object(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->tag().label, tag.label);
        EXPECT_EQ(back->tag().color, tag.color);
        std::unique_ptr<QMimeData> mime(TagItem(tag).mimeData());
        EXPECT_EQ(mime->data(QStringLiteral("public.item")), bytes);
        EXPECT_EQ(mime->data(QStringLiteral("org.quorvex.osx.velloran.Tag")), bytes);
        EXPECT_EQ(TagItem::fromMimeData(mime.get())->tag().color, tag.color);
    }

    struct Bad {
        const char* data;
    };
    // Each input must be refused with a non-empty error: a missing key, a non-string label, an
    // array, truncated JSON, a plain URL and empty input.
    const Bad bad[] = {
        { R"({"label":"Red"})" },
        { R"({"color":"#B60205"})" },
        { R"({"label":1,"color":"#B60205"})" },
        { R"(["Red","#B60205"])" },
        { R"({"label":"Red","color":"#B6)" },
        { "file:///home/me/notes.txt" },
        { "" },
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.data);
        QString error;
        EXPECT_FALSE(TagItem::object(QByteArray(b.data), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Keys may come in any order, and unknown keys are ignored.
    const std::optional<TagItem> extra = TagItem::object(R"({"color":"#fff","x":[1],"label":"L"})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->tag().label, QStringLiteral("L"));
}

// The slot under the pointer is the nearest slot and never beyond 7, however wide the strip is.
TEST(TagItem, DropLandsInTheSlotUnderThePointerWithinTheStrip)
{
    struct Case {
        qreal x;
        int slot;
    };
    const int width = FavoriteTagsView(nullptr).sizeHint().width();
    // Positions left of the strip clamp to slot 0, and anything past the last slot, up to 100000,
    // clamps to slot 7.
    const Case cases[] = { { -50, 0 }, { 0, 0 }, { 8, 0 }, { 23, 0 }, { 29, 1 }, { 8 + 5 * 24 + 8, 5 },
        { width - 9.0, 7 }, { width - 1.0, 7 }, { width + 200.0, 7 }, { 100000, 7 } };
    for (const Case& c : cases) {
        EXPECT_EQ(FavoriteTagsView::slotAt(c.x), c.slot) << c.x;
    }

    TagsFixture fixture;
    TagsManager manager(TagsRepository::defaultRepository(), [] { return QList<ConfigFile*>(); });
    FavoriteTagsView strip(&manager);
    // Making the strip 300 pixels wider than its hint puts the drop point past the last slot,
    // which must still map to slot 7.
    strip.resize(width + 300, strip.sizeHint().height()); // wider than its slots
    const ConfigEntryTag tag { QStringLiteral("Blue"), QStringLiteral("#007AFF") };
    std::unique_ptr<QMimeData> mime(TagItem(tag).mimeData());

    QDragEnterEvent enter(QPoint(strip.width() - 2, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // While the drag hovers, slot 7 is marked as the target; after the drop the mark is cleared.
    EXPECT_EQ(strip.dropTargetIndex(), 7);
    QDropEvent drop(QPointF(strip.width() - 2, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Blue now stands in slot 4 and in slot 7, and Settings already holds the new list of eight.
    EXPECT_EQ(manager.favorites().size(), 8);
    EXPECT_EQ(manager.favorite(7).label, QStringLiteral("Blue"));
    EXPECT_EQ(Settings::manager().favoriteTags(),
        QStringList({ "Red", "Pink", "Yellow", "Green", "Blue", "Purple", "Gray", "Blue" }))
        << "stored at once; a tag may stand in two slots";
    EXPECT_FALSE(strip.dropTargetIndex());

    // Another kind of item offered as a generic item is taken but changes nothing.
    QMimeData file;
    file.setData(QStringLiteral("public.item"), "file:///etc/hosts");
    QDropEvent fileDrop(QPointF(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &fileDrop);
    EXPECT_EQ(manager.favorite(0).label, QStringLiteral("Red"));
    // Something that is no tag at all is refused.
    QMimeData text;
    // Plain text carries neither tag MIME type, so the drag is refused as it enters.
    text.setText(QStringLiteral("Red"));
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
}

TEST(TagItem, ListRowsDragTheirTag)
{
    TagsFixture fixture;
    TagsManager manager(TagsRepository::defaultRepository(), [] { return QList<ConfigFile*>(); });
    TagsList list(&manager);
    QAbstractItemModelTester tester(list.tagsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The default repository starts with seven tags and Blue in row 0; a newly created Alpha then
    // takes row 0 ahead of it.
    ASSERT_EQ(list.tagsModel()->rowCount(), 7);
    EXPECT_EQ(list.tagsModel()->mimeTypes(), TagItem::typeIdentifiers());
    std::unique_ptr<QMimeData> mime(list.tagsModel()->mimeData({ list.tagsModel()->index(0) }));
    ASSERT_TRUE(mime);
    EXPECT_EQ(TagItem::fromMimeData(mime.get())->tag().label, QStringLiteral("Blue"));
    manager.createTag(QStringLiteral("Alpha"), QStringLiteral("#000000"));
    EXPECT_EQ(list.tagsModel()->index(0).data().toString(), QStringLiteral("Alpha"));
    // "Delete" in a row's menu removes the tag at once.
    std::unique_ptr<QMenu> menu(list.makeContextMenu(list.tagsModel()->index(0), nullptr));
    // The menu's first action deletes Alpha from the repository, taking the row count back to
    // seven.
    menu->actions().first()->trigger();
    EXPECT_FALSE(TagsRepository::defaultRepository().tag(QStringLiteral("Alpha")));
    EXPECT_EQ(list.tagsModel()->rowCount(), 7);
}

} // namespace
