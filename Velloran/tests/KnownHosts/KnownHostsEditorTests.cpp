/*
 * Tests for the known hosts editor. Each test writes a known_hosts file under a temporary home,
 * often hashed by the real ssh-keygen, and opens it in a KnownHostsViewController. It then drives
 * search, selection, deletion, markers, context menus, copying and the full window. Results are
 * checked both in the view and in the saved file, with ssh-keygen -F as the referee for lookups.
 * The fixture owns the path, the document and the controller. openFile must read the document
 * before the controller is given it, and TearDown destroys the controller before the document.
 */
#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "Components/SearchField.h"
#include "KnownHosts/KnownHostsFilterModel.h"
#include "KnownHosts/KnownHostsModel.h"
#include "KnownHosts/KnownHostsSearch.h"
#include "KnownHosts/KnownHostsToolbarHandler.h"
#include "KnownHosts/KnownHostsViewController.h"
#include "KnownHosts/KnownHostsWindowController.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/KnownHostsInstaller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Files/KnownHost.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "VelloranCore/Foundation/Clipboard.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Network/HostConnection.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Two ed25519 public key bodies; keyB lets a line carry a key different from its neighbours.
const QString keyA = QStringLiteral("AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl");
const QString keyB = QStringLiteral("AAAAC3NzaC1lZDI1NTE5AAAAIHh2k1m7Ry8Qy7ZcdTqQXWf4dA9GkG8o3wP0aN9WcQ1b");

// Builds one plain known_hosts line. For example, line("h") gives "h ssh-ed25519 " followed by
// keyA and a newline. The hosts field may hold several comma-separated names.
QString line(const QString& hosts, const QString& key = keyA)
{
    return hosts + QStringLiteral(" ssh-ed25519 ") + key + QLatin1Char('\n');
}

struct ProcessRun {
    int status = -1;
    QString output;
};

// Same as the shared helper, with a fixed 30 s cap; status is -1 unless ssh-keygen exits normally.
ProcessRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}

// ssh-keygen's answer for a name: does the file hold a key for it?
bool sshKeygenFinds(const QString& file, const QString& host)
{
    // An abnormal exit gives -1 and so also counts as not found.
    return run(QStringLiteral("ssh-keygen"), { QStringLiteral("-F"), host, QStringLiteral("-f"), file }).status == 0;
}

class KnownHostsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        // The .ssh directory must exist before any test writes the file there.
        QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
        path = home.filePath(QStringLiteral(".ssh/known_hosts"));
    }

    void TearDown() override
    {
        // Leftover questions are closed before the controller they belong to is destroyed.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget)) {
                widget->close();
            }
        }
        // The controller holds a raw pointer to the document, so it goes first.
        controller.reset();
        document.reset();
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    void open(const QString& text)
    {
        // A failed write aborts only this helper, so openFile is then skipped.
        ASSERT_TRUE(TestSupport::writeFile(path, text.toUtf8()));
        openFile();
    }

    void openFile()
    {
        // Reads the file first, then sets its location and type, and only then hands the document
        // to a controller built with the current connector. Tests that need a connector assign it
        // before calling open.
        document = std::make_unique<KnownHostsFile>();
        document->read(path, DocumentsController::knownHostsType);
        document->setFileURL(path);
        document->setFileType(DocumentsController::knownHostsType);
        controller = std::make_unique<KnownHostsViewController>(connector);
        controller->setDocument(document.get());
        controller->resize(800, 400);
    }

    QTableView* table() const { return controller->tableView(); }

    // Reads through the table's own model, so the names come in the current sorted and filtered
    // order, one per visible row.
    QStringList shownHostNames() const
    {
        QStringList names;
        const QAbstractItemModel* model = table()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names.append(model->index(row, 0).data(KnownHostsModel::HostNamesRole).toString());
        }
        return names;
    }

    // Calls the filter slot directly instead of typing into a search field.
    void search(const QString& text) { controller->filterChanged(text); }

    // Rows are view rows of the sorted and filtered model; clearing first makes the selection
    // exactly these rows.
    void selectRows(const QList<int>& rows)
    {
        table()->clearSelection();
        for (int row : rows) {
            table()->selectionModel()->select(
                table()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    TestSupport::TempHome home;
    QString path;
    std::unique_ptr<KnownHostsFile> document;
    // What the controller connects with; none: connecting is not available.
    KnownHostsViewController::Connector connector;
    std::unique_ptr<KnownHostsViewController> controller;
};

TEST(KnownHostsSearch, RewritesOnlyHostAndDigitPort)
{
    // host:digits becomes [host]:digits. Text with several colons (IPv6), text already in
    // brackets, an empty port and a port with non-digits are all left as they are.
    const QList<std::pair<QString, QString>> cases = {
        { QStringLiteral("h:2222"), QStringLiteral("[h]:2222") },
        { QStringLiteral("host.example.org:22"), QStringLiteral("[host.example.org]:22") },
        { QStringLiteral("fe80::1"), QStringLiteral("fe80::1") },
        { QStringLiteral("::1"), QStringLiteral("::1") },
        { QStringLiteral("[h]:2222"), QStringLiteral("[h]:2222") },
        { QStringLiteral("h:"), QStringLiteral("h:") },
        { QStringLiteral("h:22x"), QStringLiteral("h:22x") },
        { QStringLiteral("host"), QStringLiteral("host") },
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(KnownHostsSearch::rewritten(text), expected) << text.toStdString();
    }
    // Folding lowercases and drops diacritics: "Héllo.ÖRG" becomes "hello.org".
    EXPECT_EQ(KnownHostsSearch::folded(QStringLiteral("Héllo.ÖRG")), QStringLiteral("hello.org"));
}

// A file hashed by ssh-keygen itself, with plain lines added afterwards.
TEST_F(KnownHostsEditorTest, SearchOfAHashedFileFindsWhatSshFinds)
{
    ASSERT_TRUE(TestSupport::writeFile(path,
        (line(QStringLiteral("[h]:2222")) + line(QStringLiteral("h"), keyB) + line(QStringLiteral("host.example.org"))
            + line(QStringLiteral("fe80::1")) + line(QStringLiteral("10.0.0.7")))
            .toUtf8()));
    // ssh-keygen -H hashes every host name in place, so the five lines written above are all
    // hashed.
    const ProcessRun hashed = run(QStringLiteral("ssh-keygen"), { QStringLiteral("-H"), QStringLiteral("-f"), path });
    ASSERT_EQ(hashed.status, 0) << hashed.output.toStdString();
    QString text = QString::fromUtf8(TestSupport::readFile(path));
    // Confirms the hashing happened before the plain lines are appended.
    ASSERT_TRUE(text.startsWith(QStringLiteral("|1|")));
    // The two plain lines are added after hashing, so the file mixes hashed and plain lines: 5 + 2
    // = 7 rows.
    text += line(QStringLiteral("::1,plain.example.net"));
    text += line(QStringLiteral("Ünïcode.example"));
    open(text);
    ASSERT_EQ(shownHostNames().size(), 7);

    // Row order before any search is file order, so all.at(0) is the hashed [h]:2222 line.
    const QStringList all = shownHostNames();
    // "h:2222" is rewritten to "[h]:2222" before it is compared with the hashed names.
    search(QStringLiteral("h:2222"));
    ASSERT_EQ(shownHostNames().size(), 1);
    EXPECT_EQ(shownHostNames().first(), all.at(0)) << "the hashed [h]:2222 line";

    // A hashed name matches only the whole searched name, so "h" finds the h line and not
    // [h]:2222.
    search(QStringLiteral("h"));
    ASSERT_EQ(shownHostNames().size(), 1) << "the hashed h line, no fragment of other lines";
    EXPECT_EQ(shownHostNames().first(), all.at(1));

    search(QStringLiteral("fe80::1"));
    ASSERT_EQ(shownHostNames().size(), 1);
    EXPECT_EQ(shownHostNames().first(), all.at(3));

    // "::1" is not rewritten; it matches the plain line through one of its comma-separated names.
    search(QStringLiteral("::1"));
    EXPECT_EQ(shownHostNames(), QStringList { QStringLiteral("::1,plain.example.net") });

    // Fragments of a hashed name, of its salt or of its hash find nothing.
    for (const QString& fragment : { QStringLiteral("example.org"), QStringLiteral("host.example"), all.at(2).mid(3, 8),
             QStringLiteral("|1|"), QStringLiteral("10.0.0") }) {
        search(fragment);
        EXPECT_TRUE(shownHostNames().isEmpty()) << fragment.toStdString();
    }
    // Matches only because both sides are folded.
    search(QStringLiteral("unicode"));
    EXPECT_EQ(shownHostNames(), QStringList { QStringLiteral("Ünïcode.example") });
    search(QString());
    EXPECT_EQ(shownHostNames().size(), 7);
}

TEST_F(KnownHostsEditorTest, HashedLineWithoutAValidSaltNeverMatches)
{
    // Three lines: a hashed line whose salt is not base64, a commented-out line with an empty
    // salt, and a plain line.
    open(line(QStringLiteral("|1|not-base64|AAAA")) + QStringLiteral("# ") + line(QStringLiteral("|1||"))
        + line(QStringLiteral("plain")));
    for (const QString& text : { QStringLiteral("x"), QStringLiteral("plain"), QStringLiteral("") }) {
        search(text);
        for (const QString& name : shownHostNames()) {
            // An empty search may show any line; any other search may show only the plain one.
            EXPECT_TRUE(text.isEmpty() || name == QLatin1String("plain")) << text.toStdString();
        }
    }
}

TEST_F(KnownHostsEditorTest, DeletingWhileSortedAndFilteredRemovesExactlyTheSelectedLines)
{
    QString text = QStringLiteral("# managed by hand\n");
    const QStringList hosts = { QStringLiteral("m1.example.org"), QStringLiteral("a2.example.org"),
        QStringLiteral("z3.other.net"), QStringLiteral("k4.example.org"), QStringLiteral("b5.example.org"),
        QStringLiteral("y6.other.net"), QStringLiteral("c7.example.org"), QStringLiteral("[q8.example.org]:2200"),
        QStringLiteral("d9.example.org"), QStringLiteral("x10.other.net") };
    for (const QString& host : hosts) {
        text += line(host);
    }
    open(text);
    // Turning the warning off lets deleteSelected remove lines without asking.
    Settings::manager().setDoNotShowKhownHostDeleteWarning(true);
    // Every key has the same type, and the expected list shows the ties falling back to descending
    // host names, with "[" sorting below the lowercase letters.
    table()->sortByColumn(KnownHostsModel::keyTypeColumn, Qt::DescendingOrder);
    search(QStringLiteral("example"));
    const QStringList shown = shownHostNames();
    ASSERT_EQ(shown,
        (QStringList { QStringLiteral("m1.example.org"), QStringLiteral("k4.example.org"),
            QStringLiteral("d9.example.org"), QStringLiteral("c7.example.org"), QStringLiteral("b5.example.org"),
            QStringLiteral("a2.example.org"), QStringLiteral("[q8.example.org]:2200") }));
    // View rows 1, 3 and 6 are k4, c7 and [q8.example.org]:2200, the three lines checked as
    // deleted below.
    selectRows({ 1, 3, 6 });
    ASSERT_TRUE(controller->validate(QStringLiteral("delete:")));
    controller->deleteSelected();
    EXPECT_EQ(shownHostNames(),
        (QStringList { QStringLiteral("m1.example.org"), QStringLiteral("d9.example.org"),
            QStringLiteral("b5.example.org"), QStringLiteral("a2.example.org") }));

    // The leading comment survives, and each remaining host's line is found unchanged in the saved
    // text.
    document->save();
    const QString saved = QString::fromUtf8(TestSupport::readFile(path));
    EXPECT_TRUE(saved.startsWith(QStringLiteral("# managed by hand\n")));
    for (const QString& host : hosts) {
        const bool deleted = host == QLatin1String("k4.example.org") || host == QLatin1String("c7.example.org")
            || host == QLatin1String("[q8.example.org]:2200");
        EXPECT_EQ(saved.contains(line(host)), !deleted) << host.toStdString();
    }
    EXPECT_FALSE(sshKeygenFinds(path, QStringLiteral("[q8.example.org]:2200")));
    EXPECT_TRUE(sshKeygenFinds(path, QStringLiteral("m1.example.org")));

    // One undo step brings the three lines back.
    document->managedObjectContext()->undoStack().undo();
    // Seven because the "example" search is still active.
    EXPECT_EQ(shownHostNames().size(), 7);
}

// In a hashed file the search shows the several lines of one host (one per key); deleting three of
// them while sorted removes exactly those three lines and leaves every other line as it was.
TEST_F(KnownHostsEditorTest, DeletingFromAHashedFileWhileSortedAndFilteredRemovesExactlyTheSelectedLines)
{
    const QString keys = home.filePath(QStringLiteral("keys"));
    QDir().mkpath(keys);
    QStringList hosts;
    QString text;
    // Ten fresh ed25519 keys, made without a passphrase. Splitting each .pub file on spaces gives
    // the key type and body, and its comment is dropped.
    for (int i = 0; i < 10; ++i) {
        const QString file = keys + QStringLiteral("/k%1").arg(i);
        ASSERT_EQ(run(QStringLiteral("ssh-keygen"),
                      { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                          QString(), QStringLiteral("-f"), file })
                      .status,
            0);
        const QStringList pub = QString::fromUtf8(TestSupport::readFile(file + QStringLiteral(".pub"))).split(u' ');
        // Lines 1, 3, 4, 6 and 8 are the shared host's, each with a key of its own.
        hosts.append(QList<int> { 1, 3, 4, 6, 8 }.contains(i) ? QStringLiteral("shared.example.org")
                                                              : QStringLiteral("host%1.example.org").arg(i));
        text += hosts.last() + QLatin1Char(' ') + pub.at(0) + QLatin1Char(' ') + pub.at(1) + QLatin1Char('\n');
    }
    ASSERT_TRUE(TestSupport::writeFile(path, text.toUtf8()));
    // Hashing gives every line its own salt, so the five shared.example.org lines get five
    // different host fields.
    ASSERT_EQ(run(QStringLiteral("ssh-keygen"), { QStringLiteral("-H"), QStringLiteral("-f"), path }).status, 0);
    const QStringList before = QString::fromUtf8(TestSupport::readFile(path)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(before.size(), 10);
    openFile();
    Settings::manager().setDoNotShowKhownHostDeleteWarning(true);
    // The shown host fields are the hashed strings; the check below confirms they come in
    // descending order.
    table()->sortByColumn(KnownHostsModel::hostNamesColumn, Qt::DescendingOrder);
    search(QStringLiteral("shared.example.org"));
    const QStringList shown = shownHostNames();
    ASSERT_EQ(shown.size(), 5);
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(shown, sorted);
    selectRows({ 0, 2, 4 });
    // The hashed host fields of the three selected rows identify the file lines that should
    // disappear.
    const QStringList chosen = { shown.at(0), shown.at(2), shown.at(4) };
    ASSERT_TRUE(controller->validate(QStringLiteral("delete:")));
    controller->deleteSelected();
    EXPECT_EQ(shownHostNames(), (QStringList { shown.at(1), shown.at(3) }));

    document->save();
    QStringList expected;
    for (const QString& original : before) {
        // section(u' ', 0, 0) is a line's first field, its hashed host, compared with the chosen
        // fields.
        if (!chosen.contains(original.section(u' ', 0, 0))) {
            expected.append(original);
        }
    }
    // 10 lines minus 3 deleted.
    ASSERT_EQ(expected.size(), 7);
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(path)).split(u'\n', Qt::SkipEmptyParts), expected);
    const ProcessRun found = run(QStringLiteral("ssh-keygen"),
        { QStringLiteral("-F"), QStringLiteral("shared.example.org"), QStringLiteral("-f"), path });
    // ssh-keygen -F prints each matching line, so the count is the five shared lines minus the
    // three deleted.
    EXPECT_EQ(found.output.count(QStringLiteral("ssh-ed25519")), 2) << found.output.toStdString();
    // Every host is still found: shared.example.org keeps two lines and the rest are untouched.
    for (const QString& host : hosts) {
        EXPECT_TRUE(sshKeygenFinds(path, host)) << host.toStdString();
    }

    document->managedObjectContext()->undoStack().undo();
    // Undo brings back the three lines, which all match the still-active search: 2 + 3 = 5.
    EXPECT_EQ(shownHostNames().size(), 5);
}

TEST_F(KnownHostsEditorTest, LookupsOfTheSavedHashedFileAgreeWithSshKeygen)
{
    const QStringList names = { QStringLiteral("alpha.example.org"), QStringLiteral("[beta.example.org]:2022"),
        QStringLiteral("10.1.2.3"), QStringLiteral("fe80::7"), QStringLiteral("gamma") };
    QString text;
    for (const QString& name : names) {
        text += line(name);
    }
    ASSERT_TRUE(TestSupport::writeFile(path, text.toUtf8()));
    ASSERT_EQ(run(QStringLiteral("ssh-keygen"), { QStringLiteral("-H"), QStringLiteral("-f"), path }).status, 0);
    openFile();
    Settings::manager().setDoNotShowKhownHostDeleteWarning(true);
    // The search is rewritten to "[beta.example.org]:2022", the only row deleted.
    search(QStringLiteral("beta.example.org:2022"));
    ASSERT_EQ(shownHostNames().size(), 1);
    selectRows({ 0 });
    controller->deleteSelected();
    search(QStringLiteral("gamma"));
    selectRows({ 0 });
    // Turns the gamma line into a comment, so neither lookup should find gamma after saving.
    controller->changeComment();
    document->save();

    KnownHostsFile reread;
    reread.read(path, DocumentsController::knownHostsType);
    // Adds a portless beta name and a name never present; for each, the editor's own lookup must
    // agree with ssh-keygen.
    for (const QString& name : names + QStringList { QStringLiteral("beta.example.org"), QStringLiteral("nothing") }) {
        EXPECT_EQ(!reread.knownHosts(name).isEmpty(), sshKeygenFinds(path, name)) << name.toStdString();
    }
    EXPECT_FALSE(sshKeygenFinds(path, QStringLiteral("[beta.example.org]:2022")));
    EXPECT_FALSE(sshKeygenFinds(path, QStringLiteral("gamma")));
    EXPECT_TRUE(sshKeygenFinds(path, QStringLiteral("fe80::7")));
}

TEST_F(KnownHostsEditorTest, MarkersTouchOnlyPlainLinesAndKeepAtMostOneMarker)
{
    // Row 0 is hashed and row 1 is a plain line with the revoked marker.
    open(line(QStringLiteral("|1|Ybkk5WpEyeo+2Jws9rlqGcmcU1I=|RQZrVhM8oTGJ8XodtmdbJYeNNWM="))
        + QStringLiteral("@revoked ") + line(QStringLiteral("plain")));
    // No selection: every line command is disabled.
    for (const char* selector : { "changeCertAuthorityMarker:", "changeRevokedMarker:", "changeComment:", "delete:" }) {
        EXPECT_FALSE(controller->validate(QLatin1String(selector))) << selector;
    }
    selectRows({ 0, 1 });
    // With the hashed line selected, the marker commands validate as disabled, while comment and
    // delete stay enabled.
    EXPECT_FALSE(controller->validate(QStringLiteral("changeCertAuthorityMarker:")));
    EXPECT_FALSE(controller->validate(QStringLiteral("changeRevokedMarker:")));
    EXPECT_TRUE(controller->validate(QStringLiteral("changeComment:")));
    EXPECT_TRUE(controller->validate(QStringLiteral("delete:")));

    KnownHost* hashed = controller->model()->knownHost(0);
    KnownHost* plain = controller->model()->knownHost(1);
    // Called directly, the marker command still changes only the plain line. Setting
    // cert-authority clears revoked, so a line keeps at most one marker.
    controller->changeCertAuthorityMarker();
    EXPECT_TRUE(plain->certAuthority());
    EXPECT_FALSE(plain->revoked());
    EXPECT_FALSE(hashed->certAuthority());
    // A second call clears the marker; the earlier revoked marker is not restored.
    controller->changeCertAuthorityMarker();
    EXPECT_FALSE(plain->certAuthority());
    EXPECT_FALSE(plain->revoked());
    controller->changeRevokedMarker();
    EXPECT_TRUE(plain->revoked());
    EXPECT_FALSE(hashed->revoked());
    controller->changeComment();
    // Commenting applies to hashed lines as well.
    EXPECT_TRUE(plain->comment());
    EXPECT_TRUE(hashed->comment());
    // The plain line now carries a marker, shown as an icon in the marker column.
    EXPECT_FALSE(controller->model()->index(1, KnownHostsModel::markerColumn).data(Qt::DecorationRole).isNull());
}

TEST_F(KnownHostsEditorTest, DeleteConfirmationNamesTheLinesAndRemembersTheChoice)
{
    open(line(QStringLiteral("one,1.2.3.4")) + line(QStringLiteral("two")) + line(QStringLiteral("three"))
        + line(QStringLiteral("four")));
    auto alert = [] {
        // Scans every top-level widget and keeps the last visible box with the delete question's
        // name.
        QMessageBox* found = nullptr;
        TestSupport::waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() && box->objectName() == QLatin1String("knownHostsDeleteAlert")) {
                    found = box;
                }
            }
            return found != nullptr;
        });
        return found;
    };
    controller->show();
    selectRows({ 0 });
    controller->deleteSelected();
    QMessageBox* box = alert();
    ASSERT_TRUE(box);
    // With one line, the question quotes its whole host field, commas included.
    EXPECT_EQ(box->text(), QStringLiteral("Do you want to remove \"one,1.2.3.4\" from known hosts?"));
    box->checkBox()->setChecked(true);
    // Cancelling does not store the ticked "do not show" choice, and nothing is removed.
    box->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    QApplication::processEvents();
    EXPECT_EQ(shownHostNames().size(), 4);
    EXPECT_FALSE(Settings::manager().doNotShowKhownHostDeleteWarning());

    selectRows({ 1, 2, 3 });
    controller->deleteSelected();
    box = alert();
    ASSERT_TRUE(box);
    // With several lines, the question gives a count instead of names.
    EXPECT_EQ(box->text(), QStringLiteral("Do you want to remove 3 entries from known hosts?"));
    box->checkBox()->setChecked(true);
    // Removing with the box ticked both deletes the lines and stores the choice.
    box->findChild<QPushButton*>(QStringLiteral("remove"))->click();
    QApplication::processEvents();
    EXPECT_EQ(shownHostNames(), QStringList { QStringLiteral("one,1.2.3.4") });
    EXPECT_TRUE(Settings::manager().doNotShowKhownHostDeleteWarning());

    selectRows({ 0 });
    controller->deleteSelected();
    EXPECT_TRUE(shownHostNames().isEmpty()) << "no question once it was turned off";
}

