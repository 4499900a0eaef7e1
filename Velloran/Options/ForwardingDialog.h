#pragma once

#include "Options/Forwarding.h"
#include "Options/GeneralOptionDialog.h"

#include <optional>
#include <utility>

class ForwardingDisplayView;
class QLabel;
class QLineEdit;
class QRadioButton;

// The sheet that adds a LocalForward or RemoteForward option or changes one: the direction, the
// bind address, port, host and host port, a live diagram and the equivalent ssh command. A field
// takes only what ssh takes (ports 0–65535 in digits, host names and IP addresses); while one holds
// something else the sheet says so and OK stays disabled. Only forwardings that parse into the fields
// are edited here (Forwarding::parse); the others are edited as text.
class ForwardingDialog : public GeneralOptionDialog {
    Q_OBJECT

public:
    explicit ForwardingDialog(QWidget* parent = nullptr);

    ForwardingDisplayView* displayView() const { return m_display; }
    ForwardingType forwardingType() const { return m_type; }
    void setForwardingType(ForwardingType type);
    void toggleForwardingType();
    // The forwarding as the fields hold it now.
    Forwarding forwarding() const;
    // "ssh -nNT -L 8080:localhost:80 web", each word quoted for the shell where needed.
    QString sshCommand() const;
    // Copies the command and tells the user.
    void copyCommandToPasteboard();

    bool isKeyValueValid() const override;

protected:
    void configureNewOption(ConfigEntry& entry, std::optional<Keyword> keyword) override;
    void configureEditing(KeyValue& option) override;
    EntryEdit::Result addOption(ConfigEntry& entry, const EntryEdit::Judged& judged) override;
    EntryEdit::Result updateOption(KeyValue& option, const EntryEdit::Judged& judged) override;
    QString problem() const override;

private:
    void fieldsChanged();

    ForwardingType m_type = ForwardingType::local;
    // The edited option as the fields showed it first, and as the file spells it: confirmed untouched,
    // the line stays as written.
    std::optional<std::pair<ForwardingType, QString>> m_shown;
    QString m_storedSpelling;
    QString m_alias;
    ForwardingDisplayView* m_display;
    QRadioButton* m_localRadio;
    QRadioButton* m_remoteRadio;
    QLineEdit* m_bindAddress;
    QLineEdit* m_port;
    QLineEdit* m_host;
    QLineEdit* m_hostPort;
    QLabel* m_commandLabel;
    QLabel* m_aliasLabel;
    QPushButton* m_copyButton;
};
