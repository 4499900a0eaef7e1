/*
 * Runs the Include dialog. Each keystroke bumps m_generation and restarts a single-shot timer. On
 * timeout the field's patterns are evaluated on a QtConcurrent worker, and the result is shown
 * only if no newer keystroke or evaluation has bumped the counter since. OK goes through
 * addIncludePattern, which adds at once when the warning is suppressed, reuses the shown
 * evaluation, or evaluates first with the fields disabled; confirm then adds the pattern or asks
 * through an alert. addConfirmed and added loop through UserEdit: submit the edit, let ssh judge a
 * returned line and resubmit with it, then save, and remove the option again if saving fails.
 */
#include "Sidebar/AddIncludePatternDialog.h"

#include "App/Alert.h"
#include "App/UserEdit.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// An open panel that picks a file or a folder. The accept button takes the selected folder rather than
// entering it (a double click still enters it), and keeps its own title meanwhile. The native
// choosers pick either files or folders, never both, so the panel is always Qt's own.
class FileOrFolderDialog : public QFileDialog {
public:
    FileOrFolderDialog(QWidget* parent, const QString& caption, const QString& directory)
        : QFileDialog(parent, caption, directory)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        // ExistingFile lets QFileDialog::accept take only a single existing file; folders are
        // taken by the accept override below instead.
        setFileMode(QFileDialog::ExistingFile);
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        // Exactly one selected folder is emitted here and the dialog closes through
        // QDialog::accept, bypassing QFileDialog::accept; a file takes the normal path, which
        // emits fileSelected on its own.
        if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
            emit fileSelected(files.first());
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        // Connections are made once, on the first show; later shows would otherwise connect
        // keepAcceptTitle again and run it once per extra connection.
        if (m_watching) {
            return;
        }
        m_watching = true;
        // Read after the panel is shown, so it holds the label set before open(), such as "Get
        // Path" from selectPath.
        m_acceptTitle = labelText(QFileDialog::Accept);
        // Qt retitles the button "Open" whenever a folder is selected; the title is put back after it.
        connect(this, &QFileDialog::currentChanged, this, &FileOrFolderDialog::keepAcceptTitle, Qt::QueuedConnection);
        // Typing in any of the panel's line edits, such as the file name field, can also retitle
        // the button, so each one triggers the same queued restore.
        for (auto* field : findChildren<QLineEdit*>()) {
            connect(field, &QLineEdit::textChanged, this, &FileOrFolderDialog::keepAcceptTitle, Qt::QueuedConnection);
        }
    }

private:
    bool m_watching = false;
    QString m_acceptTitle;

    void keepAcceptTitle()
    {
        // If the button box or its Open button isn't found, the title is left as it is.
        auto* box = findChild<QDialogButtonBox*>();
        QPushButton* button = box ? box->button(QDialogButtonBox::Open) : nullptr;
        if (button) {
            button->setText(m_acceptTitle);
        }
    }
};

} // namespace

// Expands each pattern and pools the URLs; the first pattern with too many matches ends the whole
// evaluation as tooMany. URLs ending in '/' count as directories. No URL gives unresolved, a
// single directory URL gives directory, and anything else gives files, counting only non-directory
// URLs. So 3 files and 1 folder give files = 3, while two folders alone give files with 0, which
// confirm treats like unresolved.
AddIncludePatternDialog::Evaluation AddIncludePatternDialog::evaluate(const QStringList& patterns)
{
    Evaluation result;
    // An empty list, which patternsOf gives when the text yields no words, is unresolved rather
    // than empty, so OK stays on.
    if (patterns.isEmpty()) {
        result.kind = Evaluation::Kind::unresolved;
        return result;
    }
    QStringList urls;
    for (const QString& pattern : patterns) {
        // Patterns are resolved with Utils::sshDir() as their base.
        const GlobParser parser(pattern, Utils::sshDir(), false);
        if (parser.tooManyMatches()) {
            result.kind = Evaluation::Kind::tooMany;
            return result;
        }
        urls += parser.urls();
    }
    int directories = 0;
    for (const QString& url : std::as_const(urls)) {
        directories += url.endsWith(u'/') ? 1 : 0;
    }
    if (urls.isEmpty()) {
        result.kind = Evaluation::Kind::unresolved;
    } else if (urls.size() == 1 && directories == 1) {
        result.kind = Evaluation::Kind::directory;
    } else {
        result.kind = Evaluation::Kind::files;
        result.files = int(urls.size()) - directories;
    }
    return result;
}

