#include "Wiring/CheckAvailabilityWindowResponder.h"

#include "Connect/CheckAvailabilityResponder.h"

#include <QAction>

CheckAvailabilityWindowResponder::CheckAvailabilityWindowResponder(ConfigFile* document, QObject* parent)
    : Responder(parent)
    , m_availability(new CheckAvailabilityResponder(document, this))
{
    setObjectName(QStringLiteral("checkAvailabilityResponder"));
    addAction(
        QString::fromLatin1(CheckAvailabilityResponder::selector),
        [this](const ActionSender& sender) {
            const bool allHosts = sender.item
                ? sender.item->objectName() == QLatin1String(CheckAvailabilityResponder::checkAllHostsIdentifier)
                : !sender.value.isValid();
            m_availability->checkAvailability(allHosts);
        },
        [this](QAction* item) {
            if (!item) {
                return true;
            }
            const QString identifier = item->objectName();
            if (identifier == QLatin1String(CheckAvailabilityResponder::checkAllHostsIdentifier)) {
                return true;
            }
            if (identifier != QLatin1String(CheckAvailabilityResponder::checkSelectionIdentifier)
                && identifier != QLatin1String(CheckAvailabilityResponder::checkAllIdentifier)) {
                return false;
            }
            return m_availability->validate(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier));
        });
    addAction(QStringLiteral("checkAvailabilityOnLoad"),
        [this](const ActionSender&) { m_availability->checkAvailabilityOnLoad(); });
}

void CheckAvailabilityWindowResponder::selectedEntryDidChange()
{
    m_availability->setSelectedEntry(selectedEntry());
}
