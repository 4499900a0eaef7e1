#include "agent/KeyringWatcher.h"

#include "Platform/Keychain/Keychain.h"
#include "Vaultine/KeyStoreService.h"
#include "agent/AgentLog.h"
#include "agent/SecretsCache.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dbus/dbus.h>
#include <map>
#include <poll.h>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");

struct Announcement {
    const char* interface;
    const char* member;
};

constexpr Announcement announcements[] = {
    { "org.freedesktop.Secret.Collection", "ItemCreated" },
    { "org.freedesktop.Secret.Collection", "ItemDeleted" },
    { "org.freedesktop.Secret.Collection", "ItemChanged" },
    { "org.freedesktop.Secret.Service", "CollectionCreated" },
    { "org.freedesktop.Secret.Service", "CollectionDeleted" },
    { "org.freedesktop.Secret.Service", "CollectionChanged" },
    // Locking and unlocking a collection change its "Locked" property.
    { "org.freedesktop.DBus.Properties", "PropertiesChanged" },
};

bool isNoAnswer(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}

// The reply to a question whether an item is unlocked: a deleted item answers with an error.
bool isUnlockedReply(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
        && !qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
}

QDBusMessage lockedQuestion(const QString& itemPath)
{
    QDBusMessage read = QDBusMessage::createMethodCall(
        secretsService, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    read << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Locked");
    return read;
}

// Sends a question to the keyring and waits at most the agent's time limit for the reply. Throws when
// no reply came: the keyring is stopped, hung or gone and could not be started again in time.
QDBusMessage ask(const QDBusMessage& question)
{
    const auto limit = static_cast<int>(SecretsCache::keyringTimeLimit.count());
    const QDBusMessage reply = QDBusConnection::sessionBus().call(question, QDBus::Block, limit);
    if (reply.type() == QDBusMessage::ErrorMessage && isNoAnswer(QDBusError(reply))) {
        qCWarning(lcAgent).noquote() << "The keyring did not answer:" << reply.errorMessage();
        throw KeyStoreService::Error::errSec(Keychain::Statuses::notAvailable);
    }
    return reply;
}

} // namespace

// A connection of its own to the session bus, for the question asked before every signature. QtDBus
// would read the reply on its own thread and hand it over to this one; here the watcher's thread
// writes the question and reads the reply itself when the socket has it. The time limit of all
// questions is kept by one timer: they are asked in order and have the same limit.
class KeyringWatcher::QuestionLine {
public:
    static constexpr std::chrono::microseconds pollingTime { 400 };

    explicit QuestionLine(QObject* owner)
        : m_owner(owner)
    {
        dbus_threads_init_default();
        DBusError error;
        dbus_error_init(&error);
        m_connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (!m_connection || !dbus_connection_get_unix_fd(m_connection, &m_fd)) {
            qCCritical(lcAgent).noquote() << "No bus connection for keyring questions:"
                                          << QString::fromUtf8(dbus_error_is_set(&error) ? error.message : "no socket");
            dbus_error_free(&error);
            return;
        }
        // The agent goes on without the bus: questions then fail, as when the keyring does not answer.
        dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
        // Sending may read a reply into the connection's buffer, after which the socket stays quiet.
        dbus_connection_set_dispatch_status_function(m_connection, &QuestionLine::dispatchStatusChanged, this, nullptr);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_owner, [this] { readReplies(); });
        m_limit.setSingleShot(true);
        QObject::connect(&m_limit, &QTimer::timeout, m_owner, [this] { expire(); });
    }

    ~QuestionLine()
    {
        // Unanswered: their callers are going too.
        for (auto& [id, question] : m_questions) {
            dbus_pending_call_cancel(question.call);
            dbus_pending_call_unref(question.call);
        }
        m_questions.clear();
        m_notifier.reset();
        if (m_connection) {
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
        }
    }

    QuestionLine(const QuestionLine&) = delete;
    QuestionLine& operator=(const QuestionLine&) = delete;

    std::optional<ItemState> ask(const QString& itemPath, std::chrono::microseconds atOnce,
        std::function<void(ItemState)> later, const std::function<void()>& meanwhile)
    {
        DBusPendingCall* call = send(itemPath);
        if (meanwhile) {
            meanwhile();
        }
        if (!call) {
            return ItemState::noAnswer;
        }
        const std::uint64_t id = m_nextId++;
        std::optional<ItemState> answered;
        m_questions.emplace(id, Question { call, [&answered](ItemState state) { answered = state; }, deadline() });
        // Before the notify function is set, which may run it at once.
        m_waitingFor = id;
        dbus_pending_call_set_notify(call, &QuestionLine::replied, new Ticket { this, id },
            [](void* ticket) { delete static_cast<Ticket*>(ticket); });
        waitBriefly(answered, atOnce);
        if (answered) {
            return answered;
        }
        m_questions.at(id).answer = std::move(later);
        if (!m_limit.isActive()) {
            m_limit.start(SecretsCache::keyringTimeLimit);
        }
        return std::nullopt;
    }

