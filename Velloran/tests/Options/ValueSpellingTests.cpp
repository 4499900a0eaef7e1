#include "Detail/ConfigEntryDetailView.h"
#include "Detail/ConfigEntryThumbnailView.h"
#include "Options/CustomOptionDialog.h"
#include "Options/ForwardingDialog.h"
#include "Options/KeyValueEditorView.h"
#include "Options/OptionsTreeModel.h"
#include "OptionsFixture.h"

#include "VelloranCore/Edit/EditQueue.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Every door that sets a value takes it in the file's syntax and shows it as the file spells it: the
// detail pane's fields, the option sheet, the option rows and the tiles.
class ValueSpellingTest : public OptionsFixture {
protected:
    // The detail pane, showing `alias`.
    std::unique_ptr<ConfigEntryDetailView> detailPane(const QString& alias)
    {
        m_context.document = document.get();
        m_context.selectedEntrySubject
            = std::make_shared<MainWindowContext::SelectedEntrySubject>(entry(alias)->objectID());
        auto view = std::make_unique<ConfigEntryDetailView>();
        view->setContext(m_context);
        return view;
    }

    // Types into a field of the detail pane and ends the editing, as leaving the field does; waits until
    // the edit is made or refused.
    static void enter(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        emit field->textEdited(text);
        emit field->editingFinished();
        EXPECT_TRUE(TestSupport::waitUntil([] { return EditQueue::shared().idle(); }));
    }

    // The option sheet adding `key` = `typed` to `alias`: true when OK wrote it.
    bool addThroughSheet(const QString& alias, const QString& key, const QString& typed)
    {
        auto* dialog = new CustomOptionDialog;
        dialog->configureForAdding(document.get(), entry(alias)->objectID());
        dialog->keywordsComboBox()->setEditText(key);
        auto* field = qobject_cast<QLineEdit*>(dialog->editorView()->editorWidget());
        EXPECT_NE(field, nullptr) << key.toStdString();
        if (!field) {
            delete dialog;
            return false;
        }
        field->setText(typed);
        const bool enabled = dialog->doneButton()->isEnabled();
        // The sheet deletes itself once its edit is made and it closed.
        const QPointer<CustomOptionDialog> open(dialog);
        dialog->accept();
        EXPECT_TRUE(TestSupport::waitUntil([] { return EditQueue::shared().idle(); }));
        const bool written = !open || open->result() == QDialog::Accepted;
        EXPECT_TRUE(written || !enabled || !open->messageLabel()->text().isEmpty()) << typed.toStdString();
        delete open.data();
        return written;
    }

    // The lines of the saved config that set `key`.
    QList<QByteArray> linesOf(const QByteArray& key) const
    {
        QList<QByteArray> found;
        for (const QByteArray& line : read(QStringLiteral("config")).split('\n')) {
            if (line.trimmed().startsWith(key + ' ')) {
                found.append(line.trimmed());
            }
        }
        return found;
    }

    static void closeAlerts()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                box->close();
                box->deleteLater();
            }
        }
        QCoreApplication::processEvents();
    }

    MainWindowContext m_context;
};

enum class Door { detailPane, optionSheet };

const char* nameOf(Door door)
{
    return door == Door::detailPane ? "detail pane" : "option sheet";
}

