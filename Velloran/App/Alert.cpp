#include "App/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

QMessageBox* Alert::show(QWidget* parent, QMessageBox::Icon icon, const QString& objectName, const QString& text,
    const QString& informativeText, const QList<Button>& buttons, std::function<void(const QString& answer)> done,
    const Extras& extras)
{
    auto* box = new QMessageBox(icon, QString(), text, QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QString rejectName;
    for (const Button& button : buttons) {
        QPushButton* pushButton = box->addButton(button.title, button.role);
        pushButton->setObjectName(button.name);
        if (button.role == QMessageBox::RejectRole) {
            rejectName = button.name;
            box->setEscapeButton(pushButton);
        }
        if (extras.defaultButton.isEmpty() ? button.role == QMessageBox::AcceptRole && !box->defaultButton()
                                           : button.name == extras.defaultButton) {
            box->setDefaultButton(pushButton);
        }
    }
    if (extras.checkBox) {
        // Made without a parent: the box takes it and lays it out with itself.
        auto* check = new QCheckBox(extras.checkBox->text);
        check->setObjectName(extras.checkBox->objectName);
        box->setCheckBox(check);
    }
    if (!extras.detailedText.isEmpty()) {
        box->setDetailedText(extras.detailedText);
    }
    // The answer is given once, whichever way the box goes away, and only after it has closed: the
    // answer may close the very window the box belongs to.
    auto clicked = std::make_shared<QString>(rejectName);
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [clicked](QAbstractButton* button) { *clicked = button->objectName(); });
    QObject::connect(box, &QMessageBox::finished, box, [done, clicked](int) {
        QTimer::singleShot(0, qApp, [done, answer = *clicked] {
            if (done) {
                done(answer);
            }
        });
    });
    // Whole now: shown once, at the size it keeps, so that the window manager centres it as it is.
    box->open();
    return box;
}

QMessageBox* Alert::inform(QWidget* parent, const QString& objectName, const QString& text,
    const QString& informativeText, const QString& detailedText, std::function<void()> done)
{
    Extras extras;
    extras.detailedText = detailedText;
    return show(
        parent, QMessageBox::Warning, objectName, text, informativeText,
        { { QMessageBox::tr("OK"), QStringLiteral("ok"), QMessageBox::AcceptRole } },
        [done](const QString&) {
            if (done) {
                done();
            }
        },
        extras);
}

QMessageBox* Alert::informRefused(
    QWidget* parent, const QString& objectName, const QString& text, const QString& informativeText)
{
    static constexpr const char* countProperty = "refusedRequests";
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || box->objectName() != objectName) {
            continue;
        }
        // The refusal that opened the box came before it was open: only those since count.
        const int count = box->property(countProperty).toInt() + 1;
        box->setProperty(countProperty, count);
        // Changed where it shows, never hidden and shown anew: it grows or shrinks about the centre the
        // window manager gave it.
        const QPoint centre = box->frameGeometry().center();
        box->setText(text);
        box->setInformativeText(informativeText + QStringLiteral("\n\n")
            + (count == 1 ? QCoreApplication::translate("Alert", "1 request was refused while this message was open.")
                          : QCoreApplication::translate(
                              "Alert", "%n requests were refused while this message was open.", nullptr, count)));
        // The box takes its new size as it lays itself out again.
        QCoreApplication::sendPostedEvents(box, QEvent::LayoutRequest);
        box->move(box->pos() + centre - box->frameGeometry().center());
        return box;
    }
    return inform(parent, objectName, text, informativeText);
}
