#include "ScriptingService.h"

#include "Scriptable.h"

#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::app(QStringLiteral("ScriptingService"));
    return instance;
}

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

template <class F> auto ScriptingService::serve(F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const Scriptable::AwaitingSsh&) {
        throw;
    } catch (const Scriptable::Error& error) {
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
        m_scriptable.checkAllowed();
        m_scriptable.connect(hostId.isEmpty() ? std::nullopt : std::optional(hostId),
            alias.isEmpty() ? std::nullopt : std::optional(alias));
    });
}

QString ScriptingService::MakeHost(const QVariantMap& properties, QString& note)
{
    return serve([&] {
        QVariantMap plain;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            // a{sv} values arrive wrapped once more when the caller nests variants.
            plain.insert(it.key(),
                it.value().metaType() == QMetaType::fromType<QDBusVariant>()
                    ? it.value().value<QDBusVariant>().variant()
                    : it.value());
        }
        return m_scriptable.createHost(plain, &note);
    });
}

QVariant ScriptingService::serveEdit(const std::function<QVariant(const EntryEdit::Judged&)>& work)
{
    try {
        return serve([&] { return work({}); });
    } catch (const Scriptable::AwaitingSsh& awaiting) {
        setDelayedReply(true);
        answerAfterSsh(this, message(), connection(), awaiting.line, work);
    }
    return {};
}

void ScriptingService::answerAfterSsh(QObject* context, const QDBusMessage& request, const QDBusConnection& bus,
    const QString& line, const std::function<QVariant(const EntryEdit::Judged&)>& work)
{
    auto* watcher = new QFutureWatcher<std::optional<QString>>(context);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, context,
        [context, watcher, request, bus, work, line] {
            watcher->deleteLater();
            QDBusMessage reply;
            if (const std::optional<QString> refusal = watcher->result()) {
                logger().error(QStringLiteral("Scripting call %1 refused: %2").arg(request.member(), *refusal));
                reply = request.createErrorReply(errorName(Scriptable::Failure::invalidArgument), *refusal);
            } else {
                // The call runs again on the live document, with the line ssh accepted.
                try {
                    const QVariant result = work(line);
                    reply = result.isValid() ? request.createReply(result) : request.createReply();
                } catch (const Scriptable::AwaitingSsh& awaiting) {
                    // The document changed meanwhile: ssh judges the line the call makes now.
                    answerAfterSsh(context, request, bus, awaiting.line, work);
                    return;
                } catch (const Scriptable::Error& error) {
                    reply = request.createErrorReply(errorName(error.failure()), error.message());
                } catch (const std::exception& error) {
                    reply = request.createErrorReply(
                        errorName(Scriptable::Failure::failed), QString::fromUtf8(error.what()));
                }
            }
            QDBusConnection(bus).send(reply);
        });
    watcher->setFuture(QtConcurrent::run([line] { return ConfigValueCheck::sshVerdict(line); }));
}

QString ScriptingService::MakeOption(const QString& hostId, const QString& key, const QString& value)
{
    return serveEdit([scriptable = m_scriptable, hostId, key, value](const EntryEdit::Judged& judged) {
        return QVariant(scriptable.createOption(hostId, key, value, judged));
    }).toString();
}

QString ScriptingService::SetHostProperty(const QString& hostId, const QString& name, const QDBusVariant& value)
{
    return serve([&] { return m_scriptable.setHostProperty(hostId, name, value.variant()); });
}

void ScriptingService::SetOptionProperty(
    const QString& hostId, const QString& optionId, const QString& name, const QDBusVariant& value)
{
    serveEdit([scriptable = m_scriptable, hostId, optionId, name, variant = value.variant()](
                  const EntryEdit::Judged& judged) {
        scriptable.setOptionProperty(hostId, optionId, name, variant, judged);
        return QVariant();
    });
}

void ScriptingService::DeleteHost(const QString& hostId)
{
    serve([&] { m_scriptable.deleteHost(hostId); });
}

void ScriptingService::Save()
{
    serve([this] { m_scriptable.saveAll(); });
}
