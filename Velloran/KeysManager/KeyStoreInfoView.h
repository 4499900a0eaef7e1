#pragma once

#include "VelloranCore/Keys/KeyStoreKeysProvider.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The agent panel of the keys manager: tells whether the agent that serves the key store's keys to
// ssh runs and whether new shells point SSH_AUTH_SOCK at it, and offers the one step that helps:
// "Install Agent" when it does not run, the line for the shell's start-up file when the shell points
// elsewhere, "Disable Agent" whenever it runs. It only shows what it is given; the actions go to its
// host through the two signals.
class KeyStoreInfoView : public QWidget {
    Q_OBJECT

public:
    enum class State { ready, notInstalled, misconfigured };

    explicit KeyStoreInfoView(QWidget* parent = nullptr);

    static State stateOf(const KeyStoreKeysProvider::AgentInfo& agent);

    // Shows the state; busy: an install or disable runs, the buttons wait for it; failures: what the
    // last install or disable could not do, shown above the state.
    void setAgent(
        qint64 keysCount, const KeyStoreKeysProvider::AgentInfo& agent, bool busy, const QStringList& failures = {});
    State state() const { return m_state; }

    // The command field and its copy button (none in the other states).
    QLineEdit* commandField() const { return m_commandField; }
    QPushButton* copyCommandButton() const { return m_copyButton; }
    QPushButton* installButton() const { return m_installButton; }
    QPushButton* disableButton() const { return m_disableButton; }
    // All texts shown, joined by line feeds (tests).
    QString shownText() const;

signals:
    void installRequested();
    void disableRequested();

private:
    void rebuild(
        qint64 keysCount, const KeyStoreKeysProvider::AgentInfo& agent, bool busy, const QStringList& failures);
    QWidget* keyCountLine(qint64 keysCount);
    QWidget* commandRow(const QString& command);
    QWidget* helpButton(const QStringList& lines, const QString& name);

    QVBoxLayout* m_layout;
    State m_state = State::notInstalled;
    QLineEdit* m_commandField = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_installButton = nullptr;
    QPushButton* m_disableButton = nullptr;
};
