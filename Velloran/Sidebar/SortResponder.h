#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"

#include "Platform/Store/ObservationToken.h"

#include <QPointer>
#include <QTimer>

// Switches a group's sorting by alias on and off, and keeps an automatically sorted group in order
// while the user renames its selected member: 300 ms after the alias last changed, the group gives
// its members new order numbers (once per new alias). Turning sorting on for a group that holds host
// patterns with wildcards warns: ssh takes the first value it finds, and sorting can put `Host *`
// before the hosts it was meant to follow.
class SortResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    static constexpr int renameDelayMs = 300;

    explicit SortResponder(ConfigFile* document, QObject* parent = nullptr);

    bool validate(const QString& selector, QAction* item) const override;
    // The members of the group whose alias holds a wildcard ("*", "?" or "!").
    static QStringList wildcardMembers(const ConfigEntry& group);

protected:
    void selectedEntryDidChange() override;

private:
    void resort();

    QPointer<ConfigFile> m_document;
    ObservationToken m_aliasObservation;
    QTimer m_timer;
    QString m_lastSortedAlias;
};
