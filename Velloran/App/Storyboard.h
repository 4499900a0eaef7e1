#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// The windows and dialogs that the application builds by name: each concern registers a factory for
// a (storyboard, scene) pair at start-up, and callers ask for the controller of the class they expect.
// A scene that is missing or of another class is a packaging fault that stops the program with a text
// naming the class, the storyboard and the scene.
class Storyboard {
public:
    // Makes the scene's controller; `parent` is the widget it belongs to (none for a window).
    using Factory = std::function<QObject*(QWidget* parent)>;

    // The empty scene identifier stands for the storyboard's initial controller.
    static void registerScene(const QString& storyboard, const QString& identifier, Factory factory);
    static bool hasScene(const QString& storyboard, const QString& identifier = {});

    template <class T>
    static T* instantiateController(const QString& storyboard, const QString& identifier, QWidget* parent = nullptr)
    {
        QObject* controller = make(storyboard, identifier, parent);
        if (auto* typed = qobject_cast<T*>(controller)) {
            return typed;
        }
        delete controller;
        fail("Cannot instantiate " + typeName<T>() + " from storyboard name=" + storyboard.toUtf8()
            + " and identifier=" + identifier.toUtf8());
    }

    template <class T> static T* instantiateInitialController(const QString& storyboard, QWidget* parent = nullptr)
    {
        QObject* controller = make(storyboard, QString(), parent);
        if (auto* typed = qobject_cast<T*>(controller)) {
            return typed;
        }
        delete controller;
        fail("Cannot instantiate initial controller " + typeName<T>() + " from storyboard name=" + storyboard.toUtf8());
    }

private:
    template <class T> static QByteArray typeName() { return QByteArray(T::staticMetaObject.className()); }
    static QObject* make(const QString& storyboard, const QString& identifier, QWidget* parent);
    [[noreturn]] static void fail(const QByteArray& message);
};
