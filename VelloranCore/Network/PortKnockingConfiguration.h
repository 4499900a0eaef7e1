#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A host's port-knocking setup: the ports knocked before connecting ("open") and afterwards ("close"),
// the pause after each knock and the address family. Its one-line text form is the value of the
// host's «#VELLORANPortKnocking» option, for example "open(7000:tcp,8000:udp) close(9000:tcp) delay(100) ip(4)".
// Parsing never fails; port ranges are checked when knocking.
class PortKnockingConfiguration {
public:
    enum class PortProtocol { tcp, udp };
    // "tcp" or "udp" exactly; none for any other text.
    static std::optional<PortProtocol> portProtocol(const QString& rawValue);
    static QString rawValue(PortProtocol protocol);

    class Port {
    public:
        // The first "<digits>[:](tcp|udp)" found anywhere in the item (letters in any case); none when
        // the item holds no digit. Digits that do not fit a 64-bit integer give port 0.
        static std::optional<Port> fromConfig(const QString& config);
        // The stored form {"number": …, "protocol": "tcp"|"udp"}; none when a key is missing or wrong.
        static std::optional<Port> fromJson(const QJsonValue& value);

        int64_t number() const { return m_number; }
        // number + ":" + "tcp" or "udp".
        QString description() const;
        QJsonObject toJson() const;
        bool operator==(const Port&) const = default;

        PortProtocol protocol = PortProtocol::tcp;

    private:
        Port(int64_t number, PortProtocol protocol);

        int64_t m_number = 0;
    };

    static constexpr int64_t defaultDelay = 100;
    static constexpr bool defaultIPv6 = false;

    PortKnockingConfiguration(
        std::vector<Port> openSequence, std::vector<Port> closeSequence, int64_t delay, bool ipv6);
    // Parses the text form; keys are found in any case and in any order, missing parts are empty, a
    // missing delay is `defaultDelay`, and only "ip(6)" selects IPv6.
    explicit PortKnockingConfiguration(const QString& config);
    // The stored form with the keys "openSequence", "closeSequence", "delay" and "ipv6", all required.
    static std::optional<PortKnockingConfiguration> fromJson(const QJsonValue& value);

    const std::vector<Port>& openSequence() const { return m_openSequence; }
    const std::vector<Port>& closeSequence() const { return m_closeSequence; }
    int64_t delay() const { return m_delay; }
    bool ipv6() const { return m_ipv6; }

    // The text form; empty when both sequences are empty.
    QString description() const;
    QJsonObject toJson() const;
    bool operator==(const PortKnockingConfiguration&) const = default;

private:
    std::vector<Port> m_openSequence;
    std::vector<Port> m_closeSequence;
    int64_t m_delay = defaultDelay;
    bool m_ipv6 = defaultIPv6;
};