private:
    struct Question {
        DBusPendingCall* call = nullptr;
        std::function<void(ItemState)> answer;
        std::chrono::steady_clock::time_point deadline;
    };
    struct Ticket {
        QuestionLine* line;
        std::uint64_t id;
    };

    // The question "Locked?" of the item, sent; nothing when it cannot be asked.
    DBusPendingCall* send(const QString& itemPath)
    {
        const QByteArray path = itemPath.toUtf8();
        if (!m_connection || !dbus_validate_path(path.constData(), nullptr)) {
            return nullptr;
        }
        DBusMessage* message = dbus_message_new_method_call(
            "org.freedesktop.secrets", path.constData(), "org.freedesktop.DBus.Properties", "Get");
        if (!message) {
            return nullptr;
        }
        const char* interface = "org.freedesktop.Secret.Item";
        const char* property = "Locked";
        DBusPendingCall* call = nullptr;
        if (dbus_message_append_args(
                message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID)
            && dbus_connection_send_with_reply(m_connection, message, &call, DBUS_TIMEOUT_INFINITE) && call) {
            dbus_connection_flush(m_connection);
        }
        dbus_message_unref(message);
        return call;
    }

    // Reads replies straight from the socket until the question waited for (m_waitingFor) is answered
    // or the moment is over. For the reply's usual time the thread keeps polling instead of sleeping:
    // waking a sleeping thread costs about as much again as the keyring's answer. Answers to other
    // questions that come meanwhile are handed to the event loop.
    void waitBriefly(const std::optional<ItemState>& answered, std::chrono::microseconds atOnce)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + atOnce;
        const auto stopPolling = start + std::min(atOnce, pollingTime);
        for (;;) {
            dispatch();
            const auto now = std::chrono::steady_clock::now();
            if (answered || now >= until) {
                break;
            }
            pollfd socket { m_fd, POLLIN, 0 };
            const auto left
                = std::chrono::nanoseconds(now < stopPolling ? std::chrono::nanoseconds::zero() : until - now);
            const timespec timeout { static_cast<time_t>(left.count() / 1'000'000'000),
                static_cast<long>(left.count() % 1'000'000'000) };
            const int ready = ::ppoll(&socket, 1, &timeout, nullptr);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            if (ready > 0) {
                readReplies();
            }
        }
        m_waitingFor = 0;
    }

    static std::chrono::steady_clock::time_point deadline()
    {
        return std::chrono::steady_clock::now() + SecretsCache::keyringTimeLimit;
    }

    static void replied(DBusPendingCall* call, void* data)
    {
        const auto* ticket = static_cast<const Ticket*>(data);
        DBusMessage* reply = dbus_pending_call_steal_reply(call);
        const ItemState state = stateOf(reply);
        if (reply) {
            dbus_message_unref(reply);
        }
        ticket->line->finish(ticket->id, state);
    }

    static ItemState stateOf(DBusMessage* reply)
    {
        if (!reply) {
            return ItemState::noAnswer;
        }
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
            const char* name = dbus_message_get_error_name(reply);
            for (const char* noAnswer : { DBUS_ERROR_NO_REPLY, DBUS_ERROR_TIMEOUT, DBUS_ERROR_TIMED_OUT,
                     DBUS_ERROR_SERVICE_UNKNOWN, DBUS_ERROR_DISCONNECTED, DBUS_ERROR_NO_SERVER }) {
                if (name && std::strcmp(name, noAnswer) == 0) {
                    qCWarning(lcAgent).noquote() << "The keyring did not answer:" << name;
                    return ItemState::noAnswer;
                }
            }
            // A deleted item answers with an error: the object is gone.
            return ItemState::lockedOrGone;
        }
        DBusMessageIter arguments;
        if (!dbus_message_iter_init(reply, &arguments)
            || dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT
            || dbus_message_iter_has_next(&arguments)) {
            return ItemState::lockedOrGone;
        }
        DBusMessageIter value;
        dbus_message_iter_recurse(&arguments, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) {
            return ItemState::lockedOrGone;
        }
        dbus_bool_t locked = TRUE;
        dbus_message_iter_get_basic(&value, &locked);
        return locked ? ItemState::lockedOrGone : ItemState::unlocked;
    }

    void finish(std::uint64_t id, ItemState state)
    {
        const auto found = m_questions.find(id);
        if (found == m_questions.end()) {
            return;
        }
        Question question = std::move(found->second);
        m_questions.erase(found);
        dbus_pending_call_unref(question.call);
        if (id == m_waitingFor) {
            question.answer(state);
            return;
        }
        // Later answers go through the event loop: their callers ask again, which must happen neither
        // inside libdbus's dispatching nor in the middle of another question's wait.
        QMetaObject::invokeMethod(
            m_owner, [answer = std::move(question.answer), state] { answer(state); }, Qt::QueuedConnection);
    }

    static void dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* data)
    {
        // Called inside libdbus: the replies are handled on the next turn of the event loop.
        if (status == DBUS_DISPATCH_DATA_REMAINS) {
            auto* line = static_cast<QuestionLine*>(data);
            QMetaObject::invokeMethod(
                line->m_owner, [line] { line->dispatch(); }, Qt::QueuedConnection);
        }
    }

    // Each complete reply read so far runs its question's answer.
    void dispatch()
    {
        while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) { }
    }

    void readReplies()
    {
        // Reads what the socket holds without blocking.
        const bool connected = dbus_connection_read_write(m_connection, 0);
        dispatch();
        if (!connected) {
            qCCritical(lcAgent) << "The bus connection for keyring questions was closed";
            m_notifier->setEnabled(false);
            while (!m_questions.empty()) {
                finish(m_questions.begin()->first, ItemState::noAnswer);
            }
        }
    }

    void expire()
    {
        const auto now = std::chrono::steady_clock::now();
        while (!m_questions.empty() && m_questions.begin()->second.deadline <= now) {
            qCWarning(lcAgent) << "The keyring did not answer within" << SecretsCache::keyringTimeLimit.count() << "ms";
            const auto first = m_questions.begin();
            dbus_pending_call_cancel(first->second.call);
            finish(first->first, ItemState::noAnswer);
        }
        if (!m_questions.empty()) {
            m_limit.start(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_questions.begin()->second.deadline - now)
                + std::chrono::milliseconds(1));
        }
    }

    QObject* m_owner;
    DBusConnection* m_connection = nullptr;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_limit;
    // By id, which is the order of asking and so of the deadlines.
    std::map<std::uint64_t, Question> m_questions;
    std::uint64_t m_nextId = 1;
    // The question waitBriefly waits for; 0 when none.
    std::uint64_t m_waitingFor = 0;
};

