/*
 * Serves the D-Bus scripting calls by handing them to Scriptable and turning what it throws into
 * replies. Calls that read or connect run at once inside serve, where a Scriptable::Error or any
 * other std::exception becomes a D-Bus error named by errorPrefix plus the failure. Calls that
 * change or save the configuration go through queue: the reply is delayed, and the work is added
 * to the shared EditQueue, which runs it in turn. An attempt that throws AwaitingVerdict or
 * AwaitingSsh is handed back to the queue to be worked out and run again, so each queued work must
 * give the same result when repeated. Each queued lambda holds its own copies of the Scriptable
 * and the arguments, because it runs after the slot has returned.
 */
#include "ScriptingService.h"

#include "Scriptable.h"

#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::app(QStringLiteral("ScriptingService"));
    return instance;
}

// The failure's last name part; failed, and any value outside the switch, stays "Failed", so
// notFound gives errorPrefix followed by "NotFound".
QString errorName(Scriptable::Failure failure)
{
    const char* name = "Failed";
    switch (failure) {
    case Scriptable::Failure::notAllowed:
        name = "NotAllowed";
        break;
    case Scriptable::Failure::notFound:
        name = "NotFound";
        break;
    case Scriptable::Failure::invalidArgument:
        name = "InvalidArgument";
        break;
    case Scriptable::Failure::failed:
        break;
    }
    return QLatin1String(ScriptingService::errorPrefix) + QLatin1String(name);
}

} // namespace

ScriptingService::ScriptingService(Scriptable scriptable, QObject* parent)
    : QObject(parent)
    , m_scriptable(std::move(scriptable))
{
    // Lists of hosts and options go out as aa{sv}.
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

bool ScriptingService::registerOn(QDBusConnection connection)
{
    return connection.registerObject(
        QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), this, QDBusConnection::ExportAllSlots);
}

// Once an error reply is sent, the default-constructed value returned below (an empty list or
// string, or nothing for void) only satisfies the slot's return type.
template <class F> auto ScriptingService::serve(F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const Scriptable::Error& error) {
        // message().member() is the called D-Bus method's name, valid here because serve runs
        // inside the slot.
        logger().error(QStringLiteral("Scripting call %1 refused: %2").arg(message().member(), error.message()));
        sendErrorReply(errorName(error.failure()), error.message());
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Scripting call %1 failed: %2").arg(message().member(), QString::fromUtf8(error.what())));
        sendErrorReply(errorName(Scriptable::Failure::failed), QString::fromUtf8(error.what()));
    }
    return decltype(work())();
}

QList<QVariantMap> ScriptingService::ListHosts()
{
    return serve([this] { return m_scriptable.hosts(); });
}

QList<QVariantMap> ScriptingService::ListOptions(const QString& hostId)
{
    return serve([&] { return m_scriptable.options(hostId); });
}

void ScriptingService::Connect(const QString& hostId, const QString& alias)
{
    serve([&] {
        // Connect checks the scripting setting itself before connecting.
        m_scriptable.checkAllowed();
        // An empty string stands for an argument left out, so a caller may give only the id or
        // only the alias.
        m_scriptable.connect(hostId.isEmpty() ? std::nullopt : std::optional(hostId),
            alias.isEmpty() ? std::nullopt : std::optional(alias));
    });
}

QString ScriptingService::MakeHost(const QVariantMap& properties, QString& note)
{
    QVariantMap plain;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // a{sv} values arrive wrapped once more when the caller nests variants.
        plain.insert(it.key(),
            it.value().metaType() == QMetaType::fromType<QDBusVariant>() ? it.value().value<QDBusVariant>().variant()
                                                                         : it.value());
    }
    // The reply's arguments are the id and then the note, in the order of MakeHost's return value
    // and out argument.
    queue([scriptable = m_scriptable, plain](const EntryEdit::Judged&) {
        QString made;
        const QString id = scriptable.createHost(plain, &made);
        return QVariantList { id, made };
    });
    // With the reply delayed, these values are never sent; the queued reply carries the real ones.
    note.clear();
    return {};
}

