/*
 * Shows whether the host's ssh port answers and lets the user knock the open or close sequence
 * being edited in the sibling PortKnockingPane. load() only records the port and host. attach()
 * finds the knocking sibling and starts the first check with what load() recorded, so load() has
 * to come first. Each check or knock increments m_generation and captures the new number, and a
 * reply is applied only if the number still matches and the pane still exists. clear() also
 * increments it, so replies meant for the previous entry are dropped.
 */
#include "Options/PortCheckPane.h"

#include "Options/PortKnockingPane.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Network/HostConnection.h"
#include "VelloranCore/Network/PortAvailabilityService.h"
#include "VelloranCore/Network/PortKnockingService.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>

namespace {

// Every string of this pane uses the "PortCheckChildController" translation context, so
// translations must be filed under that name.
QString translated(const char* text)
{
    return QCoreApplication::translate("PortCheckChildController", text);
}

// Draws the status light: a 12×12 transparent pixmap holding an antialiased circle filled with the
// colour and outlined in a shade darker by darker(130).
QPixmap light(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(130));
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return pixmap;
}

} // namespace

PortCheckPane::PortCheckPane(QWidget* parent)
    : QWidget(parent)
    , m_statusLight(new QLabel(this))
    , m_statusText(new QLabel(this))
    , m_checkButton(new QPushButton(translated("Check Again"), this))
    , m_menuButton(new QPushButton(translated("Knock"), this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("portCheckPane"));
    m_statusLight->setObjectName(QStringLiteral("portStatusImageView"));
    m_statusText->setObjectName(QStringLiteral("portStatusTextField"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_checkButton->setObjectName(QStringLiteral("checkAvailabilityButton"));
    m_checkButton->setAutoDefault(false);
    m_menuButton->setObjectName(QStringLiteral("portMenuButton"));
    m_menuButton->setAutoDefault(false);
    m_menuButton->setMenu(m_menu);
    m_menu->setObjectName(QStringLiteral("portMenu"));
    QAction* open = m_menu->addAction(
        translated("Knock Open Sequence"), this, [this] { runKnockSequence(QStringLiteral("open")); });
    open->setObjectName(QStringLiteral("open"));
    QAction* close = m_menu->addAction(
        translated("Knock Close Sequence"), this, [this] { runKnockSequence(QStringLiteral("close")); });
    close->setObjectName(QStringLiteral("close"));
    connect(m_menu, &QMenu::aboutToShow, this, &PortCheckPane::validateMenu);
    connect(m_checkButton, &QPushButton::clicked, this, &PortCheckPane::checkAvailability);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_statusLight);
    layout->addWidget(m_statusText, 1);
    layout->addWidget(m_menuButton);
    layout->addWidget(m_checkButton);
    // The default checker queues an interactive-priority check with the shared service and reduces
    // its result to success or failure; setChecker() replaces it.
    m_checker = [](qint64 port, const QString& host, std::function<void(bool)> done) {
        PortAvailabilityService::defaultService().addCheck(port, host, PortAvailabilityService::Priority::interactive,
            [done](const PortAvailabilityService::CheckResult& result) { done(result.isSuccess()); });
    };
    // Starting in none sets the light, tooltip and accessible name before any entry is loaded.
    setStatus(Status::none);
}

void PortCheckPane::setChecker(Checker checker)
{
    m_checker = std::move(checker);
}

void PortCheckPane::setStatus(Status status)
{
    m_status = status;
    // The first colour is kept for none, checking and knocking; only available and unavailable set
    // their own. For none the text stays empty, leaving only the light and its tooltip.
    QColor colour(0x9a, 0x9a, 0x9a);
    QString text;
    QString tip;
    switch (status) {
    case Status::none:
        tip = translated("Port status is not available.");
        break;
    case Status::checking:
        text = translated("Checking...");
        tip = translated("Port status is not available.");
        break;
    case Status::knocking:
        text = translated("Knocking...");
        tip = translated("Port knocking is in progress.");
        break;
    case Status::available:
        colour = QColor(0x28, 0xb4, 0x46);
        text = translated("SSH Available");
        tip = translated("SSH port is open");
        break;
    case Status::unavailable:
        colour = QColor(0xe0, 0x3a, 0x3a);
        text = translated("SSH Unavailable");
        tip = translated("SSH port is closed");
        break;
    }
    m_statusLight->setPixmap(light(colour));
    m_statusLight->setToolTip(tip);
    // The tooltip doubles as the accessible name, so assistive tools get the same status that
    // hovering shows.
    m_statusLight->setAccessibleName(tip);
    m_statusText->setText(text);
    // Emitted on every call, even when the status is unchanged.
    emit statusChanged(status);
}

void PortCheckPane::checkAvailability()
{
    // The generation is incremented and the status set to checking before the early return.
    // Without a port, host or checker, the pane therefore stays in checking, and any reply still
    // in flight is discarded.
    const quint64 generation = ++m_generation;
    setStatus(Status::checking);
    if (!m_port || !m_host || !m_checker) {
        return;
    }
    // The guard lets the callback find out whether the pane was destroyed before the answer came.
    QPointer<PortCheckPane> guard(this);
    m_checker(*m_port, *m_host, [guard, generation](bool available) {
        // A late answer of an older check never overwrites the answer of a newer one.
        if (guard && guard->m_generation == generation) {
            guard->setStatus(available ? Status::available : Status::unavailable);
        }
    });
}

void PortCheckPane::runKnockSequence(const QString& identifier)
{
    // Returns silently without a knocking sibling to read the sequence from, or without a host to
    // knock at.
    if (!m_delegate || !m_host) {
        return;
    }
    using Type = PortKnockingService::KnockingSequenceType;
    std::optional<Type> type;
    // Any identifier other than "open" or "close" is ignored.
    if (identifier == QLatin1String("open")) {
        type = Type::open;
    } else if (identifier == QLatin1String("close")) {
        type = Type::close;
    }
    if (!type) {
        return;
    }
    // The connection carries the sequence as currently edited, not as stored. It is captured by
    // value, so the pool task never reads the widgets.
    const HostConnection connection(*m_host, m_port, m_delegate->currentConfiguration());
    // A knock takes its own generation. If Check Again or clear() runs meanwhile, the knock is
    // superseded and its follow-up check does not run.
    const quint64 generation = ++m_generation;
    setStatus(Status::knocking);
    QPointer<PortCheckPane> guard(this);
    // knock() runs on a pool thread. The follow-up is queued on qApp so that checkAvailability()
    // runs on the GUI thread, and only if the pane still exists and nothing newer has started.
    QThreadPool::globalInstance()->start([connection, type, guard, generation] {
        PortKnockingService::defaultService().knock(connection, *type);
        QMetaObject::invokeMethod(
            qApp,
            [guard, generation] {
                if (guard && guard->m_generation == generation) {
                    guard->checkAvailability();
                }
            },
            Qt::QueuedConnection);
    });
}

void PortCheckPane::validateMenu()
{
    // The delegate's configuration is read once each time the menu opens. An item is enabled only
    // when a knocking sibling exists and its sequence has at least one port; items are matched by
    // the object names set in the constructor.
    const auto configuration = m_delegate ? std::optional(m_delegate->currentConfiguration()) : std::nullopt;
    for (QAction* item : m_menu->actions()) {
        if (item->objectName() == QLatin1String("open")) {
            item->setEnabled(configuration && !configuration->openSequence().empty());
        } else if (item->objectName() == QLatin1String("close")) {
            item->setEnabled(configuration && !configuration->closeSequence().empty());
        }
    }
}

void PortCheckPane::clear()
{
    // Incrementing the generation drops the answers of checks and knocks started for the previous
    // entry.
    ++m_generation;
    m_port.reset();
    m_host.reset();
    setStatus(Status::none);
}

void PortCheckPane::load(const ConfigEntry& entry, const KeychainItem&)
{
    // Only records where to check; no check starts until attach().
    m_port = entry.sshPort();
    m_host = ConfigValue(Keyword::Hostname, entry.sshHost()).word();
}

void PortCheckPane::attach(const QList<QWidget*>& siblings)
{
    // Reset first, so that a sibling list without a PortKnockingPane leaves no stale delegate; the
    // first match wins.
    m_delegate = nullptr;
    for (QWidget* sibling : siblings) {
        if (auto* knocking = qobject_cast<PortKnockingPane*>(sibling)) {
            m_delegate = knocking;
            break;
        }
    }
    // Attaching is what starts an entry's first check.
    checkAvailability();
}
