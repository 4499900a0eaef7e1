/*
 * Builds the keyword tables once from caseNames: display names, raw values and a hash from raw
 * value to case. fromRawValue matches exactly, while forKey lowercases first. spelling
 * binary-searches a sorted list of both spellings and returns a pointer into the static tables,
 * which lives as long as the process and can therefore be shared by KeyText. Group, type, default
 * and help are read from KeywordDefinitions under the keyword's name, and helpPage wraps help text
 * in a styled HTML page.
 */
#include "Keyword.h"

#include "KeywordDefinitions.h"
#include "Regex.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Entry i is the case name of Case(i), so this list must follow the enum's order and hold
// caseCount entries.
const char16_t* const caseNames[Keyword::caseCount] = { u"VELLORANTemplate", u"VELLORANTerminal",
    u"VELLORANConnectionCommand", u"VELLORANPassword", u"VELLORANPortKnocking", u"VELLORANIcon", u"VELLORANShortcut",
    u"VELLORANGroup", u"VELLORANTags", u"Host", u"HostbasedAcceptedAlgorithms", u"AddKeysToAgent", u"AddressFamily",
    u"BatchMode", u"BindAddress", u"BindInterface", u"CanonicalDomains", u"CanonicalizeFallbackLocal",
    u"CanonicalizeHostname", u"CanonicalizeMaxDots", u"CanonicalizePermittedCNAMEs", u"CASignatureAlgorithms",
    u"CertificateFile", u"ChallengeResponseAuthentication", u"CheckHostIP", u"Ciphers", u"ClearAllForwardings",
    u"Compression", u"ConnectionAttempts", u"ConnectTimeout", u"ControlMaster", u"ControlPath", u"ControlPersist",
    u"DynamicForward", u"EnableSSHKeysign", u"EscapeChar", u"ExitOnForwardFailure", u"FingerprintHash", u"ForwardAgent",
    u"ForwardX11", u"ForwardX11Timeout", u"ForwardX11Trusted", u"GatewayPorts", u"GlobalKnownHostsFile",
    u"GSSAPIAuthentication", u"GSSAPIDelegateCredentials", u"HashKnownHosts", u"HostbasedAuthentication",
    u"HostKeyAlgorithms", u"HostKeyAlias", u"Hostname", u"IdentitiesOnly", u"IdentityFile", u"IdentityAgent",
    u"IgnoreUnknown", u"Include", u"IPQoS", u"KbdInteractiveAuthentication", u"KbdInteractiveDevices", u"KexAlgorithms",
    u"KnownHostsCommand", u"LocalCommand", u"LocalForward", u"LogLevel", u"LogVerbose", u"MACs",
    u"NoHostAuthenticationForLocalhost", u"NumberOfPasswordPrompts", u"PasswordAuthentication", u"PermitLocalCommand",
    u"PermitRemoteOpen", u"PKCS11Provider", u"Port", u"PreferredAuthentications", u"ProxyCommand", u"ProxyJump",
    u"ProxyUseFdpass", u"PubkeyAcceptedAlgorithms", u"PubkeyAuthentication", u"RekeyLimit", u"RemoteCommand",
    u"RemoteForward", u"RequestTTY", u"RevokedHostKeys", u"SecurityKeyProvider", u"SendEnv", u"ServerAliveCountMax",
    u"ServerAliveInterval", u"SetEnv", u"StreamLocalBindMask", u"StreamLocalBindUnlink", u"StrictHostKeyChecking",
    u"SyslogFacility", u"TCPKeepAlive", u"Tunnel", u"TunnelDevice", u"UpdateHostKeys", u"UseKeychain", u"User",
    u"UserKnownHostsFile", u"VerifyHostKeyDNS", u"VisualHostKey", u"XAuthLocation", u"Unknown" };

struct Tables {
    // Both arrays are indexed by case value; Unknown's raw value stays empty.
    std::array<QString, Keyword::caseCount> rawValues;
    std::array<QString, Keyword::caseCount> names;
    QHash<QString, Keyword::Case> byRawValue;
};

const Tables& tables()
{
    static const Tables tables = [] {
        Tables t;
        for (int i = 0; i < Keyword::caseCount; ++i) {
            const auto keyword = Keyword::Case(i);
            const QString caseName = QString::fromUtf16(caseNames[i]);
            // Unknown gets a name but no raw value. Application keywords get "#" in both forms:
            // VELLORANIcon gives "#VELLORANIcon" and "#velloranicon", while Hostname gives
            // "Hostname" and "hostname".
            if (keyword == Keyword::Unknown) {
                t.names[i] = caseName;
            } else if (keyword <= Keyword::VELLORANTags) {
                t.names[i] = u'#' + caseName;
                t.rawValues[i] = u'#' + caseName.toLower();
            } else {
                t.names[i] = caseName;
                t.rawValues[i] = caseName.toLower();
            }
            // Unknown is inserted too, under its empty raw value, so fromRawValue("") gives
            // Unknown.
            t.byRawValue.insert(t.rawValues[i], keyword);
        }
        return t;
    }();
    return tables;
}

const QRegularExpression& manPageReference()
{
    static const QRegularExpression expression(QStringLiteral("\\{man:(\\d+)/(.+?)\\}"));
    return expression;
}

} // namespace

