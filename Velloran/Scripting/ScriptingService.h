#pragma once

#include "Scripting/Scriptable.h"

#include "VelloranCore/Edit/EntryEdit.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The scripting interface on the session bus: object /org/quorvex/osx/velloran/Scripting, interface
// org.quorvex.osx.velloran.Scripting. Every method answers only while scripting is allowed in the
// settings; a refusal is a D-Bus error org.quorvex.osx.velloran.Error.{NotAllowed, NotFound,
// InvalidArgument, Failed} with a message, never an empty success. Calls are served on the GUI thread
// and never hold it while an edit is judged: the calls that change the configuration wait their turn,
// the others are answered at once.
class ScriptingService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvex.osx.velloran.Scripting")

public:
    static constexpr const char* objectPath = "/org/quorvex/osx/velloran/Scripting";
    static constexpr const char* interfaceName = "org.quorvex.osx.velloran.Scripting";
    static constexpr const char* errorPrefix = "org.quorvex.osx.velloran.Error.";

    // scriptable: what the calls act on.
    explicit ScriptingService(Scriptable scriptable, QObject* parent = nullptr);

    // Puts the object on the connection; false when the path is taken.
    bool registerOn(QDBusConnection connection);

public slots:
    // The hosts in alias order: each {id, alias, connection_alias, canBeUsedForConnection, user,
    // hostname, port}.
    QList<QVariantMap> ListHosts();
    // A host's options: each {id, key, value}.
    QList<QVariantMap> ListOptions(const QString& hostId);
    // Connects the host with that id, or else the alias (either may be empty).
    void Connect(const QString& hostId, const QString& alias);
    // Makes a host from {alias, user, hostname, port}; returns its id, and as `note` what the caller
    // should know of it (where it was put so that ssh reads its values; empty for most).
    QString MakeHost(const QVariantMap& properties, QString& note);
    // Adds an option to a host; returns the option's id.
    QString MakeOption(const QString& hostId, const QString& key, const QString& value);
    // Sets alias, user, hostname or port of a host; returns, as MakeHost's `note`, what the caller should
    // know of it (where a copy named for the first time was put so that ssh reads its values; empty for
    // most).
    QString SetHostProperty(const QString& hostId, const QString& name, const QDBusVariant& value);
    // Sets key or value of one of a host's options.
    void SetOptionProperty(
        const QString& hostId, const QString& optionId, const QString& name, const QDBusVariant& value);
    void DeleteHost(const QString& hostId);
    // Saves the open configuration documents.
    void Save();

private:
    // Runs the call, answering a refusal with its D-Bus error.
    template <class F> auto serve(F&& work) -> decltype(work());
    // A call that changes the configuration, or saves it, waits for its turn among every edit of the
    // application (EditQueue): `work` gives the reply's arguments, made with the line ssh accepted (when it
    // judged one); the call is answered once made or refused. An edit's verdict and a value ssh must judge
    // are worked out off the GUI thread, which meanwhile answers the calls that read.
    void queue(std::function<QVariantList(const EntryEdit::Judged&)> work);

    Scriptable m_scriptable;
};