// Text equal to the chosen path stays one pattern even if it contains blanks. Once the user edits
// it, it is split into words like any Include value, and text that yields no words gives an empty
// list.
QStringList AddIncludePatternDialog::patternsOf(const QString& text) const
{
    if (m_chosenPath && text == *m_chosenPath) {
        return { text };
    }
    return ConfigValue(Keyword::Include, text).words().value_or(QStringList());
}

AddIncludePatternDialog::AddIncludePatternDialog(ConfigFile* document, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("AddIncludePattern"));
    // The dialog is freed when it closes, so callbacks that arrive later find their QPointer null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Include Configuration"));
    resize(520, 170);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Path or pattern of the files to include:"), this);
    label->setObjectName(QStringLiteral("patternLabel"));
    layout->addWidget(label);
    auto* row = new QHBoxLayout();
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("patternTextField"));
    m_pattern->setPlaceholderText(QStringLiteral("~/.ssh/config.d/*"));
    label->setBuddy(m_pattern);
    row->addWidget(m_pattern, 1);
    m_selectPath = new QPushButton(tr("Select Path…"), this);
    m_selectPath->setObjectName(QStringLiteral("selectPathButton"));
    // Without auto-default, Return in the field goes to the default OK button rather than to
    // Select Path.
    m_selectPath->setAutoDefault(false);
    row->addWidget(m_selectPath);
    layout->addLayout(row);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("infoLabel"));
    m_info->setTextFormat(Qt::PlainText);
    layout->addWidget(m_info);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    m_confirm = buttons->addButton(QDialogButtonBox::Ok);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    // OK is wired to clicked, not to the box's accepted signal, so pressing it doesn't close the
    // dialog; only added calls accept, after a successful save.
    connect(m_confirm, &QPushButton::clicked, this, &AddIncludePatternDialog::addIncludePattern);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_selectPath, &QPushButton::clicked, this, &AddIncludePatternDialog::selectPath);
    setTabOrder(m_pattern, m_selectPath);
    setTabOrder(m_selectPath, m_confirm);
    setTabOrder(m_confirm, cancel);

    // Each keystroke restarts this timer, so evaluation begins evaluateDelayMs (150 ms) after the
    // last one.
    m_timer.setSingleShot(true);
    m_timer.setInterval(evaluateDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &AddIncludePatternDialog::startEvaluation);
    connect(m_pattern, &QLineEdit::textChanged, this, &AddIncludePatternDialog::scheduleEvaluation);
    // Starts in the empty state: no info text and OK disabled.
    showEvaluation({});
}

void AddIncludePatternDialog::scheduleEvaluation()
{
    // Bumping the generation outdates any evaluation still running, and clearing m_evaluation
    // stops addIncludePattern from reusing a result for older text.
    ++m_generation;
    m_evaluation.reset();
    // An empty field shows the empty state at once instead of waiting for the timer.
    if (m_pattern->text().isEmpty()) {
        m_timer.stop();
        showEvaluation({});
        return;
    }
    m_timer.start();
}

void AddIncludePatternDialog::startEvaluation()
{
    // Takes a fresh generation of its own. If generation 7 is started here and the user then types
    // (8), the result of 7 is dropped when it arrives.
    const quint64 generation = ++m_generation;
    evaluateLater(m_pattern->text(), [generation](AddIncludePatternDialog& self, const Evaluation& evaluation) {
        if (generation == self.m_generation) {
            self.showEvaluation(evaluation);
        }
    });
}

void AddIncludePatternDialog::evaluateLater(
    const QString& pattern, std::function<void(AddIncludePatternDialog&, const Evaluation&)> done)
{
    // The QPointer notices if the dialog is deleted before the worker ends.
    QPointer<AddIncludePatternDialog> self(this);
    auto* watcher = new QFutureWatcher<Evaluation>(this);
    // The connection's context is the dialog, so finished is handled on the GUI thread; the
    // watcher is a child of the dialog and is deleted after delivering its result.
    connect(watcher, &QFutureWatcher<Evaluation>::finished, this, [self, watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (self) {
            done(*self, watcher->result());
        }
    });
    // patternsOf runs here on the GUI thread and its list is captured by value, so the worker only
    // calls the static evaluate and never touches the dialog.
    watcher->setFuture(QtConcurrent::run([patterns = patternsOf(pattern)] { return evaluate(patterns); }));
}