// Rows chosen with the mouse stay chosen: a Ctrl+click adds a row, a right click into the selection
// keeps it, and the question counts every chosen line.
TEST_F(KnownHostsEditorTest, RowsChosenWithTheMouseAreTheOnesTheQuestionCounts)
{
    open(line(QStringLiteral("one")) + line(QStringLiteral("two")) + line(QStringLiteral("three")));
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    QWidget* viewport = table()->viewport();
    // The centre of a row's cell in column 1, in viewport coordinates.
    const auto centre = [&](int row) { return table()->visualRect(table()->model()->index(row, 1)).center(); };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(0));
    // The Ctrl+click adds row 2 to row 0 instead of replacing the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre(2));
    ASSERT_EQ(controller->selectedHosts().size(), 2);
    // A right click on a row that is already selected; the menu it opens is closed right after.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, centre(2), viewport->mapToGlobal(centre(2)));
    QApplication::sendEvent(viewport, &rightClick);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
            menu->close();
        }
    }
    ASSERT_EQ(controller->selectedHosts().size(), 2);

    controller->deleteSelected();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible()) {
                box = found;
            }
        }
        return box != nullptr;
    }));
    EXPECT_EQ(box->text(), QStringLiteral("Do you want to remove 2 entries from known hosts?"));
    box->findChild<QPushButton*>(QStringLiteral("remove"))->click();
    QApplication::processEvents();
    // Rows 0 and 2 are removed, leaving "two".
    EXPECT_EQ(shownHostNames(), QStringList { QStringLiteral("two") });
}

