#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A message box shown without blocking: window-modal over its window, application-modal when there is
// none. The answer arrives through the callback as the chosen button's name; closing the box with
// Escape or the window's close button answers with the button of the reject role.
//
// A box is built whole, with every part it will have, before it is shown, and it is shown once: a box
// hidden and shown again to be changed is unmapped and mapped at once, which races with the window
// manager's handling of the withdrawn window and can leave the question never shown while it holds the
// keyboard.
class Alert {
public:
    struct Button {
        QString title;
        QString name; // the button's objectName and the answer
        QMessageBox::ButtonRole role;
    };
    // A check box under the text ("Don't show again"); the box's checkBox() is it.
    struct CheckBox {
        QString text;
        QString objectName;
    };
    // What a box may have besides its text and buttons.
    struct Extras {
        std::optional<CheckBox> checkBox;
        // Shown behind a "Show Details…" button.
        QString detailedText;
        // The name of the button Return presses; empty: the first button of the accept role.
        QString defaultButton;

        static Extras withCheckBox(const QString& text, const QString& objectName)
        {
            Extras extras;
            extras.checkBox = CheckBox { text, objectName };
            return extras;
        }
        static Extras withDefaultButton(const QString& name)
        {
            Extras extras;
            extras.defaultButton = name;
            return extras;
        }
    };

    // Shows the alert and returns it (it deletes itself when answered). The object name of the box
    // tells tests which question it is.
    static QMessageBox* show(QWidget* parent, QMessageBox::Icon icon, const QString& objectName, const QString& text,
        const QString& informativeText, const QList<Button>& buttons, std::function<void(const QString& answer)> done,
        const Extras& extras = {});
    // An alert with one "OK" button.
    static QMessageBox* inform(QWidget* parent, const QString& objectName, const QString& text,
        const QString& informativeText, const QString& detailedText = {}, std::function<void()> done = {});
    // An alert with one "OK" button that stands for every refused request told under its object name
    // while it is open: the first refusal shows it; each further one puts its own text in it, with the
    // number refused since it appeared, instead of opening a window more. The box is changed where it
    // shows, keeping its centre as it grows or shrinks. Returns the alert.
    static QMessageBox* informRefused(
        QWidget* parent, const QString& objectName, const QString& text, const QString& informativeText);
};
