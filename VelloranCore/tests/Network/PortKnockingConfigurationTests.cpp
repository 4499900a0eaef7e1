/*
 * Tests PortKnockingConfiguration: parsing knock text into open and close sequences, delay and IP
 * family; printing it back with description(); round trips through text and JSON; and rejection of
 * incomplete JSON. sequenceText joins the description of each port, which gives a compact form to
 * compare sequences with.
 */
#include "VelloranCore/Network/PortKnockingConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using Config = PortKnockingConfiguration;
using Protocol = PortKnockingConfiguration::PortProtocol;

namespace {

// "7000:tcp,8000:udp" style text of a sequence.
QString sequenceText(const std::vector<Config::Port>& ports)
{
    QStringList items;
    for (const auto& port : ports) {
        items.append(port.description());
    }
    return items.join(QLatin1Char(','));
}

Config::Port port(const char* text)
{
    // Dereferences without a check, so it may only be given text that parses; "7001", for example,
    // gives 7001:tcp.
    return *Config::Port::fromConfig(QString::fromLatin1(text));
}

} // namespace

// name becomes the gtest case name; open and close use the form that sequenceText produces.
struct ParseCase {
    const char* name;
    const char* text;
    const char* open;
    const char* close;
    int64_t delay;
    bool ipv6;
    const char* description;
};

class PortKnockingParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(PortKnockingParse, ParsesAndPrints)
{
    const ParseCase& item = GetParam();
    const Config config(QString::fromUtf8(item.text));
    EXPECT_EQ(sequenceText(config.openSequence()), QString::fromLatin1(item.open));
    EXPECT_EQ(sequenceText(config.closeSequence()), QString::fromLatin1(item.close));
    EXPECT_EQ(config.delay(), item.delay);
    EXPECT_EQ(config.ipv6(), item.ipv6);
    EXPECT_EQ(config.description(), QString::fromLatin1(item.description));
}

// Defaults show in these cases: empty text gives delay 100 over IPv4 and an empty description.
// With no open ports, the description starts with a blank, as in " close(1:udp) delay(100) ip(4)".
// An oversized port becomes 0, an oversized delay falls back to 100, and an ip value other than 6
// means IPv4.
INSTANTIATE_TEST_SUITE_P(Cases, PortKnockingParse,
    ::testing::Values(ParseCase { "empty", "", "", "", 100, false, "" },
        ParseCase { "full", "ip(6) delay(250) close(9000) open(7000:tcp,8000:udp)", "7000:tcp,8000:udp", "9000:tcp",
            250, true, "open(7000:tcp,8000:udp) close(9000:tcp) delay(250) ip(6)" },
        ParseCase { "closeOnly", "close(1:udp)", "", "1:udp", 100, false, " close(1:udp) delay(100) ip(4)" },
        ParseCase { "upperCaseKeys", "OPEN(5) DELAY(7) IP(6)", "5:tcp", "", 7, true, "open(5:tcp) delay(7) ip(6)" },
        ParseCase { "ip4", "open(5) ip(4)", "5:tcp", "", 100, false, "open(5:tcp) delay(100) ip(4)" },
        ParseCase { "otherIp", "open(5) ip(5)", "5:tcp", "", 100, false, "open(5:tcp) delay(100) ip(4)" },
        // Items are searched, not anchored: blanks and text around the digits are tolerated, items
        // without digits and empty items are dropped.
        ParseCase { "looseItems", "open( 1:udp,,abc,x2y, 3 udp)", "1:udp,2:tcp,3:tcp", "", 100, false,
            "open(1:udp,2:tcp,3:tcp) delay(100) ip(4)" },
        ParseCase {
            "portTooLarge", "open(99999999999999999999)", "0:tcp", "", 100, false, "open(0:tcp) delay(100) ip(4)" },
        ParseCase { "delayTooLarge", "open(1) delay(99999999999999999999)", "1:tcp", "", 100, false,
            "open(1:tcp) delay(100) ip(4)" },
        ParseCase { "nothingRecognisable", "knock knock", "", "", 100, false, "" },
        // The protocol pattern takes any case, and so does the choice: "UDP" knocks UDP.
        ParseCase { "upperCaseUdp", "open(53:UDP,54Udp)", "53:udp,54:udp", "", 100, false,
            "open(53:udp,54:udp) delay(100) ip(4)" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortKnockingConfiguration, PrintThenParseGivesTheSameConfiguration)
{
    // The port without a protocol reads as tcp, so the parsed description must equal this
    // configuration.
    const Config original({ port("7000:udp"), port("7001") }, { port("9000:tcp") }, 42, true);
    EXPECT_EQ(Config(original.description()), original);

    const Config closeOnly({}, { port("1") }, 0, false);
    EXPECT_EQ(Config(closeOnly.description()), closeOnly);

    // With no ports the description is empty, and parsing it brings back the defaults, so delay 5
    // and IPv6 are lost.
    const Config noPorts({}, {}, 5, true);
    EXPECT_EQ(noPorts.description(), QString());
    EXPECT_EQ(Config(noPorts.description()), Config({}, {}, 100, false));
}

TEST(PortKnockingConfiguration, PortProtocolIsSettable)
{
    auto item = port("22");
    EXPECT_EQ(item.protocol, Protocol::tcp);
    item.protocol = Protocol::udp;
    EXPECT_EQ(item.description(), QStringLiteral("22:udp"));
    // Text with no digits gives no port.
    EXPECT_FALSE(Config::Port::fromConfig(QStringLiteral("tcp")));
    EXPECT_EQ(Config::portProtocol(QStringLiteral("udp")), Protocol::udp);
    // portProtocol matches only the exact lower-case word, unlike the text parser, which accepted
    // "UDP" above.
    EXPECT_FALSE(Config::portProtocol(QStringLiteral("UDP")));
}

TEST(PortKnockingConfiguration, JsonRoundTripAndRequiredKeys)
{
    const Config original({ port("7000:udp") }, {}, 300, true);
    const QJsonObject json = original.toJson();
    // QJsonObject keeps its keys sorted, which fixes the order in this compact text.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"closeSequence":[],"delay":300,"ipv6":true,"openSequence":[{"number":7000,"protocol":"udp"}]})"));
    EXPECT_EQ(Config::fromJson(json), original);

    // Each of the four keys is required: removing any one of them makes fromJson fail.
    for (const char* key : { "openSequence", "closeSequence", "delay", "ipv6" }) {
        QJsonObject missing = json;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(Config::fromJson(missing)) << key;
    }
    QJsonObject badProtocol = json;
    // A protocol other than tcp or udp makes the whole record invalid.
    badProtocol[QStringLiteral("openSequence")]
        = QJsonArray { QJsonObject { { "number", 1 }, { "protocol", "sctp" } } };
    EXPECT_FALSE(Config::fromJson(badProtocol));
    QJsonObject fractionalDelay = json;
    // delay must be a whole number, so 1.5 is rejected instead of being rounded.
    fractionalDelay[QStringLiteral("delay")] = 1.5;
    EXPECT_FALSE(Config::fromJson(fractionalDelay));
}