void AddIncludePatternDialog::showEvaluation(const Evaluation& evaluation)
{
    // Stored before the switch, so every kind, empty included, counts as an evaluation of the
    // current text.
    m_evaluation = evaluation;
    QPalette palette = m_info->palette();
    switch (evaluation.kind) {
    case Evaluation::Kind::empty:
        // Returns before setPalette: with no text, whatever colour was left from before doesn't
        // show.
        m_confirm->setEnabled(false);
        m_info->clear();
        return;
    case Evaluation::Kind::unresolved:
        // OK stays on for unresolved, since confirm asks before adding such a pattern; only a lone
        // directory and empty text turn it off.
        m_confirm->setEnabled(true);
        m_info->setText(tr("Path can't be resolved"));
        palette.setColor(QPalette::WindowText, QColor(0xd9, 0x73, 0x06));
        break;
    case Evaluation::Kind::directory:
        m_confirm->setEnabled(false);
        m_info->setText(tr("Path to directory"));
        palette.setColor(QPalette::WindowText, QColor(0xd0, 0x21, 0x1b));
        break;
    case Evaluation::Kind::files:
        m_confirm->setEnabled(true);
        m_info->setText(tr("%n file(s) matched", nullptr, evaluation.files));
        // Restores the widget's normal text colour, undoing a warning colour from an earlier
        // result.
        palette.setColor(QPalette::WindowText, QWidget::palette().color(QPalette::WindowText));
        break;
    case Evaluation::Kind::tooMany:
        m_confirm->setEnabled(true);
        // %L1 formats GlobParser::maxMatches with the locale's digit grouping.
        m_info->setText(tr("More than %L1 paths match: none of their files will be read").arg(GlobParser::maxMatches));
        palette.setColor(QPalette::WindowText, QColor(0xd9, 0x73, 0x06));
        break;
    }
    m_info->setPalette(palette);
}

void AddIncludePatternDialog::selectPath()
{
    auto* dialog = new FileOrFolderDialog(this, tr("Select directory or config file to include."), Utils::sshDir());
    dialog->setObjectName(QStringLiteral("includeOpenPanel"));
    // The panel is deleted when closed, and open() shows it window-modal without a nested event
    // loop, so selectPath returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Hidden entries are listed too, so dot-files and dot-folders can be picked.
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    // FileOrFolderDialog captures this label on its first show and keeps it on the button.
    dialog->setLabelText(QFileDialog::Accept, tr("Get Path"));
    QPointer<AddIncludePatternDialog> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (!self) {
            return;
        }
        QString path = Utils::path(QUrl::fromLocalFile(file));
        if (QFileInfo(file).isDir()) {
            path += QStringLiteral("/*");
        }
        // As long as the field holds exactly this text, patternsOf and addConfirmed treat it
        // literally; any edit ends that.
        self->m_chosenPath = path;
        self->m_pattern->setText(path);
    });
    dialog->open();
}

void AddIncludePatternDialog::addIncludePattern()
{
    const QString pattern = m_pattern->text();
    if (pattern.isEmpty()) {
        return;
    }
    // With the warning turned off, no evaluation is needed and the pattern is added whatever it
    // matches.
    if (Settings::manager().doNotShowIncludePatternWarning()) {
        addConfirmed(pattern);
        return;
    }
    // An evaluation is dropped when the text changes, so one that is there is of this pattern.
    if (m_evaluation) {
        confirm(pattern, *m_evaluation);
        return;
    }
    // The fields go off while the worker evaluates, so the text can't change under the pending
    // add; the callback turns them back on, shows the result and confirms it.
    setBusy(true);
    evaluateLater(pattern, [pattern](AddIncludePatternDialog& self, const Evaluation& evaluation) {
        self.setBusy(false);
        self.showEvaluation(evaluation);
        self.confirm(pattern, evaluation);
    });
}

void AddIncludePatternDialog::confirm(const QString& pattern, const Evaluation& evaluation)
{
    // A pattern that reaches too many paths is added: reading it reports that its files are not read.
    if ((evaluation.kind == Evaluation::Kind::files && evaluation.files > 0)
        || evaluation.kind == Evaluation::Kind::tooMany) {
        addConfirmed(pattern);
        return;
    }
    QPointer<AddIncludePatternDialog> self(this);
    // The alert doesn't block. Its callback adds the pattern only for the Use Path answer, and
    // only if the dialog still exists.
    QMessageBox* box = Alert::show(
        this, QMessageBox::Warning, QStringLiteral("unresolvedPattern"), tr("The path can't be resolved"),
        tr("The path '%1' does not match any existing file. Do you want add it anyway?").arg(pattern),
        { { tr("Use Path"), QStringLiteral("usePath"), QMessageBox::AcceptRole },
            { tr("Cancel"), QStringLiteral("cancel"), QMessageBox::RejectRole } },
        [self, pattern](const QString& answer) {
            if (self && answer == QLatin1String("usePath")) {
                self->addConfirmed(pattern);
            }
        },
        Alert::Extras::withCheckBox(tr("Don't show again"), QStringLiteral("suppressionButton")));
    QCheckBox* check = box->checkBox();
    // Read when the box finishes, whatever the answer, so ticking the box and cancelling still
    // suppresses later warnings. The check box is the connection's context, so the connection ends
    // with it.
    connect(box, &QMessageBox::finished, check, [check] {
        if (check->isChecked()) {
            Settings::manager().setDoNotShowIncludePatternWarning(true);
        }
    });
}

