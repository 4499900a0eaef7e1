/*
 * Checks that each confirmation or alert message box shows only once, already complete, and stays
 * up until it is answered. ShowingRecorder watches every object in the application through an
 * event filter and keeps one Record per QMessageBox. Each Questions test opens the main window in
 * SetUp, raises one question, spins the event loop, checks the record with expectShownOnceWhole,
 * and answers by clicking a button found by its object name. TearDown closes any box still visible
 * so that it cannot carry over into the next test.
 */
#include "App/Alert.h"
#include "Sidebar/AddIncludePatternDialog.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "SidebarTestSupport.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <map>

namespace {

// What each message box went through, from the moment it was made until it was answered: its showings
// and hidings (as widget events and as its window's visibility), and what it held when it first showed.
class ShowingRecorder : public QObject {
public:
    // One Record per box, created on the first Show or Hide event that box receives.
    struct Record {
        int shows = 0;
        int hides = 0;
        int windowShows = 0;
        int windowHides = 0;
        // The check box and the size are captured only at the first Show, so later changes show up
        // as a mismatch.
        bool checkBoxAtShow = false;
        QSize sizeAtShow;
        // Set once the box's finished signal fires; after that, hides are expected and no longer
        // counted.
        bool answered = false;
    };

    // Filtering on qApp sees events for every widget, including top-level boxes with no parent;
    // the destructor removes the filter before the recorder dies.
    ShowingRecorder() { qApp->installEventFilter(this); }
    ~ShowingRecorder() override { qApp->removeEventFilter(this); }

    // at() throws std::out_of_range for a box that never got a Show or Hide event.
    const Record& of(const QMessageBox* box) const { return m_records.at(box); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        // Returning false lets every event reach the box unchanged; the recorder only observes.
        if (!box || (event->type() != QEvent::Show && event->type() != QEvent::Hide)) {
            return false;
        }
        // Checking for an existing Record first means the finished connection is made once per
        // box, not once per event.
        const bool known = m_records.count(box) > 0;
        Record& record = m_records[box];
        if (!known) {
            connect(box, &QDialog::finished, this, [this, box] { m_records[box].answered = true; });
        }
        if (event->type() == QEvent::Show) {
            // The post-increment compares the old count, so only the first Show takes the
            // snapshot, connects the window signal and seeds windowShows.
            if (record.shows++ == 0) {
                record.checkBoxAtShow = box->checkBox() != nullptr;
                record.sizeAtShow = box->size();
                connect(box->windowHandle(), &QWindow::visibleChanged, this, [this, box](bool visible) {
                    ++(visible ? m_records[box].windowShows : m_records[box].windowHides);
                });
                // The window became visible before this event reached the box.
                record.windowShows = box->windowHandle()->isVisible() ? 1 : 0;
            }
        } else if (!record.answered) {
            ++record.hides;
        }
        return false;
    }

private:
    std::map<const QMessageBox*, Record> m_records;
};

// Reports a non-fatal failure if no button has that object name, so the test keeps running.
void click(QMessageBox* box, const QString& button)
{
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->objectName() == button) {
            candidate->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << button.toStdString();
}

class Questions : public SidebarFixture {
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        window.resize(900, 700);
        window.show();
        // The window must be exposed before any question is raised, so boxes parented to it show
        // over a mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::hangCapMs));
    }

    void TearDown() override
    {
        // Visible boxes left open by a failed assertion are closed; processEvents lets their hide
        // and finish events run before the fixture tears down.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                box->close();
            }
        }
        QCoreApplication::processEvents();
        SidebarFixture::TearDown();
    }

    // The box was shown once, whole, and stayed shown until it was answered (hidden only then).
    static void expectShownOnceWhole(const ShowingRecorder& recorder, const QMessageBox* box, bool checkBox)
    {
        const ShowingRecorder::Record& record = recorder.of(box);
        EXPECT_EQ(record.shows, 1) << "shown again";
        EXPECT_EQ(record.hides, 0) << "hidden before it was answered";
        EXPECT_EQ(record.windowShows, 1) << "its window mapped again";
        EXPECT_EQ(record.windowHides, 0) << "its window unmapped before it was answered";
        EXPECT_EQ(record.checkBoxAtShow, checkBox) << "the check box came after the box showed";
        // Compares the size taken at the first Show with the size now, after spinning.
        EXPECT_EQ(record.sizeAtShow, box->size()) << "it changed size while shown";
    }

    QMainWindow window;
    ShowingRecorder recorder;
};

