#include "ScriptingService.h"

#include "Scriptable.h"

#include "VelloranCore/Files/ConfigValueCheck.h"
#include "VelloranCore/Foundation/Logger.h"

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

ScriptingService::ScriptingService(QObject* parent)
    : QObject(parent)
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
    return serve([] { return Scriptable::hosts(); });
}

QList<QVariantMap> ScriptingService::ListOptions(const QString& hostId)
{
    return serve([&] { return Scriptable::options(hostId); });
}

void ScriptingService::Connect(const QString& hostId, const QString& alias)
{
    serve([&] {
        Scriptable::checkAllowed();
        Scriptable::connect(hostId.isEmpty() ? std::nullopt : std::optional(hostId),
            alias.isEmpty() ? std::nullopt : std::optional(alias));
    });
}

QString ScriptingService::MakeHost(const QVariantMap& properties)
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
        return Scriptable::createHost(plain);
    });
}

void ScriptingService::serveAfterSsh(const QString& line, std::function<QVariant()> work)
{
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [watcher, request, bus, work, line] {
        watcher->deleteLater();
        QDBusMessage reply;
        if (const std::optional<QString> refusal = watcher->result()) {
            const QString text = QStringLiteral("ssh refuses “%1”: %2").arg(line, *refusal);
            logger().error(QStringLiteral("Scripting call %1 refused: %2").arg(request.member(), text));
            reply = request.createErrorReply(errorName(Scriptable::Failure::invalidArgument), text);
        } else {
            try {
                const QVariant result = work();
                reply = result.isValid() ? request.createReply(result) : request.createReply();
            } catch (const Scriptable::Error& error) {
                reply = request.createErrorReply(errorName(error.failure()), error.message());
            } catch (const std::exception& error) {
                reply
                    = request.createErrorReply(errorName(Scriptable::Failure::failed), QString::fromUtf8(error.what()));
            }
        }
        QDBusConnection(bus).send(reply);
    });
    watcher->setFuture(QtConcurrent::run([line] { return ConfigValueCheck::sshVerdict(line); }));
}

QString ScriptingService::MakeOption(const QString& hostId, const QString& key, const QString& value)
{
    const std::optional<QString> line = Scriptable::sshJudgedLine(hostId, std::nullopt, key, value);
    if (line) {
        serveAfterSsh(*line, [hostId, key, value] { return QVariant(Scriptable::createOption(hostId, key, value)); });
        return {};
    }
    return serve([&] { return Scriptable::createOption(hostId, key, value); });
}

void ScriptingService::SetHostProperty(const QString& hostId, const QString& name, const QDBusVariant& value)
{
    serve([&] { Scriptable::setHostProperty(hostId, name, value.variant()); });
}

void ScriptingService::SetOptionProperty(
    const QString& hostId, const QString& optionId, const QString& name, const QDBusVariant& value)
{
    const std::optional<QString> line = Scriptable::sshJudgedLine(hostId, optionId, name, value.variant());
    if (line) {
        serveAfterSsh(*line, [hostId, optionId, name, variant = value.variant()] {
            Scriptable::setOptionProperty(hostId, optionId, name, variant);
            return QVariant();
        });
        return;
    }
    serve([&] { Scriptable::setOptionProperty(hostId, optionId, name, value.variant()); });
}

void ScriptingService::DeleteHost(const QString& hostId)
{
    serve([&] { Scriptable::deleteHost(hostId); });
}

void ScriptingService::Save()
{
    serve([] { Scriptable::saveAll(); });
}