std::optional<Keyword> Keyword::fromRawValue(QStringView rawValue)
{
    const auto& byRawValue = tables().byRawValue;
    // Looked up over the characters themselves: a key of megabytes is not copied to be looked for.
    const auto found = byRawValue.constFind(QString::fromRawData(rawValue.data(), rawValue.size()));
    if (found == byRawValue.cend()) {
        return std::nullopt;
    }
    return Keyword(found.value());
}

Keyword Keyword::forKey(QStringView key)
{
    // The lowercased copy maps "HostName" to Hostname; a key with no raw value, such as "Foo",
    // falls back to Unknown.
    return fromRawValue(key.toString().toLower()).value_or(Keyword(Unknown));
}

const QString* Keyword::spelling(QStringView key)
{
    // Both spellings of every keyword in text order: every option read looks its key up, without the
    // lower-case copy that forKey makes.
    static const std::vector<const QString*> spellings = [] {
        const Tables& kept = tables();
        std::vector<const QString*> texts;
        for (int i = 0; i < caseCount; ++i) {
            // Unknown's empty raw value is skipped, so the empty key finds no spelling.
            for (const QString* text : { &kept.names[i], &kept.rawValues[i] }) {
                if (!text->isEmpty()) {
                    texts.push_back(text);
                }
            }
        }
        // Sorted by text so that lower_bound can search; the pointers are into the static tables
        // and never dangle.
        std::sort(texts.begin(), texts.end(), [](const QString* a, const QString* b) { return *a < *b; });
        return texts;
    }();
    const auto at = std::lower_bound(spellings.cbegin(), spellings.cend(), key,
        [](const QString* text, QStringView wanted) { return QStringView(*text) < wanted; });
    // lower_bound gives the first spelling not less than the key; the equality test rejects a
    // neighbour. "hostname" returns the stored raw value, and "HOSTNAME" returns nullptr.
    return at != spellings.cend() && **at == key ? *at : nullptr;
}

const std::array<Keyword, Keyword::caseCount>& Keyword::allCases()
{
    // Keyword has no default constructor, so the array is built from a pack expansion over 0 to
    // caseCount - 1 rather than filled in a loop.
    static const auto cases = []<int... I>(std::integer_sequence<int, I...>)
    {
        return std::array<Keyword, caseCount> { Keyword(Case(I))... };
    }
    (std::make_integer_sequence<int, caseCount>());
    return cases;
}

QString Keyword::rawValue() const
{
    return tables().rawValues[m_case];
}

QString Keyword::name() const
{
    return tables().names[m_case];
}

KeywordGroup Keyword::group() const
{
    // Definitions are keyed by name(), the case name with "#" for application keywords.
    return KeywordDefinitions::groupOf(KeywordDefinitions::definition(name()));
}

KeywordType Keyword::type() const
{
    return KeywordDefinitions::typeOf(KeywordDefinitions::definition(name()));
}

std::optional<QString> Keyword::defaultValue() const
{
    return KeywordDefinitions::textField(KeywordDefinitions::definition(name()), QStringLiteral("default"));
}

std::optional<QString> Keyword::help() const
{
    return KeywordDefinitions::textField(KeywordDefinitions::definition(name()), QStringLiteral("help"));
}

QString Keyword::helpPage(const std::optional<QString>& help, bool darkAppearance, Settings::ManViewer viewer)
{
    // Six hex digits; each style appends an alpha pair to form an eight-digit CSS colour.
    const QString colour = darkAppearance ? QStringLiteral("FFFFFF") : QStringLiteral("000000");
    QString body;
    if (help) {
        const QString linkTemplate = viewer == Settings::ManViewer::dash
            ? QStringLiteral("<a href=\"dash://manpages:$2($1)\">$2($1)</a>")
            : QStringLiteral("<a href=\"x-man-page://$1/$2\">$2($1)</a>");
        // Each "{man:N/page}" reference becomes a link in the viewer's form, with $1 the section
        // and $2 the page, shown as "page(N)".
        body = Regex::replacingMatches(manPageReference(), *help, linkTemplate);
    } else {
        body = QStringLiteral("    <style>\n        *{font-style: italic; color: #") + colour
            + QStringLiteral("8C}\n    </style>\n    Help for current config option is not available.");
    }
    return QStringLiteral("    <style>\n        *{font-size: 13.0; font-family: -apple-system, sans-serif; color: #")
        + colour
        + QStringLiteral(
            "D8}\n        code{font-family: Menlo, Monaco, Consolas, monospace}\n"
            "        i{font-style: normal; font-weight: bold}\n        body{margin: 0}\n    </style>\n    ")
        + body;
}

QString Keyword::attributedHelp(bool darkAppearance) const
{
    // The viewer comes from the user's settings at the time of the call.
    return helpPage(help(), darkAppearance, Settings::manager().manViewer());
}

const QStringList& Keyword::otherOptions()
{
    static const QStringList options = [] {
        QStringList keys;
        const QJsonObject& definitions = KeywordDefinitions::all();
        for (auto it = definitions.begin(); it != definitions.end(); ++it) {
            const QJsonObject definition = it.value().toObject();
            const auto group = KeywordDefinitions::textField(definition, QStringLiteral("group"));
            // Keeps only definition keys in the group "others" whose lower-case form is a known
            // raw value.
            if (group && *group == u"others" && fromRawValue(it.key().toLower())) {
                keys.push_back(it.key());
            }
        }
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            // Compares lower-case forms, so "LocalCommand" sorts before "User", as "localcommand"
            // < "user".
            return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive) < 0;
        });
        return keys;
    }();
    return options;
}
