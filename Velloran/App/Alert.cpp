#include "App/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

QMessageBox* Alert::show(QWidget* parent, QMessageBox::Icon icon, const QString& objectName, const QString& text,
    const QString& informativeText, const QList<Button>& buttons, std::function<void(const QString& answer)> done)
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
        if (button.role == QMessageBox::AcceptRole && !box->defaultButton()) {
            box->setDefaultButton(pushButton);
        }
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
    box->open();
    return box;
}

QCheckBox* Alert::addCheckBox(QMessageBox* box, const QString& text, const QString& objectName)
{
    // Made without a parent: the box takes it and shows it with itself.
    auto* check = new QCheckBox(text);
    check->setObjectName(objectName);
    const bool shown = box->isVisible();
    if (shown) {
        box->hide();
    }
    box->setCheckBox(check);
    if (shown) {
        box->open();
    }
    return check;
}

QMessageBox* Alert::inform(QWidget* parent, const QString& objectName, const QString& text,
    const QString& informativeText, const QString& detailedText, std::function<void()> done)
{
    QMessageBox* box = show(parent, QMessageBox::Warning, objectName, text, informativeText,
        { { QMessageBox::tr("OK"), QStringLiteral("ok"), QMessageBox::AcceptRole } }, [done](const QString&) {
            if (done) {
                done();
            }
        });
    if (!detailedText.isEmpty()) {
        box->setDetailedText(detailedText);
    }
    return box;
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
        // Shown anew at its new size, as a box given a check box is: grown while mapped, it would be left
        // as the window manager first put it.
        box->hide();
        box->setText(text);
        box->setInformativeText(informativeText + QStringLiteral("\n\n")
            + (count == 1 ? QCoreApplication::translate("Alert", "1 request was refused while this message was open.")
                          : QCoreApplication::translate(
                              "Alert", "%n requests were refused while this message was open.", nullptr, count)));
        box->open();
        return box;
    }
    return inform(parent, objectName, text, informativeText);
}
