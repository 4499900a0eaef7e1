#include "KeywordFacts.h"

#include <QHash>

#include <algorithm>

namespace {

using Arguments = KeywordFacts::Arguments;
using Reading = KeywordFacts::Reading;
using Variables = KeywordFacts::Variables;

QStringList split(const char* words)
{
    return QString::fromLatin1(words).split(u' ', Qt::SkipEmptyParts);
}

QHash<QString, KeywordFacts> build()
{
    QHash<QString, KeywordFacts> table;
    // Every keyword the client's reader takes, deprecated and unsupported ones included (GSSAPI with
    // key exchange, PKCS#11, Debian's keep-alive and blacklist additions).
    for (const QString& name :
        split("protocol cipher fallbacktorsh globalknownhostsfile2 rhostsauthentication userknownhostsfile2 useroaming "
              "usersh useprivilegedport useblacklistedkeys afstokenpassing kerberosauthentication kerberostgtpassing "
              "rsaauthentication rhostsrsaauthentication compressionlevel gssapiauthentication "
              "gssapidelegatecredentials gssapikeyexchange gssapiclientidentity gssapiserveridentity "
              "gssapirenewalforcesrekey gssapitrustdns gssapikexalgorithms pkcs11provider smartcarddevice forwardagent "
              "forwardx11 forwardx11trusted forwardx11timeout exitonforwardfailure xauthlocation gatewayports "
              "passwordauthentication kbdinteractiveauthentication kbdinteractivedevices "
              "challengeresponseauthentication skeyauthentication tisauthentication pubkeyauthentication "
              "dsaauthentication hostbasedauthentication identityfile identityfile2 identitiesonly certificatefile "
              "addkeystoagent identityagent hostname hostkeyalias proxycommand port ciphers macs remoteforward "
              "localforward permitremoteopen user host match escapechar globalknownhostsfile userknownhostsfile "
              "connectionattempts batchmode checkhostip stricthostkeychecking compression tcpkeepalive keepalive "
              "numberofpasswordprompts syslogfacility loglevel logverbose dynamicforward preferredauthentications "
              "hostkeyalgorithms casignaturealgorithms bindaddress bindinterface clearallforwardings enablesshkeysign "
              "verifyhostkeydns nohostauthenticationforlocalhost rekeylimit connecttimeout addressfamily "
              "serveraliveinterval serveralivecountmax sendenv setenv controlpath controlmaster controlpersist "
              "hashknownhosts include tunnel tunneldevice localcommand permitlocalcommand remotecommand visualhostkey "
              "kexalgorithms ipqos requesttty sessiontype stdinnull forkafterauthentication proxyusefdpass "
              "canonicaldomains canonicalizefallbacklocal canonicalizehostname canonicalizemaxdots "
              "canonicalizepermittedcnames streamlocalbindmask streamlocalbindunlink revokedhostkeys fingerprinthash "
              "updatehostkeys hostbasedacceptedalgorithms hostbasedkeytypes pubkeyacceptedalgorithms "
              "pubkeyacceptedkeytypes ignoreunknown proxyjump securitykeyprovider knownhostscommand requiredrsasize "
              "enableescapecommandline protocolkeepalives setuptimeout")) {
        KeywordFacts facts;
        facts.name = name;
        table.insert(name, facts);
    }
    auto set = [&](const char* names, auto&& change) {
        for (const QString& name : split(names)) {
            change(table[name]);
        }
    };
    set("protocol cipher fallbacktorsh globalknownhostsfile2 rhostsauthentication userknownhostsfile2 useroaming "
        "usersh "
        "useprivilegedport afstokenpassing kerberosauthentication kerberostgtpassing rsaauthentication "
        "rhostsrsaauthentication compressionlevel skeyauthentication tisauthentication dsaauthentication",
        [](KeywordFacts& f) { f.reading = Reading::ignored; });
    set("host match include", [](KeywordFacts& f) { f.reading = Reading::section; });
    set("identityfile identityfile2 certificatefile localforward remoteforward dynamicforward sendenv",
        [](KeywordFacts& f) { f.reading = Reading::addsUp; });
    set("proxycommand localcommand remotecommand knownhostscommand",
        [](KeywordFacts& f) { f.arguments = Arguments::restOfLine; });
    set("hostname user port hostkeyalias ignoreunknown controlpath identityagent proxyjump escapechar loglevel",
        [](KeywordFacts& f) { f.arguments = Arguments::oneWord; });
    set("identityagent forwardagent localforward remoteforward dynamicforward",
        [](KeywordFacts& f) { f.variables = Variables::always; });
    set("controlpath userknownhostsfile", [](KeywordFacts& f) { f.variables = Variables::whereApplies; });
    set("hostname identityfile certificatefile controlpath identityagent userknownhostsfile",
        [](KeywordFacts& f) { f.tokens = true; });
    set("rekeylimit proxyjump tunneldevice dynamicforward localforward remoteforward permitremoteopen canonicaldomains "
        "gssapikexalgorithms",
        [](KeywordFacts& f) { f.judgedBySsh = true; });
    set("proxyjump proxycommand", [](KeywordFacts& f) { f.slot = QStringLiteral("proxy"); });
    return table;
}

const QHash<QString, KeywordFacts>& table()
{
    static const QHash<QString, KeywordFacts> rows = build();
    return rows;
}

} // namespace

const KeywordFacts* KeywordFacts::of(QStringView key)
{
    const auto& rows = table();
    const auto found = rows.constFind(key.toString().toLower());
    return found == rows.constEnd() ? nullptr : &*found;
}

QStringList KeywordFacts::names()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}
