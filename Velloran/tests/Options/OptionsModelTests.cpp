/*
 * Tests OptionsTreeModel, which shows one entry's options as a two-level tree: group rows whose
 * KeyRole is a group name, each holding option rows with a key, a value and a disabled flag. The
 * model must follow edits made through EntryEdit, their undo and redo, and a revert, while
 * QAbstractItemModelTester checks its consistency and stops the test on the first breach.
 * OptionCellDelegate is checked for painting every row, for sizing the key column to the longest
 * key and for a button colour that contrasts with the base. AppOptionPresentation is checked for
 * its titles and port-knocking summaries.
 */
#include "Options/AppOptionPresentation.h"
#include "Options/OptionCellDelegate.h"
#include "Options/OptionsTreeModel.h"
#include "OptionsFixture.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTextDocumentFragment>
#include <QTreeView>

#include <cmath>

namespace {

class OptionsModelTest : public OptionsFixture {
protected:
    // Flattens the model to text: each group row's key, then its children indented by two spaces
    // as key, a space and the value, with " (off)" when DisabledRole is set; a disabled
    // Compression yes reads "  Compression yes (off)".
    QStringList rows(const OptionsTreeModel& model) const
    {
        QStringList texts;
        for (int group = 0; group < model.rowCount(); ++group) {
            const QModelIndex parent = model.index(group, 0);
            texts.append(parent.data(OptionsTreeModel::KeyRole).toString());
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                texts.append(QStringLiteral("  ") + index.data(OptionsTreeModel::KeyRole).toString() + u' '
                    + index.data(OptionsTreeModel::ValueRole).toString()
                    + (index.data(OptionsTreeModel::DisabledRole).toBool() ? QStringLiteral(" (off)") : QString()));
            }
        }
        return texts;
    }
    // Paints every row, as a view would, to catch a row the delegate cannot draw.
    static void paintAll(const OptionsTreeModel& model)
    {
        // One image and one painter serve every row; each row is drawn over the same 600 by 30
        // rect, only to show that paint() copes with it.
        OptionCellDelegate delegate;
        QImage image(600, 30, QImage::Format_ARGB32);
        QPainter painter(&image);
        QTreeView view;
        for (int group = 0; group < model.rowCount(); ++group) {
            const QModelIndex parent = model.index(group, 0);
            QList<QModelIndex> indexes { parent };
            for (int row = 0; row < model.rowCount(parent); ++row) {
                indexes.append(model.index(row, 0, parent));
            }
            for (const QModelIndex& index : indexes) {
                QStyleOptionViewItem option;
                option.initFrom(&view);
                option.rect = QRect(0, 0, 600, 30);
                option.widget = &view;
                // The mouse-over state asks for the hover buttons, and the check below expects
                // buttons on every row, the group rows included.
                option.state |= QStyle::State_MouseOver;
                delegate.paint(&painter, option, index);
                EXPECT_FALSE(delegate.buttons(option.rect, index).isEmpty());
            }
        }
    }
};

