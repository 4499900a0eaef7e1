#pragma once

#include <QList>
#include <QMessageBox>

class QCheckBox;
#include <QString>

#include <functional>

class QWidget;

// A message box shown without blocking: window-modal over its window, application-modal when there is
// none. The answer arrives through the callback as the chosen button's name; closing the box with
// Escape or the window's close button answers with the button of the reject role.
class Alert {
public:
    struct Button {
        QString title;
        QString name; // the button's objectName and the answer
        QMessageBox::ButtonRole role;
    };

    // Shows the alert and returns it (it deletes itself when answered). The object name of the box
    // tells tests which question it is.
    static QMessageBox* show(QWidget* parent, QMessageBox::Icon icon, const QString& objectName, const QString& text,
        const QString& informativeText, const QList<Button>& buttons, std::function<void(const QString& answer)> done);
    // Gives a shown alert a check box ("Don't show again"). The box is shown anew with it: grown while
    // mapped, it would be left where and as the window manager first put it.
    static QCheckBox* addCheckBox(QMessageBox* box, const QString& text, const QString& objectName);
    // An alert with one "OK" button.
    static QMessageBox* inform(QWidget* parent, const QString& objectName, const QString& text,
        const QString& informativeText, const QString& detailedText = {}, std::function<void()> done = {});
    // An alert with one "OK" button that stands for every refused request told under its object name
    // while it is open: the first refusal shows it; each further one puts its own text in it, with the
    // number refused since it appeared, instead of opening a window more. Returns the alert.
    static QMessageBox* informRefused(
        QWidget* parent, const QString& objectName, const QString& text, const QString& informativeText);
};
