#include "PortAvailabilityService.h"

#include "HostConnection.h"
#include "PortCheckQueue.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"

#include <QPointer>

namespace {

const Logger& log()
{
    static const Logger logger = Logger::core(QStringLiteral("PortAvailabilityService"));
    return logger;
}

} // namespace

// One entry of a list request, read on the main thread. The entry itself is found again through its
// store and id, so a closed document or a deleted entry is noticed instead of touched.
struct PortAvailabilityService::Candidate {
    QPointer<Store> store;
    ObjectID id;
    bool selected = false;
    QString host;
    int64_t port = 22;

    ConfigEntry* liveEntry() const { return store ? store->objectWithID<ConfigEntry>(id) : nullptr; }
};

PortAvailabilityService& PortAvailabilityService::defaultService()
{
    // Never destroyed: checks still running at exit must not be waited for.
    static PortAvailabilityService* const service = new PortAvailabilityService();
    return *service;
}

PortAvailabilityService::PortAvailabilityService()
    : m_background(std::make_unique<PortCheckQueue>(
        Bundle::mainIdentifier() + QStringLiteral(".avail-bg-queue"), QThread::LowPriority))
    , m_interactive(std::make_unique<PortCheckQueue>(
          Bundle::mainIdentifier() + QStringLiteral(".avail-in-queue"), QThread::HighestPriority))
    , m_entryCheckPrepareQueue(Bundle::mainIdentifier() + QStringLiteral(".avail-en-queue"))
{
}

PortAvailabilityService::~PortAvailabilityService()
{
    // The prepare queue's worker may still queue checks: let it finish first.
    m_entryCheckPrepareQueue.sync([] {});
    m_background->clear();
    m_interactive->clear();
    m_background->waitForDone();
    m_interactive->waitForDone();
}

PortCheckQueue& PortAvailabilityService::queue(Priority priority) const
{
    return priority == Priority::interactive ? *m_interactive : *m_background;
}

PortAvailabilityService::CheckResult PortAvailabilityService::check(const QString& host, int64_t port)
{
    try {
        // Out-of-range ports would reach the resolver as text and wrap into another port.
        if (port < 1 || port > 65535) {
            throw Socket::Error(Socket::SOCKET_ERR_INVALID_PORT,
                QStringLiteral("The port specified is invalid. Must be in the range of 1-65535."));
        }
        Socket socket(Socket::ProtocolFamily::inet, Socket::SocketType::stream, Socket::SocketProtocol::tcp);
        socket.setWriteTimeout(timeout);
        socket.setReadTimeout(timeout);
        socket.connect(host, int32_t(port), timeout, false);
        const QString text = socket.readString();
        log().debug([&] {
            return QStringLiteral("Check host=%1 port=%2 availability ok msg=%3")
                .arg(host, QString::number(port), text);
        });
        socket.close();
        return CheckResult::success(text);
    } catch (const Socket::Error& error) {
        log().error(
            QStringLiteral("Check host=%1 port=%2 error=%3").arg(host, QString::number(port), error.description()));
        return CheckResult::failure(error);
    }
}

void PortAvailabilityService::addCheck(const HostConnection& connection, Priority priority, Callback callback)
{
    addCheck(connection.sshPort(), connection.sshHost(), priority, std::move(callback));
}

void PortAvailabilityService::addCheck(int64_t port, const QString& host, Priority priority, Callback callback)
{
    queue(priority).start([port, host, callback = std::move(callback)] {
        CheckResult result = check(host, port);
        DispatchQueue::main().async([callback, result = std::move(result)] { callback(result); });
    });
}

void PortAvailabilityService::addChecks(const QList<ConfigEntry*>& entries)
{
    // Entries belong to the main thread: everything needed is read here, before the work moves on.
    auto candidates = std::make_shared<std::vector<Candidate>>();
    candidates->reserve(size_t(entries.size()));
    for (ConfigEntry* entry : entries) {
        Candidate candidate;
        candidate.store = entry->store();
        candidate.id = entry->objectID();
        candidate.selected = entry->canBeUsedForAvailabilityCheck();
        // The host as ssh reads it: the model keeps the file's quotes.
        candidate.host = ConfigValue(Keyword::Hostname, entry->sshHost()).word();
        candidate.port = entry->sshPort();
        candidates->push_back(std::move(candidate));
    }
    m_entryCheckPrepareQueue.async([this, candidates] { prepare(candidates); });
}

void PortAvailabilityService::prepare(std::shared_ptr<std::vector<Candidate>> candidates)
{
    log().debug([&] { return QStringLiteral("Add entries count=%1 to check queue.").arg(candidates->size()); });
    auto selected = std::make_shared<std::vector<Candidate>>();
    for (const Candidate& candidate : *candidates) {
        if (candidate.selected) {
            selected->push_back(candidate);
        }
    }
    if (selected->empty()) {
        return;
    }
    // Posted, not waited for: the results below are posted later, so they always come after it.
    DispatchQueue::main().async([selected] {
        for (const Candidate& candidate : *selected) {
            if (ConfigEntry* entry = candidate.liveEntry()) {
                entry->setAvailability(HostAvailability::check);
            }
        }
    });
    m_background->clear();
    for (const Candidate& candidate : *selected) {
        m_background->start([candidate] {
            const bool available = check(candidate.host, candidate.port).isSuccess();
            DispatchQueue::main().async([candidate, available] {
                if (ConfigEntry* entry = candidate.liveEntry()) {
                    entry->setAvailability(available ? HostAvailability::available : HostAvailability::unavailable);
                }
            });
        });
    }
}
