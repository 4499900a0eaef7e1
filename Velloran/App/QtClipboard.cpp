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