TEST_F(OptionsModelTest, FollowsAddRemoveDisableEditUndoAndRedo)
{
    // Four options land in four groups: IdentityFile under identities, LocalForward under
    // forwarding, Compression under others and the #VELLORANTemplate line under
    // keyword-group-app-options.
    openConfig(
        "Host web\n\tHostName web.example.org\n\tIdentityFile ~/.ssh/id_ed25519\n\tLocalForward 8080 localhost:80\n"
        "\tCompression yes\n\t#VELLORANTemplate yes\n");
    OptionsTreeModel model;
    // Fatal mode aborts on the first broken model rule, during setEntry and during every edit
    // below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEntry(document.get(), entry(QStringLiteral("web"))->objectID());
    const QStringList initial = rows(model);
    EXPECT_EQ(initial,
        (QStringList { QStringLiteral("identities"), QStringLiteral("  IdentityFile ~/.ssh/id_ed25519"),
            QStringLiteral("forwarding"), QStringLiteral("  LocalForward 8080 localhost:80"), QStringLiteral("others"),
            QStringLiteral("  Compression yes"), QStringLiteral("keyword-group-app-options"),
            QStringLiteral("  #VELLORANTemplate yes") }));
    UndoStack& undo = *document->undoManager();
    // The model sees an edit only once the context processes its pending changes, so each edit is
    // followed by step() before the rows are read.
    const auto step = [&] { document->managedObjectContext()->processPendingChanges(); };

    ConfigEntry* web = entry(QStringLiteral("web"));
    ASSERT_TRUE(EntryEdit::addOption(*web, QStringLiteral("ServerAliveInterval"), QStringLiteral("30")).done());
    step();
    // Which group the new option joins is not fixed here; contains() checks only that its row
    // shows.
    EXPECT_TRUE(rows(model).contains(QStringLiteral("  ServerAliveInterval 30")));
    ASSERT_TRUE(
        EntryEdit::setOptionDisabled(*option(QStringLiteral("web"), QStringLiteral("Compression")), true).done());
    step();
    EXPECT_TRUE(rows(model).contains(QStringLiteral("  Compression yes (off)")));
    {
        // A forwarding is ssh's to judge: this one it takes.
        KeyValue& forward = *option(QStringLiteral("web"), QStringLiteral("LocalForward"));
        const QString typed = QStringLiteral("9090 localhost:90");
        // When the first call comes back with an sshLine, the same value is changed again, passing
        // that line, and only the result of that second call must be done.
        EntryEdit::Result changed = EntryEdit::changeOptionValue(forward, typed);
        if (changed.sshLine) {
            changed = EntryEdit::changeOptionValue(forward, typed, changed.sshLine);
        }
        ASSERT_TRUE(changed.done());
    }
    step();
    EXPECT_TRUE(rows(model).contains(QStringLiteral("  LocalForward 9090 localhost:90")));
    ASSERT_TRUE(EntryEdit::removeOption(*option(QStringLiteral("web"), QStringLiteral("IdentityFile"))).done());
    step();
    EXPECT_FALSE(rows(model).contains(QStringLiteral("  IdentityFile ~/.ssh/id_ed25519")));
    // Painting after the edits covers the new row and the disabled one.
    paintAll(model);

    const QStringList edited = rows(model);
    // Four edits were made (add, disable, change, remove), so four undos must give back the
    // initial rows and four redos the edited ones.
    for (int i = 0; i < 4; ++i) {
        undo.undo();
    }
    EXPECT_EQ(rows(model), initial);
    for (int i = 0; i < 4; ++i) {
        undo.redo();
    }
    EXPECT_EQ(rows(model), edited);

    // A revert empties the model before the old store goes.
    emit document->willRevert();
    // A row count of 0 right after the signal shows the model let go of its rows before any object
    // of the old store goes.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(OptionsModelTest, GlobalEntryWithApplicationLinesShowsItsRows)
{
    // Everything before the first Host line belongs to the global entry, here three #VELLORAN
    // application lines and two ssh options.
    openConfig("#VELLORANIcon server\n#VELLORANShortcut 3\n#VELLORANGroup Work\nUser deploy\nCompression yes\n\n"
               "Host web\n\tHostName web.example.org\n");
    OptionsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEntry(document.get(), document->globalConfigEntry()->objectID());
    const QStringList shown = rows(model);
    // The global entry shows no app-options group, yet its #VELLORAN lines must still appear as
    // rows in some group.
    EXPECT_FALSE(shown.contains(QStringLiteral("keyword-group-app-options")));
    EXPECT_TRUE(shown.contains(QStringLiteral("  Compression yes")));
    for (const char* key : { "#VELLORANIcon", "#VELLORANShortcut", "#VELLORANGroup" }) {
        // Matched by the indented key prefix only, since the rest of the row text is not fixed
        // here.
        const bool found = std::any_of(shown.begin(), shown.end(),
            [&](const QString& row) { return row.startsWith(QStringLiteral("  ") + QString::fromLatin1(key)); });
        EXPECT_TRUE(found) << key;
    }
    paintAll(model);
}

// What the rows show of the options as written: tool tips that read the value literally, a key
// column wide enough for the longest key, and row buttons that stand out from the base in a light
// and a dark palette.
TEST_F(OptionsModelTest, RowsShowValuesAndKeysWholeAndButtonsReadably)
{
    // ProxyCommand holds &&, < and >, and LocalCommand a literal "&amp;"; both must come back from
    // their tool tips exactly as written.
    openConfig("Host web\n\tProxyCommand ssh -W %h:%p jump && echo <done>\n\tLocalCommand a &amp; b\n"
               "\tCanonicalizePermittedCNAMEs *.a.example:*.b.example\n\tUser me\n");
    OptionsTreeModel model;
    model.setEntry(document.get(), entry(QStringLiteral("web"))->objectID());
    // Looks the ProxyCommand row up afresh each time, since an index taken before the removal
    // below need not stay valid; returns an invalid index when the row is absent.
    const auto proxyRow = [&model] {
        for (int group = 0; group < model.rowCount(); ++group) {
            const QModelIndex parent = model.index(group, 0);
            for (int row = 0; row < model.rowCount(parent); ++row) {
                if (model.index(row, 0, parent).data(OptionsTreeModel::KeyRole).toString()
                    == QLatin1String("ProxyCommand")) {
                    return model.index(row, 0, parent);
                }
            }
        }
        return QModelIndex();
    };
    QStringList tips;
    for (int group = 0; group < model.rowCount(); ++group) {
        const QModelIndex parent = model.index(group, 0);
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            const QString tip = index.data(Qt::ToolTipRole).toString();
            // Shown as rich text, decoded once: the reader sees the value as written.
            EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
            // Decoding the HTML once must give the raw value, so the tip has to escape & and <
            // itself; for "a &amp; b" this means the & is escaped again rather than passed
            // through.
            tips.append(QTextDocumentFragment::fromHtml(tip).toPlainText());
        }
    }
    EXPECT_TRUE(tips.contains(QStringLiteral("ssh -W %h:%p jump && echo <done>"))) << tips.join(u'|').toStdString();
    EXPECT_TRUE(tips.contains(QStringLiteral("a &amp; b"))) << tips.join(u'|').toStdString();

    QTreeView view;
    view.setModel(&model);
    OptionCellDelegate delegate;
    // Watching the model is what lets the key column width change once an option is removed below.
    delegate.watch(&model);
    QStyleOptionViewItem style;
    style.initFrom(&view);
    style.rect = QRect(0, 0, 700, 30);
    // The width of the longest key in the view's font; it must exceed minKeyWidth, or the widening
    // could not be seen.
    const int longest = QFontMetrics(style.font).horizontalAdvance(QStringLiteral("CanonicalizePermittedCNAMEs"));
    EXPECT_GT(longest, OptionCellDelegate::minKeyWidth);
    const QModelIndex proxy = proxyRow();
    ASSERT_TRUE(proxy.isValid());
    // Every row of the view has the column of the widest key, here the shorter ProxyCommand row too.
    EXPECT_GE(delegate.keyColumnWidth(style, proxy), longest);
    // Without the long key the column keeps its usual width.
    ASSERT_TRUE(
        EntryEdit::removeOption(*option(QStringLiteral("web"), QStringLiteral("CanonicalizePermittedCNAMEs"))).done());
    document->managedObjectContext()->processPendingChanges();
    ASSERT_TRUE(proxyRow().isValid());
    // Once CanonicalizePermittedCNAMEs is gone, the remaining keys fit within minKeyWidth, so the
    // column falls back to exactly that width.
    EXPECT_EQ(delegate.keyColumnWidth(style, proxyRow()), OptionCellDelegate::minKeyWidth);

    // Relative luminance of an sRGB colour: each channel is linearised, then weighted, green most
    // and blue least.
    const auto luminance = [](const QColor& colour) {
        const auto channel
            = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    struct Scheme {
        const char* name;
        QColor base;
        QColor highlight;
    };
    // A light scheme, a dark one, and a dark one whose highlight is itself deep, so buttonColour
    // has to contrast with the base in each case.
    const Scheme schemes[] = {
        { "light", QColor(0xff, 0xff, 0xff), QColor(0x30, 0x8c, 0xc6) },
        { "dark", QColor(0x1e, 0x1f, 0x22), QColor(0x3d, 0x6f, 0xb6) },
        { "dark, deep highlight", QColor(0x2a, 0x2a, 0x2a), QColor(0x1d, 0x35, 0x6b) },
    };
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        QPalette palette;
        palette.setColor(QPalette::Base, scheme.base);
        palette.setColor(QPalette::Highlight, scheme.highlight);
        // Whatever Highlight is, the colour returned must stand out from Base.
        const QColor button = OptionCellDelegate::buttonColour(palette, false);
        const double one = luminance(button);
        const double other = luminance(scheme.base);
        // Contrast ratio (lighter + 0.05) / (darker + 0.05) must reach 4.5; white buttons on the
        // white base would give 1.05 / 1.05 = 1 and fail.
        EXPECT_GE((std::max(one, other) + 0.05) / (std::min(one, other) + 0.05), 4.5) << button.name().toStdString();
    }
}