// A keyword of one word typed with blanks is quoted; a quoted value is kept as typed; a lone quote is
// refused. Through the sheet on a host that has the line, that line changes: ssh reads the first.
TEST_F(ValueSpellingTest, OneRuleForTextInTheDetailPaneAndTheSheet)
{
    const struct {
        const char* typed;
        const char* written; // none: refused
        const char* reads;
    } cases[] = {
        { "john doe", "User \"john doe\"", "john doe" },
        { "\"john doe\"", "User \"john doe\"", "john doe" },
        { "\"jo\\\"hn\"", "User \"jo\\\"hn\"", "jo\"hn" },
        { "jo\"hn", nullptr, nullptr },
    };
    for (const Door door : { Door::detailPane, Door::optionSheet }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(door)) + ": " + c.typed);
            openConfig("Host web\n\tHostName web.example.org\n\tUser alice\n");
            save();
            const QByteArray before = read(QStringLiteral("config"));
            const QString typed = QString::fromUtf8(c.typed);
            if (door == Door::detailPane) {
                auto view = detailPane(QStringLiteral("web"));
                enter(view->userField(), typed);
                closeAlerts();
                // The field shows the value as the file now spells it.
                const QByteArray shown = c.written ? QByteArray(c.written).mid(5) : QByteArray("alice");
                EXPECT_EQ(view->userField()->text(), QString::fromUtf8(shown));
            } else {
                EXPECT_EQ(addThroughSheet(QStringLiteral("web"), QStringLiteral("User"), typed), c.written != nullptr);
                closeAlerts();
            }
            save();
            if (!c.written) {
                EXPECT_EQ(read(QStringLiteral("config")), before);
                continue;
            }
            EXPECT_EQ(linesOf("User"), QList<QByteArray> { QByteArray(c.written) });
            EXPECT_EQ(oracleLines(QStringLiteral("web"), { QStringLiteral("user ") }),
                QStringList { QStringLiteral("user ") + QString::fromUtf8(c.reads) });
        }
    }
}

// A number that ssh refuses for the port, or reads as another one, never reaches the file: every door
// that sets the field refuses it (nothing changes) or writes the port that was meant. The sheet
// changes an existing HostName, User or Port line instead of adding one that ssh would ignore.
TEST_F(ValueSpellingTest, PortsAndFieldLinesThroughEveryDoor)
{
    const struct {
        const char* typed;
        bool mustRefuse;
    } ports[] = {
        { "\"22\"", false },
        { "+22", false },
        { "0", true },
        { "65536", true },
        { "-22", true },
        { "22 23", true },
        { "0x16", true },
    };
    for (const Door door : { Door::detailPane, Door::optionSheet }) {
        for (const auto& c : ports) {
            SCOPED_TRACE(std::string(nameOf(door)) + ": " + c.typed);
            openConfig("Host web\n\tHostName web.example.org\n\tPort 2201\n");
            save();
            const QByteArray before = read(QStringLiteral("config"));
            const QString typed = QString::fromUtf8(c.typed);
            if (door == Door::detailPane) {
                auto view = detailPane(QStringLiteral("web"));
                enter(view->portField(), typed);
                closeAlerts();
            } else {
                addThroughSheet(QStringLiteral("web"), QStringLiteral("Port"), typed);
                closeAlerts();
            }
            save();
            const QByteArray after = read(QStringLiteral("config"));
            if (c.mustRefuse || after == before) {
                EXPECT_EQ(after, before);
                continue;
            }
            EXPECT_EQ(linesOf("Port").size(), 1);
            EXPECT_EQ(oracleLines(QStringLiteral("web"), { QStringLiteral("port ") }),
                QStringList { QStringLiteral("port 22") });
        }
    }

    openConfig("Host web\n\tHostName web.example.org\n\tUser alice\n\tPort 2201\n");
    EXPECT_TRUE(addThroughSheet(QStringLiteral("web"), QStringLiteral("HostName"), QStringLiteral("b.example")));
    EXPECT_TRUE(addThroughSheet(QStringLiteral("web"), QStringLiteral("User"), QStringLiteral("bob")));
    EXPECT_TRUE(addThroughSheet(QStringLiteral("web"), QStringLiteral("Port"), QStringLiteral("2022")));
    save();
    EXPECT_EQ(linesOf("HostName"), QList<QByteArray> { "HostName b.example" });
    EXPECT_EQ(linesOf("User"), QList<QByteArray> { "User bob" });
    EXPECT_EQ(linesOf("Port"), QList<QByteArray> { "Port 2022" });
    EXPECT_EQ(oracleLines(QStringLiteral("web"),
                  { QStringLiteral("hostname "), QStringLiteral("user "), QStringLiteral("port ") }),
        (QStringList {
            QStringLiteral("user bob"), QStringLiteral("hostname b.example"), QStringLiteral("port 2022") }));
}