void ScriptingService::queue(std::function<QVariantList(const EntryEdit::Judged&)> work)
{
    // setDelayedReply must be called inside the slot, and message() and connection() are only
    // valid there, so the request and bus are copied for the later reply.
    setDelayedReply(true);
    const QDBusMessage request = message();
    const QDBusConnection bus = connection();
    EditQueue::Edit change;
    change.context = this;
    change.attempt = [request, bus, work = std::move(work)](const EntryEdit::Judged& judged) {
        QDBusMessage reply;
        try {
            reply = request.createReply(work(judged));
        } catch (const Scriptable::AwaitingVerdict&) {
            return EditQueue::Try::awaitingVerdict();
        } catch (const Scriptable::AwaitingSsh& awaiting) {
            return EditQueue::Try::awaitingSsh(awaiting.line);
        } catch (const Scriptable::Error& error) {
            // While the queue does not let a refusal stand, the edit is run again instead of being
            // answered with the error.
            if (!EditQueue::refusalStands()) {
                return EditQueue::Try::again();
            }
            logger().error(QStringLiteral("Scripting call %1 refused: %2").arg(request.member(), error.message()));
            reply = request.createErrorReply(errorName(error.failure()), error.message());
        } catch (const std::exception& error) {
            logger().error(
                QStringLiteral("Scripting call %1 failed: %2").arg(request.member(), QString::fromUtf8(error.what())));
            reply = request.createErrorReply(errorName(Scriptable::Failure::failed), QString::fromUtf8(error.what()));
        }
        // The reply is handed to the queue to be sent when it ends the edit, not sent from inside
        // the attempt.
        return EditQueue::Try::ended([bus, reply]() mutable { bus.send(reply); });
    };
    // When ssh refuses the line it was asked to judge, the call is answered as an invalid argument
    // with ssh's own message.
    change.sshRefused = [request, bus](const QString& refusal) mutable {
        logger().error(QStringLiteral("Scripting call %1 refused: %2").arg(request.member(), refusal));
        bus.send(request.createErrorReply(errorName(Scriptable::Failure::invalidArgument), refusal));
    };
    EditQueue::shared().add(std::move(change));
}

QString ScriptingService::MakeOption(const QString& hostId, const QString& key, const QString& value)
{
    queue([scriptable = m_scriptable, hostId, key, value](const EntryEdit::Judged& judged) {
        // On the run after ssh has judged the line, `judged` carries ssh's verdict to
        // createOption.
        return QVariantList { scriptable.createOption(hostId, key, value, judged) };
    });
    return {};
}

QString ScriptingService::SetHostProperty(const QString& hostId, const QString& name, const QDBusVariant& value)
{
    queue([scriptable = m_scriptable, hostId, name, variant = value.variant()](
              const EntryEdit::Judged&) { return QVariantList { scriptable.setHostProperty(hostId, name, variant) }; });
    return {};
}

void ScriptingService::SetOptionProperty(
    const QString& hostId, const QString& optionId, const QString& name, const QDBusVariant& value)
{
    queue([scriptable = m_scriptable, hostId, optionId, name, variant = value.variant()](
              const EntryEdit::Judged& judged) {
        scriptable.setOptionProperty(hostId, optionId, name, variant, judged);
        return QVariantList();
    });
}

void ScriptingService::DeleteHost(const QString& hostId)
{
    queue([scriptable = m_scriptable, hostId](const EntryEdit::Judged&) {
        scriptable.deleteHost(hostId);
        return QVariantList();
    });
}

void ScriptingService::Save()
{
    // Saving waits its turn like an edit, so it writes only after the edits queued before it.
    queue([scriptable = m_scriptable](const EntryEdit::Judged&) {
        scriptable.saveAll();
        return QVariantList();
    });
}
