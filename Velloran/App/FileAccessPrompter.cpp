/*
 * Implements the core's file prompter with modal Qt dialogs parented to the active window. Both
 * file panels share the loop in runPanel, which shows the dialog again until the delegate accepts
 * a path or the user cancels. The core's synchronous call therefore gets back either a checked
 * path or nothing. The other two hooks are a two-button question and a log line.
 */
#include "App/FileAccessPrompter.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Free functions have no QObject::tr, so texts are looked up under this translation context
// instead.
QString tr(const char* text)
{
    return QCoreApplication::translate("FileAccessPrompter", text);
}

std::optional<QString> runPanel(
    QFileDialog::AcceptMode mode, const QString& start, CheckConfigFileOpenSavePanelDelegate& delegate)
{
    // Each pass builds a fresh dialog. The loop ends on cancel, or on a path that the delegate
    // neither rejects with an AppError nor sends back through tryAgain.
    for (;;) {
        QFileDialog dialog(QApplication::activeWindow(), QString(), start);
        dialog.setObjectName(
            mode == QFileDialog::AcceptOpen ? QStringLiteral("openPanel") : QStringLiteral("savePanel"));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // Hidden entries are listed as well, so dot-files and dot-folders can be browsed.
        dialog.setFilter(dialog.filter() | QDir::Hidden);
        // Label and pattern are both the expected file name, so only files with exactly that name
        // are listed, and that name is preselected.
        dialog.setNameFilter(
            delegate.config().fileName + QStringLiteral(" (") + delegate.config().fileName + QStringLiteral(")"));
        dialog.selectFile(delegate.config().fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString path = dialog.selectedFiles().first();
        try {
            // Reset before each check, so a request left over from an earlier pass does not reopen
            // the panel again.
            delegate.tryAgain = false;
            delegate.validate(path);
        } catch (const AppError& error) {
            QMessageBox::warning(QApplication::activeWindow(), QString(), error.message());
            continue;
        }
        if (!delegate.tryAgain) {
            return path;
        }
    }
}

} // namespace

std::optional<QString> FileAccessPrompter::runOpenPanel(
    const QString& startPath, CheckConfigFileOpenSavePanelDelegate& delegate)
{
    return runPanel(QFileDialog::AcceptOpen, startPath, delegate);
}

std::optional<QString> FileAccessPrompter::runSavePanel(
    const QString& startFolder, CheckConfigFileOpenSavePanelDelegate& delegate)
{
    return runPanel(QFileDialog::AcceptSave, startFolder, delegate);
}

bool FileAccessPrompter::confirmNonStandardFile(const AccessorConfig& config, const QString& path)
{
    QMessageBox box(QMessageBox::Question, QString(),
        tr("The chosen %1 file is not at its standard place.").arg(config.type), QMessageBox::NoButton,
        QApplication::activeWindow());
    box.setObjectName(QStringLiteral("nonStandardFileAlert"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(tr("Use “%1” anyway, or choose another file?").arg(path));
    QPushButton* use = box.addButton(tr("Use It"), QMessageBox::AcceptRole);
    box.addButton(tr("Choose Another"), QMessageBox::RejectRole);
    box.exec();
    // Escape or closing the box clicks the reject button or none, and either answers false.
    return box.clickedButton() == use;
}

void FileAccessPrompter::reportMissingFile(const AccessorConfig& config, const QString& path)
{
    // Every caller follows a refused access with its own alert that names the path; a second box
    // saying the same would only be in the way.
    Logger::app(QStringLiteral("FileAccessPrompter"))
        .info(QStringLiteral("The %1 file %2 no longer exists").arg(config.type, path));
}
