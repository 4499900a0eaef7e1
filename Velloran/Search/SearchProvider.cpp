/*
 * Answers the shell's search calls on the GUI thread by handing them to the responder and turning
 * its answers into D-Bus replies. A call that comes over D-Bus while the responder is rebuilding
 * is marked for a delayed reply and queued in m_waiting as a closure holding the message and the
 * connection. answerWaitingCalls runs that queue once indexChanged reports the index is in.
 * Activation turns the responder's exceptions into named D-Bus errors.
 */
#include "SearchProvider.h"

#include "DesktopSearchResponder.h"
#include "Scripting/Scriptable.h"

#include <QDBusMessage>
#include <QDBusMetaType>

#include <utility>

SearchProvider::SearchProvider(DesktopSearchResponder& responder, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_responder(responder)
    , m_hooks(std::move(hooks))
{
    // Result metas go out as aa{sv}.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // The handler checks isRebuilding again, because another rebuild may have started before the
    // signal is handled.
    connect(&m_responder, &DesktopSearchResponder::indexChanged, this, &SearchProvider::answerWaitingCalls);
}

template <class F> auto SearchProvider::whenIndexCurrent(F answer) -> decltype(answer())
{
    // Outside a D-Bus call, message() has no call to reply to later, so the answer is given at
    // once even while rebuilding.
    if (!m_responder.isRebuilding() || !calledFromDBus()) {
        return answer();
    }
    setDelayedReply(true);
    // The call and the connection are copied into the closure so the reply can still be sent after
    // this slot has returned; answer reads the index that is current when it runs.
    m_waiting.append([call = message(), bus = connection(), answer = std::move(answer)]() mutable {
        bus.send(call.createReply(QVariant::fromValue(answer())));
    });
    // With a delayed reply set, Qt D-Bus ignores the slot's return value; the default value only
    // satisfies the signature.
    return decltype(answer())();
}

void SearchProvider::answerWaitingCalls()
{
    if (m_responder.isRebuilding()) {
        return;
    }
    // The queue is swapped out before it runs, so nothing appended while replying changes the list
    // being walked; such calls wait for the next indexChanged.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()>& reply : waiting) {
        reply();
    }
}

bool SearchProvider::registerOn(QDBusConnection connection)
{
    return connection.registerObject(
        QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), this, QDBusConnection::ExportAllSlots);
}

QStringList SearchProvider::GetInitialResultSet(const QStringList& terms)
{
    // Opening the configuration starts a rebuild: the answer waits for it.
    if (!m_responder.isRebuilding() && !m_responder.hasLiveSource() && m_hooks.openConfiguration) {
        // The hook may be empty, in which case the search simply runs on the index as it is.
        m_hooks.openConfiguration();
    }
    return whenIndexCurrent([this, terms] { return m_responder.initialResultSet(terms); });
}

QStringList SearchProvider::GetSubsearchResultSet(const QStringList& previous_results, const QStringList& terms)
{
    return whenIndexCurrent(
        [this, previous_results, terms] { return m_responder.subsearchResultSet(previous_results, terms); });
}

QList<QVariantMap> SearchProvider::GetResultMetas(const QStringList& identifiers)
{
    return whenIndexCurrent([this, identifiers] {
        QList<QVariantMap> metas;
        for (const SearchableItem* item : m_responder.resultMetas(identifiers)) {
            metas.append({
                { QStringLiteral("id"), item->uniqueIdentifier },
                { QStringLiteral("name"), item->title },
                { QStringLiteral("description"), item->contentDescription },
            });
        }
        return metas;
    });
}

void SearchProvider::ActivateResult(
    const QString& identifier, [[maybe_unused]] const QStringList& terms, [[maybe_unused]] uint timestamp)
{
    // refuse decides how an error goes out: sendErrorReply on the current call, or an error
    // message built from the stored call when the reply was delayed.
    const auto activate = [this, identifier](const std::function<void(const QString&, const QString&)>& refuse) {
        try {
            m_responder.processWithActivity(identifier, m_hooks.connectEntry);
        } catch (const Scriptable::Error& error) {
            refuse(QStringLiteral("org.quorvex.osx.velloran.Error.NotFound"), error.message());
        } catch (const std::exception& error) {
            refuse(QStringLiteral("org.quorvex.osx.velloran.Error.Failed"), QString::fromUtf8(error.what()));
        }
    };
    if (!m_responder.isRebuilding() || !calledFromDBus()) {
        activate([this](const QString& name, const QString& text) { sendErrorReply(name, text); });
        return;
    }
    setDelayedReply(true);
    m_waiting.append([activate, call = message(), bus = connection()] {
        // Exactly one reply goes out: the error if refuse was called, otherwise an empty success
        // reply.
        bool refused = false;
        activate([&](const QString& name, const QString& text) {
            refused = true;
            bus.send(call.createErrorReply(name, text));
        });
        if (!refused) {
            bus.send(call.createReply());
        }
    });
}

void SearchProvider::LaunchSearch(const QStringList& terms, [[maybe_unused]] uint timestamp)
{
    if (m_hooks.launchSearch) {
        // For example, the terms {"web", "prod"} become "web prod".
        m_hooks.launchSearch(terms.join(u' '));
    }
}
