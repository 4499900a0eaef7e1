/*
 * Adds two commands to a window's responder: the availability check and the check run on load.
 * Both forward to a CheckAvailabilityResponder, which is owned as a child object. Selection
 * changes are forwarded to that responder so its target stays current. Hosts that a check skips
 * are collected into an informational alert over the document's window.
 */
#include "Wiring/CheckAvailabilityWindowResponder.h"

#include "App/Alert.h"
#include "App/UserEdit.h"

#include <QAction>

CheckAvailabilityWindowResponder::CheckAvailabilityWindowResponder(ConfigFile* document, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_availability(new CheckAvailabilityResponder(document, this))
{
    setObjectName(QStringLiteral("checkAvailabilityResponder"));
    addAction(
        QString::fromLatin1(CheckAvailabilityResponder::selector),
        [this](const ActionSender& sender) {
            // With a sending item, only the all-hosts item checks everything. Without an item, a
            // message that carries no valid value checks all hosts, and one that carries an entry
            // checks the selection.
            const bool allHosts = sender.item
                ? sender.item->objectName() == QLatin1String(CheckAvailabilityResponder::checkAllHostsIdentifier)
                : !sender.value.isValid();
            tellSkipped(m_availability->checkAvailability(allHosts));
        },
        [this](QAction* item) {
            // A command sent without any item is always enabled.
            if (!item) {
                return true;
            }
            const QString identifier = item->objectName();
            if (identifier == QLatin1String(CheckAvailabilityResponder::checkAllHostsIdentifier)) {
                return true;
            }
            // Unknown items are disabled; the selection item and the "all" item are both enabled
            // exactly when the selection can be checked.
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
    // Keeps the inner responder's target in step with the window's selection.
    m_availability->setSelectedEntry(selectedEntry());
}

void CheckAvailabilityWindowResponder::tellSkipped(const QList<CheckAvailabilityResponder::Skipped>& skipped) const
{
    // When nothing was skipped, no alert appears.
    if (skipped.isEmpty()) {
        return;
    }
    QStringList lines;
    for (const CheckAvailabilityResponder::Skipped& host : skipped) {
        lines << host.alias + QStringLiteral(": ") + host.reason;
    }
    // A config full of patterns would make the box taller than the screen: the rest goes to the details.
    constexpr qsizetype shown = 10;
    QString informative
        = tr("These hosts were not checked:") + QStringLiteral("\n\n") + lines.mid(0, shown).join(QLatin1Char('\n'));
    QString details;
    // With 14 skipped hosts, the first 10 lines appear in the text, followed by "…and 4 more", and
    // all 14 go to the details. With 10 or fewer, the details stay empty.
    if (lines.size() > shown) {
        informative
            += QStringLiteral("\n") + tr("\u2026and %1 more, all listed under Show Details.").arg(lines.size() - shown);
        details = lines.join(QLatin1Char('\n'));
    }
    // The alert is placed over the window that the document belongs to.
    Alert::inform(UserEdit::windowOf(m_document), QStringLiteral("availabilityNotChecked"),
        tr("Not every host was checked"), informative, details);
}
