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
    QVariantMap plain;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // a{sv} values arrive wrapped once more when the caller nests variants.
        plain.insert(it.key(),
            it.value().metaType() == QMetaType::fromType<QDBusVariant>() ? it.value().value<QDBusVariant>().variant()
                                                                         : it.value());
    }
    queue([scriptable = m_scriptable, plain](const EntryEdit::Judged&) {
        QString made;
        const QString id = scriptable.createHost(plain, &made);
        return QVariantList { id, made };
    });
    note.clear();
    return {};
}

void ScriptingService::queue(std::function<QVariantList(const EntryEdit::Judged&)> work)
{
    setDelayedReply(true);
    m_changes.push_back({ message(), connection(), std::move(work), {}, 0 });
    if (m_changes.size() == 1) {
        advance();
    }
}

void ScriptingService::advance()
{
    // A sketch of the edit, then the edit with every check; past these, a verdict still missing (the
    // document keeps changing under the call) is worked out here.
    constexpr int deferredAttempts = 3;
    while (!m_changes.empty() && !m_waiting) {
        Change& change = m_changes.front();
        const int attempt = change.attempts++;
        std::optional<DeferredVerdict> deferred;
        if (attempt < deferredAttempts) {
            deferred.emplace(attempt == 0 ? DeferredVerdict::Mode::sketch : DeferredVerdict::Mode::full);
        }
        QDBusMessage reply;
        try {
            reply = change.request.createReply(change.work(change.judged));
        } catch (const Scriptable::AwaitingVerdict&) {
            if (deferred && deferred->awaited()) {
                judgeElsewhere(*deferred->awaited());
            }
            continue;
        } catch (const Scriptable::AwaitingSsh& awaiting) {
            askSsh(awaiting.line);
            continue;
        } catch (const Scriptable::Error& error) {
            // Where a sketch skipped checks the edit makes before the one that refused it, the edit made
            // with every check gives the refusal.
            if (deferred && deferred->sketching() && deferred->skippedChecks()) {
                continue;
            }
            logger().error(
                QStringLiteral("Scripting call %1 refused: %2").arg(change.request.member(), error.message()));
            reply = change.request.createErrorReply(errorName(error.failure()), error.message());
        } catch (const std::exception& error) {
            logger().error(QStringLiteral("Scripting call %1 failed: %2")
                               .arg(change.request.member(), QString::fromUtf8(error.what())));
            reply = change.request.createErrorReply(
                errorName(Scriptable::Failure::failed), QString::fromUtf8(error.what()));
        }
        answer(reply);
    }
}

void ScriptingService::answer(const QDBusMessage& reply)
{
    QDBusConnection bus = m_changes.front().bus;
    m_changes.pop_front();
    bus.send(reply);
}

void ScriptingService::askSsh(const QString& line)
{
    m_waiting = true;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, line] {
        watcher->deleteLater();
        m_waiting = false;
        Change& change = m_changes.front();
        if (const std::optional<QString> refusal = watcher->result()) {
            logger().error(QStringLiteral("Scripting call %1 refused: %2").arg(change.request.member(), *refusal));
            answer(change.request.createErrorReply(errorName(Scriptable::Failure::invalidArgument), *refusal));
        } else {
            // The call runs again from its start on the live document, with the line ssh accepted.
            change.judged = line;
            change.attempts = 0;
        }
        advance();
    });
    watcher->setFuture(QtConcurrent::run([line] { return ConfigValueCheck::sshVerdict(line); }));
}

void ScriptingService::judgeElsewhere(const DeferredVerdict::Awaited& awaited)
{
    m_waiting = true;
    auto* watcher = new QFutureWatcher<DeferredVerdict::Verdict>(this);
    connect(watcher, &QFutureWatcher<DeferredVerdict::Verdict>::finished, this, [this, watcher, awaited] {
        watcher->deleteLater();
        m_waiting = false;
        DeferredVerdict::keep(awaited, watcher->result());
        advance();
    });
    watcher->setFuture(QtConcurrent::run([before = awaited.beforeSource, after = awaited.afterSource] {
        return DeferredVerdict::judge(before, after);
    }));
}

QString ScriptingService::MakeOption(const QString& hostId, const QString& key, const QString& value)
{
    queue([scriptable = m_scriptable, hostId, key, value](const EntryEdit::Judged& judged) {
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
    queue([scriptable = m_scriptable](const EntryEdit::Judged&) {
        scriptable.saveAll();
        return QVariantList();
    });
}
