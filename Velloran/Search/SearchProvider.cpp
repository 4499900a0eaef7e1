#include "SearchProvider.h"

#include "Scripting/Scriptable.h"
#include "SpotlightResponder.h"

#include <QDBusMetaType>

SearchProvider::SearchProvider(SpotlightResponder& responder, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_responder(responder)
    , m_hooks(std::move(hooks))
{
    // Result metas go out as aa{sv}.
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

bool SearchProvider::registerOn(QDBusConnection connection)
{
    return connection.registerObject(
        QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), this, QDBusConnection::ExportAllSlots);
}

QStringList SearchProvider::GetInitialResultSet(const QStringList& terms)
{
    if (!m_responder.hasLiveSource() && m_hooks.openConfiguration) {
        m_hooks.openConfiguration();
    }
    return m_responder.initialResultSet(terms);
}

QStringList SearchProvider::GetSubsearchResultSet(const QStringList& previous_results, const QStringList& terms)
{
    return m_responder.subsearchResultSet(previous_results, terms);
}

QList<QVariantMap> SearchProvider::GetResultMetas(const QStringList& identifiers)
{
    QList<QVariantMap> metas;
    for (const SearchableItem* item : m_responder.resultMetas(identifiers)) {
        metas.append({
            { QStringLiteral("id"), item->uniqueIdentifier },
            { QStringLiteral("name"), item->title },
            { QStringLiteral("description"), item->contentDescription },
        });
    }
    return metas;
}

void SearchProvider::ActivateResult(
    const QString& identifier, [[maybe_unused]] const QStringList& terms, [[maybe_unused]] uint timestamp)
{
    try {
        m_responder.processWithActivity(identifier);
    } catch (const Scriptable::Error& error) {
        sendErrorReply(QStringLiteral("org.quorvex.osx.velloran.Error.NotFound"), error.message());
    } catch (const std::exception& error) {
        sendErrorReply(QStringLiteral("org.quorvex.osx.velloran.Error.Failed"), QString::fromUtf8(error.what()));
    }
}

void SearchProvider::LaunchSearch(const QStringList& terms, [[maybe_unused]] uint timestamp)
{
    if (m_hooks.launchSearch) {
        m_hooks.launchSearch(terms.join(u' '));
    }
}
