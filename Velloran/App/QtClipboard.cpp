#include "App/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

void QtClipboard::setContents(const QList<Format>& formats)
{
    auto apply = [formats] {
        auto* data = new QMimeData();
        for (const auto& [type, bytes] : formats) {
            // Text also goes in as Qt's own text, which the platform offers under every plain-text name
            // (text/plain, UTF8_STRING, STRING, TEXT on X11) for programs that ask for no charset.
            if (type == QLatin1String(Clipboard::textFormat)) {
                data->setText(QString::fromUtf8(bytes));
            }
            data->setData(type, bytes);
        }
        QGuiApplication::clipboard()->setMimeData(data);
    };
    if (QThread::currentThread() == qApp->thread()) {
        apply();
    } else {
        QMetaObject::invokeMethod(qApp, apply, Qt::QueuedConnection);
    }
}