TEST_F(KnownHostsEditorTest, ContextMenuOffersEachHostOfAPlainLine)
{
    std::optional<std::pair<HostConnection, bool>> connected;
    // Records the last connection requested and whether the option key was held.
    connector = [&](const HostConnection& connection, bool optionKey) { connected.emplace(connection, optionKey); };
    open(line(QStringLiteral("web.example.org,[db&co]:2200")) + QStringLiteral("@revoked ") + line(QStringLiteral("r"))
        + line(QStringLiteral("*.corp,!bad.corp")));
    // The first line has two hosts, so its menu holds two groups of five actions split by a
    // separator. Indices 0 to 4 are for web.example.org, 5 is the separator, and 6 to 10 are for
    // db&co.
    std::unique_ptr<QMenu> menu(KnownHostsTableView::contextMenu(*controller->model()->knownHost(0)));
    QStringList names;
    for (QAction* item : menu->actions()) {
        names.append(item->isSeparator() ? QStringLiteral("-") : item->objectName());
    }
    const QStringList group = { QStringLiteral("hostHeading"), QStringLiteral("openConnection"),
        QStringLiteral("openConnectionInNewWindow"), QStringLiteral("findHostConfiguration"),
        QStringLiteral("createHostConfiguration") };
    EXPECT_EQ(names, group + QStringList { QStringLiteral("-") } + group);
    // The ampersand is doubled in the heading, since a single & would make a mnemonic in Qt.
    EXPECT_EQ(menu->actions().at(6)->text(), QStringLiteral("db&&co"));
    // Index 7 is openConnection; its request carries the bracketed host and port 2200.
    const auto request = menu->actions().at(7)->data().value<AppDelegate::HostRequest>();
    EXPECT_EQ(request.host, QStringLiteral("db&co"));
    EXPECT_EQ(request.port, 2200);
    // Index 9 is findHostConfiguration, whose data is the bare host.
    EXPECT_EQ(menu->actions().at(9)->data().toString(), QStringLiteral("db&co"));

    std::unique_ptr<QMenu> revoked(KnownHostsTableView::contextMenu(*controller->model()->knownHost(1)));
    // A revoked line offers no actions.
    EXPECT_TRUE(revoked->isEmpty());

    std::unique_ptr<QMenu> patterns(KnownHostsTableView::contextMenu(*controller->model()->knownHost(2)));
    // Pattern hosts such as "*.corp" and "!bad.corp" offer only a heading and a configuration
    // search, never a connection.
    for (QAction* item : patterns->actions()) {
        EXPECT_TRUE(item->isSeparator() || item->objectName() == QLatin1String("hostHeading")
            || item->objectName() == QLatin1String("findHostConfiguration"))
            << item->objectName().toStdString();
    }

    // Index 8, open in a new window, passes true as the second connector argument; index 1 passes
    // false.
    controller->performMenuItem(menu->actions().at(8));
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->first.sshHost(), QStringLiteral("db&co"));
    EXPECT_EQ(connected->first.sshPort(), 2200);
    EXPECT_TRUE(connected->second);
    controller->performMenuItem(menu->actions().at(1));
    EXPECT_EQ(connected->first.sshHost(), QStringLiteral("web.example.org"));
    EXPECT_FALSE(connected->second);
}