void AddIncludePatternDialog::setBusy(bool busy)
{
    // Every asynchronous step below brackets itself with this, so the text can't change and OK
    // can't be pressed again while it runs.
    m_confirm->setEnabled(!busy);
    m_pattern->setEnabled(!busy);
    m_selectPath->setEnabled(!busy);
}

void AddIncludePatternDialog::addConfirmed(const QString& pattern, const EntryEdit::Judged& judged)
{
    // With no document or no global entry there is nowhere to add the line, so the dialog closes
    // as rejected.
    if (!m_document || !m_document->globalConfigEntry()) {
        reject();
        return;
    }
    // A path the chooser gave is taken as it is; typed text is configuration text, as in every editor.
    const bool literal = m_chosenPath && pattern == *m_chosenPath;
    // Added in its turn among the application's edits; the dialog keeps the pattern, its fields off, until
    // the line is added or refused.
    setBusy(true);
    UserEdit::submit(
        this,
        [document = m_document, pattern, literal, judged]() -> EntryEdit::Result {
            // The document is checked again because the edit runs in its turn, not now; if the
            // global entry is gone, an empty Result comes back.
            GlobalConfigEntry* global = document ? document->globalConfigEntry() : nullptr;
            if (!global) {
                return {};
            }
            // A literal path goes in as it stands. Typed text goes through addOption with
            // `judged`, which is empty on the first try and is ssh's accepted line on the retry
            // from added.
            return literal ? EntryEdit::addLiteralOption(*global, Keyword::Include, pattern)
                           : EntryEdit::addOption(*global, QStringLiteral("Include"), pattern, judged);
        },
        [this, pattern](const EntryEdit::Result& result) {
            setBusy(false);
            added(pattern, result);
        });
}

void AddIncludePatternDialog::added(const QString& pattern, const EntryEdit::Result& result)
{
    if (!m_document || !m_document->globalConfigEntry()) {
        reject();
        return;
    }
    // A Result with an sshLine asks for ssh to judge that line first. On acceptance addConfirmed
    // runs again with the line as `judged`; on refusal the refusal is reported and the dialog
    // stays open with its pattern.
    if (result.sshLine) {
        setBusy(true);
        QPointer<AddIncludePatternDialog> self(this);
        UserEdit::judge(
            this, *result.sshLine, [self, pattern, line = *result.sshLine](const std::optional<QString>& refusal) {
                if (!self) {
                    return;
                }
                self->setBusy(false);
                if (refusal) {
                    UserEdit::report(self, EntryEdit::Result::refusedWith(*refusal));
                } else {
                    self->addConfirmed(pattern, line);
                }
            });
        return;
    }
    // Stops if report gives false or no option came back; the dialog stays open with its fields on
    // again.
    if (!UserEdit::report(this, result) || !result.option) {
        return;
    }
    // The option is kept as an ID and looked up again in the removal edit, which gives an empty
    // Result if the option is gone by then.
    const ObjectID addedId = result.option->objectID();
    setBusy(true);
    QPointer<AddIncludePatternDialog> self(this);
    QPointer<ConfigFile> document = m_document;
    UserEdit::save(document, this, [self, document, addedId](bool saved) {
        if (!saved) {
            // The option goes again, in its turn: the document stays as it was before the dialog.
            UserEdit::submit(
                document,
                [document, addedId] {
                    KeyValue* option = document ? document->object<KeyValue>(addedId) : nullptr;
                    return option ? EntryEdit::removeOption(*option) : EntryEdit::Result();
                },
                [self, document](const EntryEdit::Result& removed) {
                    // The outcome is reported on the dialog if it still exists, otherwise on the
                    // document's window.
                    UserEdit::report(self ? self.data() : UserEdit::windowOf(document), removed);
                    if (self) {
                        self->setBusy(false);
                    }
                });
            return;
        }
        // revert runs even when the dialog is gone by then; only a live dialog is then accepted
        // and closed.
        UserEdit::revert(document, self);
        if (self) {
            self->accept();
        }
    });
}
