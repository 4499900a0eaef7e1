/*
 * Runs an edit closure and turns an AppError or std::exception into a warning box, keeping the
 * message for lastError(). A success clears it, so lastError() tells only of the latest call.
 */
#include "Velloran/Options/OptionEdit.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

QString& lastErrorText()
{
    // One text shared by every call: the latest refusal's message, or empty after a success.
    static QString text;
    return text;
}

} // namespace

bool OptionEdit::perform(QWidget* parent, const std::function<void()>& change)
{
    QString message;
    try {
        change();
        lastErrorText().clear();
        return true;
    } catch (const AppError& error) {
        message = error.localizedDescription();
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    lastErrorText() = message;
    // Window-modal over the sheet or window, so the edit's slot returns before the user answers.
    auto* box = new QMessageBox(QMessageBox::Warning,
        QCoreApplication::translate("OptionEdit", "The option cannot be changed."),
        QCoreApplication::translate("OptionEdit", "The option cannot be changed."), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("optionEditError"));
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return false;
}

QString OptionEdit::lastError()
{
    return lastErrorText();
}