// Opening a value's editor and confirming what it shows changes nothing: the saved file keeps every
// byte, quotes and all, and there is nothing to undo.
TEST_F(ValueSpellingTest, ConfirmingAnEditorUnchangedLeavesTheFileAsItWas)
{
    openConfig("Host web\n"
               "    HostName \"web.example.org\"\n"
               "    User \"jo\\\"hn\"\n"
               "    Port 2201\n"
               "    IdentityFile \"~/.ssh/my key\"\n"
               "    LocalForward \"8080\" localhost:80\n"
               "    HostKeyAlias \"a b\"\n"
               "    ConnectionAttempts 3\n"
               "    Compression yes\n"
               "    StrictHostKeyChecking true\n");
    save();
    const QByteArray before = read(QStringLiteral("config"));
    {
        auto view = detailPane(QStringLiteral("web"));
        for (QLineEdit* field : { view->hostNameField(), view->userField(), view->portField() }) {
            emit field->editingFinished();
            enter(field, field->text());
        }
        EXPECT_EQ(view->userField()->text(), QStringLiteral("\"jo\\\"hn\""));
    }
    for (const char* key :
        { "IdentityFile", "HostKeyAlias", "ConnectionAttempts", "Compression", "StrictHostKeyChecking" }) {
        SCOPED_TRACE(key);
        auto* dialog = new CustomOptionDialog;
        dialog->configureForEditing(
            document.get(), option(QStringLiteral("web"), QString::fromLatin1(key))->objectID());
        ASSERT_TRUE(dialog->doneButton()->isEnabled()) << dialog->messageLabel()->text().toStdString();
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        delete dialog;
    }
    auto* forwarding = new ForwardingDialog;
    forwarding->configureForEditing(
        document.get(), option(QStringLiteral("web"), QStringLiteral("LocalForward"))->objectID());
    ASSERT_TRUE(forwarding->doneButton()->isEnabled());
    forwarding->accept();
    EXPECT_EQ(forwarding->result(), QDialog::Accepted);
    delete forwarding;
    closeAlerts();

    EXPECT_FALSE(document->undoManager()->canUndo());
    save();
    EXPECT_EQ(read(QStringLiteral("config")), before);
}

// One value shows the same in the detail pane, the tile, an option row and the option's editor: as the
// file spells it.
TEST_F(ValueSpellingTest, AValueShowsTheSameEverywhere)
{
    openConfig("Host web\n\tHostName 'h.example'\n\tUser \"john doe\"\n\tPort 2201\n\tHostKeyAlias \"a b\"\n");
    auto view = detailPane(QStringLiteral("web"));
    EXPECT_EQ(view->hostNameField()->text(), QStringLiteral("'h.example'"));
    EXPECT_EQ(view->userField()->text(), QStringLiteral("\"john doe\""));
    EXPECT_EQ(view->portField()->text(), QStringLiteral("2201"));
    EXPECT_EQ(ConfigEntryThumbnailView::addressLine(*entry(QStringLiteral("web"))),
        view->userField()->text() + u'@' + view->hostNameField()->text() + u':' + view->portField()->text());

    OptionsTreeModel model;
    model.setEntry(document.get(), entry(QStringLiteral("web"))->objectID());
    QString row;
    for (int group = 0; group < model.rowCount(); ++group) {
        const QModelIndex parent = model.index(group, 0);
        for (int i = 0; i < model.rowCount(parent); ++i) {
            const QModelIndex index = model.index(i, 0, parent);
            if (index.data(OptionsTreeModel::KeyRole).toString() == u"HostKeyAlias") {
                row = index.data(OptionsTreeModel::ValueRole).toString();
            }
        }
    }
    EXPECT_EQ(row, QStringLiteral("\"a b\""));
    auto* dialog = new CustomOptionDialog;
    dialog->configureForEditing(
        document.get(), option(QStringLiteral("web"), QStringLiteral("HostKeyAlias"))->objectID());
    auto* field = qobject_cast<QLineEdit*>(dialog->editorView()->editorWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), row);
    delete dialog;
}

} // namespace
