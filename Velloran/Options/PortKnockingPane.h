#pragma once

#include "Options/AuthenticationChild.h"

#include "VelloranCore/Network/PortKnockingConfiguration.h"

#include <QWidget>

#include <optional>

class QLabel;
class QRadioButton;
class QSpinBox;
class TokenField;

// The port-knocking pane of the authentication sheet: the ports knocked to open the host's ssh port
// and to close it again, each a token ("7000:udp") whose protocol is chosen from the token's menu,
// the pause between knocks and the IP version. A typed port is read as the core reads it
// (PortKnockingConfiguration::Port::fromConfig) and taken only from 1 to 65535; the pause is set
// within 0–10,000 ms. What the user did not touch is stored as it was, a longer stored pause included.
class PortKnockingPane : public QWidget, public AuthenticationChild {
    Q_OBJECT

public:
    static constexpr int maximumDelay = 10000;

    explicit PortKnockingPane(QWidget* parent = nullptr);

    TokenField* openPortsTokenField() const { return m_open; }
    TokenField* closePortsTokenField() const { return m_close; }
    QSpinBox* delayField() const { return m_delay; }
    QLabel* messageLabel() const { return m_message; }

    // The token object of a typed port ("53:UDP" → "53:udp"); none when it is refused.
    static std::optional<QString> portToken(const QString& text);
    // The configuration as edited now (not as stored).
    PortKnockingConfiguration currentConfiguration() const;

    void clear() override;
    void load(const ConfigEntry& entry, const KeychainItem& item) override;
    void attach(const QList<QWidget*>&) override { }
    EntryEdit::Result store(ConfigEntry& entry) override;

signals:
    void configurationChanged();

private:
    void setupField(TokenField* field);
    std::vector<PortKnockingConfiguration::Port> ports(const TokenField* field) const;

    TokenField* m_open;
    TokenField* m_close;
    QSpinBox* m_delay;
    QRadioButton* m_ipv4;
    QRadioButton* m_ipv6;
    QLabel* m_info;
    QLabel* m_message;
    // The host's configuration as stored, and as the pane showed it when loaded (the delay within the
    // field's range): what the user did not touch is stored as it was.
    std::optional<PortKnockingConfiguration> m_loaded;
    std::optional<PortKnockingConfiguration> m_shown;
};
