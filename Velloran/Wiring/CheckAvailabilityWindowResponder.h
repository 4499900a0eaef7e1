#pragma once

#include "App/Responder.h"
#include "Connect/CheckAvailabilityResponder.h"
#include "MainWindow/MainWindowContext.h"

#include <QPointer>

class ConfigFile;

// Puts a window's availability checks into its command routing: "checkAvailability:" from a menu or
// toolbar item, or with an entry as its value, checks the selected host (or the hosts of the selected
// group); from the item "check_availability_all_hosts", or sent with neither, it checks every active
// host of the document. The items "check_availability" and "check_availability_all" are enabled
// while the selection can be checked, "check_availability_all_hosts" always. Hosts a command cannot
// check are named in an alert over the document's window, each with the reason.
class CheckAvailabilityWindowResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    explicit CheckAvailabilityWindowResponder(ConfigFile* document, QObject* parent = nullptr);

    CheckAvailabilityResponder* availability() const { return m_availability; }

protected:
    void selectedEntryDidChange() override;

private:
    void tellSkipped(const QList<CheckAvailabilityResponder::Skipped>& skipped) const;

    QPointer<ConfigFile> m_document;
    CheckAvailabilityResponder* m_availability;
};
