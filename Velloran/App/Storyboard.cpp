/*
 * Holds one process-wide table from (storyboard, scene) pairs to factories: registering a pair
 * again replaces its factory, and make answers null for a pair never registered, which the typed
 * callers in the header turn into a fatal stop.
 */
#include "App/Storyboard.h"

#include <QHash>
#include <QPair>

namespace {

QHash<QPair<QString, QString>, Storyboard::Factory>& scenes()
{
    static QHash<QPair<QString, QString>, Storyboard::Factory> table;
    return table;
}

} // namespace

void Storyboard::registerScene(const QString& storyboard, const QString& identifier, Factory factory)
{
    scenes().insert({ storyboard, identifier }, std::move(factory));
}

bool Storyboard::hasScene(const QString& storyboard, const QString& identifier)
{
    return scenes().contains({ storyboard, identifier });
}

QObject* Storyboard::make(const QString& storyboard, const QString& identifier, QWidget* parent)
{
    const auto factory = scenes().constFind({ storyboard, identifier });
    return factory == scenes().constEnd() ? nullptr : (*factory)(parent);
}

void Storyboard::fail(const QByteArray& message)
{
    // qFatal ends the process, as the declaration's [[noreturn]] requires.
    qFatal("%s (Storyboard)", message.constData());
}