TEST(AppOptionPresentation, TitlesWarningsAndSummaries)
{
    // A known application key gets a title without its prefix, while an unknown one keeps its
    // whole key.
    EXPECT_EQ(AppOptionPresentation::title(QStringLiteral("#VELLORANPassword")), QStringLiteral("Password"));
    EXPECT_EQ(AppOptionPresentation::title(QStringLiteral("#VELLORANSomething")), QStringLiteral("#VELLORANSomething"));
    // Each part becomes its name and its arguments joined by ", ", the parts are separated by four
    // spaces, and ip(4) reads IPv4.
    EXPECT_EQ(AppOptionPresentation::portKnockingSummary(
                  QStringLiteral("open(7000:tcp,8000:udp) close(9000:tcp) delay(250) ip(4)")),
        QStringLiteral("open 7000:tcp, 8000:udp    close 9000:tcp    delay 250    IPv4"));
    EXPECT_EQ(AppOptionPresentation::portKnockingSummary(QStringLiteral("close(9000:tcp)")),
        QStringLiteral("close 9000:tcp"));
    // The two short cases differ: close alone gives just its own part, while delay alone is
    // preceded by four spaces and followed by IPv4.
    EXPECT_EQ(AppOptionPresentation::portKnockingSummary(QStringLiteral("delay(300)")),
        QStringLiteral("    delay 300    IPv4"));
}

} // namespace