TEST_F(Questions, TheDeleteQuestionShowsOnceWithItsCheckBox)
{
    auto document = open("Host a\n    HostName a.example\nHost b\n");
    // Runs twice: "cancel" leaves host a in place so the second round can find it, and "delete"
    // removes it, which the final check confirms.
    for (const char* answer : { "cancel", "delete" }) {
        SCOPED_TRACE(answer);
        SelectedEntryActionsResponder::deleteWithConfirmation(
            document.get(), find(*document, QStringLiteral("a"))->objectID(), &window);
        // Asked once the delete was tried in its turn and found to be made.
        ASSERT_TRUE(TestSupport::waitUntil([] { return openAlert(QStringLiteral("deleteEntry")) != nullptr; }));
        // QPointer, because answering may delete the box; the wait below treats a null pointer as
        // closed.
        QPointer<QMessageBox> box = openAlert(QStringLiteral("deleteEntry"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->checkBox(), nullptr);
        EXPECT_EQ(box->checkBox()->objectName(), QStringLiteral("suppressionButton"));
        // Spinning lets any pending re-show or resize happen before the record is checked.
        spin();
        expectShownOnceWhole(recorder, box, true);
        click(box, QString::fromLatin1(answer));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !box || !box->isVisible(); }));
        spin();
        // Finishes the queued delete before the next round or the final check.
        settleEdits();
    }
    EXPECT_EQ(find(*document, QStringLiteral("a")), nullptr);
}

TEST_F(Questions, TheSaveBeforeConnectQuestionShowsOnceWithItsCheckBox)
{
    auto document = open("Host a\n    HostName a.example\n");
    SelectedEntryActionsResponder responder(document.get(), [](const ConfigEntry&, bool) {}, {});
    responder.setSelectedEntry(document.get(), find(*document, QStringLiteral("a"))->objectID());
    edit(EntryEdit::addOption(
        *find(*document, QStringLiteral("a")), QStringLiteral("Compression"), QStringLiteral("yes")));
    responder.perform(QStringLiteral("connectToServer:"), {});
    // No wait here: the test expects the alert to be open as soon as perform returns.
    QMessageBox* box = openAlert(QStringLiteral("saveBeforeConnect"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->checkBox(), nullptr);
    spin();
    expectShownOnceWhole(recorder, box, true);
    click(box, QStringLiteral("cancel"));
}

TEST_F(Questions, TheUnresolvedIncludeQuestionShowsOnceWithItsCheckBox)
{
    auto document = open("Host a\n");
    QPointer<AddIncludePatternDialog> dialog = new AddIncludePatternDialog(document.get(), &window);
    dialog->open();
    dialog->patternField()->setText(QStringLiteral("no-such-file"));
    // The pattern must be evaluated before confirming, or the click would have no verdict to act
    // on.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog->evaluation().has_value(); }));
    dialog->confirmButton()->click();
    QMessageBox* box = nullptr;
    // The assignment inside the condition keeps the box that was found.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (box = openAlert(QStringLiteral("unresolvedPattern"))); }));
    ASSERT_NE(box->checkBox(), nullptr);
    spin();
    expectShownOnceWhole(recorder, box, true);
    click(box, QStringLiteral("cancel"));
    spin();
    // Deleting through the QPointer does nothing if the dialog is already gone.
    delete dialog;
}

TEST_F(Questions, AnAlertWithDetailsShowsOnceWhole)
{
    QMessageBox* box = Alert::inform(&window, QStringLiteral("detailed"), QStringLiteral("It failed."),
        QStringLiteral("Because."), QStringLiteral("The details\nof it."));
    spin();
    expectShownOnceWhole(recorder, box, false);
    EXPECT_EQ(box->detailedText(), QStringLiteral("The details\nof it."));
    click(box, QStringLiteral("ok"));
}

// Each refusal told while the shared alert is open changes it where it shows: never hidden, the
// same centre.
TEST_F(Questions, ARefusalToldAgainChangesTheAlertWhereItShows)
{
    QMessageBox* box = Alert::informRefused(
        &window, QStringLiteral("refusedAlert"), QStringLiteral("Refused."), QStringLiteral("Short."));
    spin();
    // Measured after spinning, once the box is laid out and shown.
    const QPoint centre = box->frameGeometry().center();
    const QSize first = box->size();
    // Three more refusals, each with longer text (repeated 1, 2, then 3 times); each call must
    // return the same open box.
    for (int more = 1; more <= 3; ++more) {
        EXPECT_EQ(Alert::informRefused(&window, QStringLiteral("refusedAlert"), QStringLiteral("Refused again."),
                      QStringLiteral("A much longer explanation of why the request was refused, which the box must "
                                     "make room for as it shows, without going away and coming back.")
                          .repeated(more)),
            box);
        spin();
        EXPECT_EQ(box->frameGeometry().center(), centre) << more;
    }
    // Compared with the size from the first showing, not the previous round.
    EXPECT_NE(box->size(), first) << "the box made room for the longer text";
    const ShowingRecorder::Record& record = recorder.of(box);
    EXPECT_EQ(record.shows, 1);
    EXPECT_EQ(record.hides, 0);
    EXPECT_EQ(record.windowShows, 1);
    EXPECT_EQ(record.windowHides, 0);
    EXPECT_TRUE(
        box->informativeText().endsWith(QStringLiteral("3 requests were refused while this message was open.")));
    click(box, QStringLiteral("ok"));
}

} // namespace