KeyringWatcher::KeyringWatcher(QObject* parent)
    : QObject(parent)
    , m_questions(std::make_unique<QuestionLine>(this))
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCCritical(lcAgent) << "No session bus: keyring changes cannot be followed";
        return;
    }
    for (const Announcement& announcement : announcements) {
        bus.connect(secretsService, QString(), QString::fromLatin1(announcement.interface),
            QString::fromLatin1(announcement.member), this, SLOT(keyringAnnounced(QDBusMessage)));
    }
    auto* serviceWatcher = new QDBusServiceWatcher(secretsService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &KeyringWatcher::changed);
}

KeyringWatcher::~KeyringWatcher() = default;

QString KeyringWatcher::privateKeyItemPath(const QByteArray& keyId) const
{
    // The attributes under which the keychain stores a private key item; libsecret adds the schema name.
    const QMap<QString, QString> attributes {
        { QStringLiteral("xdg:schema"), QString::fromLatin1(Keychain::keySchema) },
        { QStringLiteral("class"), QString::fromLatin1(Keychain::keyClassPrivate) },
        { QStringLiteral("applabel"), QString::fromLatin1(keyId.toHex()) },
    };
    QDBusMessage search = QDBusMessage::createMethodCall(
        secretsService, secretsPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = ask(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return {};
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    return unlocked.size() == 1 ? unlocked.first().path() : QString();
}

bool KeyringWatcher::isItemUnlocked(const QString& itemPath) const
{
    return isUnlockedReply(ask(lockedQuestion(itemPath)));
}

std::optional<KeyringWatcher::ItemState> KeyringWatcher::askWhetherItemUnlocked(const QString& itemPath,
    std::chrono::microseconds atOnce, std::function<void(ItemState)> later, const std::function<void()>& meanwhile)
{
    return m_questions->ask(itemPath, atOnce, std::move(later), meanwhile);
}

void KeyringWatcher::keyringAnnounced(const QDBusMessage& message)
{
    qCDebug(lcAgent).noquote() << "Keyring changed:" << message.interface() + '.' + message.member() << message.path();
    emit changed();
}
