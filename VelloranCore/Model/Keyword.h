#pragma once

#include "KeywordGroup.h"
#include "KeywordType.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The option keywords the configuration model knows: the application's own keywords (written into
// the file as "#" + case name), the ssh client keywords, and `Unknown` for every other key. Facts
// that are data (group, value kind, allowed values, bounds, default, help) come from the keyword
// definitions resource.
class Keyword {
public:
    // Declaration order is significant: `allCases` and the case numbers follow it.
    enum Case : int {
        VELLORANTemplate,
        VELLORANTerminal,
        VELLORANConnectionCommand,
        VELLORANPassword,
        VELLORANPortKnocking,
        VELLORANIcon,
        VELLORANShortcut,
        VELLORANGroup,
        VELLORANTags,
        Host,
        HostbasedAcceptedAlgorithms,
        AddKeysToAgent,
        AddressFamily,
        BatchMode,
        BindAddress,
        BindInterface,
        CanonicalDomains,
        CanonicalizeFallbackLocal,
        CanonicalizeHostname,
        CanonicalizeMaxDots,
        CanonicalizePermittedCNAMEs,
        CASignatureAlgorithms,
        CertificateFile,
        ChallengeResponseAuthentication,
        CheckHostIP,
        Ciphers,
        ClearAllForwardings,
        Compression,
        ConnectionAttempts,
        ConnectTimeout,
        ControlMaster,
        ControlPath,
        ControlPersist,
        DynamicForward,
        EnableSSHKeysign,
        EscapeChar,
        ExitOnForwardFailure,
        FingerprintHash,
        ForwardAgent,
        ForwardX11,
        ForwardX11Timeout,
        ForwardX11Trusted,
        GatewayPorts,
        GlobalKnownHostsFile,
        GSSAPIAuthentication,
        GSSAPIDelegateCredentials,
        HashKnownHosts,
        HostbasedAuthentication,
        HostKeyAlgorithms,
        HostKeyAlias,
        Hostname,
        IdentitiesOnly,
        IdentityFile,
        IdentityAgent,
        IgnoreUnknown,
        Include,
        IPQoS,
        KbdInteractiveAuthentication,
        KbdInteractiveDevices,
        KexAlgorithms,
        KnownHostsCommand,
        LocalCommand,
        LocalForward,
        LogLevel,
        LogVerbose,
        MACs,
        NoHostAuthenticationForLocalhost,
        NumberOfPasswordPrompts,
        PasswordAuthentication,
        PermitLocalCommand,
        PermitRemoteOpen,
        PKCS11Provider,
        Port,
        PreferredAuthentications,
        ProxyCommand,
        ProxyJump,
        ProxyUseFdpass,
        PubkeyAcceptedAlgorithms,
        PubkeyAuthentication,
        RekeyLimit,
        RemoteCommand,
        RemoteForward,
        RequestTTY,
        RevokedHostKeys,
        SecurityKeyProvider,
        SendEnv,
        ServerAliveCountMax,
        ServerAliveInterval,
        SetEnv,
        StreamLocalBindMask,
        StreamLocalBindUnlink,
        StrictHostKeyChecking,
        SyslogFacility,
        TCPKeepAlive,
        Tunnel,
        TunnelDevice,
        UpdateHostKeys,
        UseKeychain,
        User,
        UserKnownHostsFile,
        VerifyHostKeyDNS,
        VisualHostKey,
        XAuthLocation,
        Unknown
    };
    static constexpr int caseCount = 104;

    constexpr Keyword(Case value)
        : m_case(value)
    {
    }

    // Exact, case-sensitive match against the raw values; the empty text gives `Unknown`.
    static std::optional<Keyword> fromRawValue(QStringView rawValue);
    // The keyword of an option key as written in a file: its lower-case form, else `Unknown`.
    static Keyword forKey(QStringView key);
    // The keyword's own text equal to `key`, its case name (with "#" for application keywords) or its
    // lower-case form, kept while the program runs; none for a key spelt otherwise and for the empty key.
    static const QString* spelling(QStringView key);
    static const std::array<Keyword, caseCount>& allCases();

    Case value() const { return m_case; }
    // "#" + lower-case case name for application keywords, the lower-case case name for ssh
    // keywords, "" for `Unknown`.
    QString rawValue() const;
    // The case name, with "#" in front for the application keywords ("#VELLORANIcon", "Hostname").
    QString name() const;
    bool isApplicationKeyword() const { return m_case <= VELLORANTags; }

    KeywordGroup group() const;
    KeywordType type() const;
    std::optional<QString> defaultValue() const;
    // The help text as stored in the definitions (an HTML fragment), when there is one.
    std::optional<QString> help() const;
    // The help page shown for the keyword: the help with its manual-page references turned into
    // links for the chosen viewer, or the "not available" notice, with a style whose text colour
    // suits a dark or a light appearance. Rendered as rich text by the application.
    QString attributedHelp(bool darkAppearance) const;
    // The page for a help text (or for none) with the link form of the manual-page viewer.
    static QString helpPage(const std::optional<QString>& help, bool darkAppearance, Settings::ManViewer viewer);

    // The keys of the definitions in the group `others` that name a keyword, sorted by their
    // lower-case forms.
    static const QStringList& otherOptions();

    friend bool operator==(Keyword a, Keyword b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(Keyword keyword, size_t seed = 0)
{
    return qHash(int(keyword.value()), seed);
}
