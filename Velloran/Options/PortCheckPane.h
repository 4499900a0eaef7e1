#pragma once

#include "Options/AuthenticationChild.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PortKnockingPane;
class QLabel;
class QMenu;
class QPushButton;

// The port-check pane of the authentication sheet: whether the host's ssh port answers, checked
// when the sheet opens and on request, and the knocking of the open or close sequence being edited
// (stored or not), followed by a new check. Each check has a number: a result of an older check that
// arrives after a newer one started is dropped.
class PortCheckPane : public QWidget, public AuthenticationChild {
    Q_OBJECT

public:
    enum class Status { none, checking, knocking, available, unavailable };

    // Checks a host's port; `done` gets whether it answered (on the GUI thread).
    using Checker = std::function<void(qint64 port, const QString& host, std::function<void(bool available)> done)>;

    explicit PortCheckPane(QWidget* parent = nullptr);

    // Replaces the port check (tests); the default asks PortAvailabilityService.
    void setChecker(Checker checker);

    Status status() const { return m_status; }
    QLabel* statusLabel() const { return m_statusText; }
    QMenu* portMenu() const { return m_menu; }
    std::optional<qint64> port() const { return m_port; }
    const std::optional<QString>& host() const { return m_host; }

    void checkAvailability();
    // Knocks the open ("open") or close ("close") sequence being edited, then checks again.
    void runKnockSequence(const QString& identifier);

    void clear() override;
    void load(const ConfigEntry& entry, const KeychainItem& item) override;
    void attach(const QList<QWidget*>& siblings) override;
    EntryEdit::Result store(ConfigEntry&) override { return {}; }

signals:
    void statusChanged(PortCheckPane::Status status);

private:
    void setStatus(Status status);
    void validateMenu();

    Checker m_checker;
    std::optional<qint64> m_port;
    std::optional<QString> m_host;
    QPointer<PortKnockingPane> m_delegate;
    quint64 m_generation = 0;
    Status m_status = Status::none;
    QLabel* m_statusLight;
    QLabel* m_statusText;
    QPushButton* m_checkButton;
    QPushButton* m_menuButton;
    QMenu* m_menu;
};
