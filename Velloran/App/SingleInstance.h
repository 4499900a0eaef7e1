#pragma once

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// One application per user session. The first start owns the bus name "org.quorvex.osx.velloran" and
// answers org.freedesktop.Application at "/org/quorvex/osx/velloran"; a later start hands its
// arguments (ssh:// URLs and files) to it and ends. With no session bus the application runs alone,
// handles its own arguments and never waits on a bus.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.quorvex.osx.velloran";
    static constexpr const char* objectPath = "/org/quorvex/osx/velloran";
    static constexpr const char* interfaceName = "org.freedesktop.Application";

    enum class Role {
        primary, // owns the name and answers
        handedOver, // another instance runs and took the arguments: end with status 0
        alone, // no session bus: run without the name
        failed, // another instance runs but did not answer: end with an error
    };

    explicit SingleInstance(QObject* parent = nullptr);

    // Takes the bus name, or hands `uris` to the instance that holds it (Activate when there are none).
    Role start(const QStringList& uris);

    // What the running instance does when asked; set before the event loop runs.
    std::function<void()> onActivate;
    std::function<void(const QStringList& uris)> onOpen;

    // The one message shown when there is no session bus.
    static QString unavailableMessage();
    // The arguments as URIs: ssh:// URLs as they stand, existing files as file:// URLs. Anything else
    // is put into `rejected`.
    static QStringList urisFromArguments(const QStringList& arguments, QStringList* rejected);

private:
    friend class SingleInstanceAdaptor;
};

// org.freedesktop.Application on the single instance's object.
class SingleInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit SingleInstanceAdaptor(SingleInstance* instance);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    SingleInstance* m_instance;
};