TEST_F(KnownHostsEditorTest, CopyPutsTheHostFieldsOfTheSelectionOnLines)
{
    open(line(QStringLiteral("a,b")) + line(QStringLiteral("c")));
    std::optional<QString> copied;
    class Recorder : public Clipboard {
    public:
        explicit Recorder(std::optional<QString>& target)
            : m_target(target)
        {
        }
        void setContents(const QList<Format>& formats) override
        {
            // Keeps only the first format, read as UTF-8.
            m_target = QString::fromUtf8(formats.first().second);
        }

    private:
        std::optional<QString>& m_target;
    };
    Clipboard::setCurrent(std::make_shared<Recorder>(copied));
    selectRows({ 0, 1 });
    controller->copySelected();
    // One host field per selected line, joined by newlines with no trailing newline. "a,b" stays
    // one field.
    EXPECT_EQ(copied, QStringLiteral("a,b\nc"));
    // Removes the recorder so later tests do not copy into a dead reference.
    Clipboard::setCurrent(nullptr);
}

TEST_F(KnownHostsEditorTest, WindowKeepsItsTitleAndOpensWithASearch)
{
    ASSERT_TRUE(TestSupport::writeFile(path, (line(QStringLiteral("one")) + line(QStringLiteral("two"))).toUtf8()));
    // Builds the real window path: services, the known hosts installer and a documents controller.
    ApplicationServices services;
    KnownHostsInstaller::install(services);
    DocumentsController documents(services.windowControllers);
    const auto result = documents.openDocument(path, true);
    ASSERT_TRUE(result.document);
    const QList<WindowController*> controllers = documents.windowControllers(result.document);
    ASSERT_EQ(controllers.size(), 1);
    auto* windowController = qobject_cast<KnownHostsWindowController*>(controllers.first());
    ASSERT_TRUE(windowController);
    QWidget* window = windowController->window();
    // "[*]" carries the mark of unsaved changes.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Known Hosts[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->minimumSize(), QSize(600, 300));
    EXPECT_TRUE(window->findChild<QToolBar*>(QStringLiteral("toolbar.kh")));

    // Filling the search field filters the table down to the "two" line.
    KnownHostsWindowController::activateSearchField(windowController, QStringLiteral("two"));
    QTableView* view = windowController->viewController()->tableView();
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(windowController->toolbarHandler()->searchField()->text(), QStringLiteral("two"));

    // The toolbar's buttons follow the selection.
    ActionRouter* router = windowController->router();
    // Validation runs once with nothing selected; after selectRow the actions are enabled without
    // another explicit call.
    router->validateActions();
    EXPECT_FALSE(router->action(QStringLiteral("delete:"), QStringLiteral("khDelete"))->isEnabled());
    view->selectRow(0);
    EXPECT_TRUE(router->action(QStringLiteral("delete:"), QStringLiteral("khDelete"))->isEnabled());
    EXPECT_TRUE(router->action(QStringLiteral("changeRevokedMarker:"), QStringLiteral("khRevoked"))->isEnabled());

    // An edit marks the title (once the change it is part of has ended), saving clears the mark, and
    // the next edit marks it again.
    windowController->viewController()->changeComment();
    // Polled because the mark appears only once the change has ended.
    EXPECT_TRUE(TestSupport::waitUntil([window] { return window->isWindowModified(); }));
    result.document->save();
    EXPECT_FALSE(window->isWindowModified());
    windowController->viewController()->changeComment();
    EXPECT_TRUE(TestSupport::waitUntil([window] { return window->isWindowModified(); }));
    // Closes the window and document without asking to save.
    documents.closeAllNow();
}

} // namespace
