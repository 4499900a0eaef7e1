/*
 * Builds, once per process, a table from each lower-case ssh client keyword to its KeywordFacts
 * row, and answers lookups into it. build() first inserts a default row for every known word, then
 * a long run of set() and value() calls overwrites single fields for the words they list. A word's
 * row is therefore the sum of every list it appears in, and where two calls touch the same field
 * the later one wins. table() keeps the finished rows in a function-local static, so of(), names()
 * and sharingSlot() all read the same unchanging table, and the pointers of() returns stay valid
 * for the life of the program.
 */
#include "KeywordFacts.h"

#include <QHash>

#include <algorithm>

namespace {

using Arguments = KeywordFacts::Arguments;
using Reading = KeywordFacts::Reading;
using Stage = KeywordFacts::Stage;
using Form = KeywordFacts::Form;
using Value = KeywordFacts::Value;

QStringList split(const char* words)
{
    // Runs of spaces yield no empty words, but two joined literals without a space between them
    // would fuse two names into one; in the lists given to set(), its assertion catches such a
    // fused name.
    return QString::fromLatin1(words).split(u' ', Qt::SkipEmptyParts);
}

QHash<QString, KeywordFacts> build()
{
    // The rows must all exist before any set() or value() call, because those only change rows
    // already present.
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
        // Each row starts from the struct's defaults: one word, the first value wins, nothing
        // expanded, a plain text form.
        KeywordFacts facts;
        facts.name = name;
        table.insert(name, facts);
    }
    // set applies `change` to the row of each listed name. QHash::operator[] would quietly add a
    // fresh default row for a name the first list lacks, so the assertion makes such a misspelling
    // fail in debug builds.
    auto set = [&](const char* names, auto&& change) {
        for (const QString& name : split(names)) {
            Q_ASSERT(table.contains(name));
            change(table[name]);
        }
    };
    // words(min, max) returns a setter instead of changing a row itself, so it can be handed
    // straight to set() or called inside another setter, as in the next two blocks.
    const auto words = [](int minWords, int maxWords) {
        return [=](KeywordFacts& f) {
            f.arguments = Arguments::words;
            f.minWords = minWords;
            f.maxWords = maxWords;
        };
    };
    set("protocol cipher fallbacktorsh globalknownhostsfile2 rhostsauthentication userknownhostsfile2 useroaming "
        "usersh useprivilegedport afstokenpassing kerberosauthentication kerberostgtpassing rsaauthentication "
        "rhostsrsaauthentication compressionlevel useblacklistedkeys",
        [&](KeywordFacts& f) {
            f.reading = Reading::ignored;
            // Ignored keywords and sections accept any count of words from one up, so what follows
            // them is never refused for its length.
            words(1, INT_MAX)(f);
        });
    set("host match include", [&](KeywordFacts& f) {
        // Host, Match and Include are marked as sections, not options; the reading model treats
        // their lines apart.
        f.reading = Reading::section;
        words(1, INT_MAX)(f);
    });
    set("identityfile identityfile2 certificatefile localforward remoteforward dynamicforward sendenv",
        [](KeywordFacts& f) { f.reading = Reading::addsUp; });
    set("streamlocalbindmask", [](KeywordFacts& f) { f.reading = Reading::lastValue; });
    set("streamlocalbindmask syslogfacility", [](KeywordFacts& f) { f.everySection = true; });

    set("proxycommand localcommand remotecommand knownhostscommand",
        [](KeywordFacts& f) { f.arguments = Arguments::restOfLine; });
    set("proxyjump", [](KeywordFacts& f) { f.arguments = Arguments::firstOfRest; });
    set("userknownhostsfile globalknownhostsfile", words(1, 32));
    set("setenv sendenv canonicaldomains canonicalizepermittedcnames permitremoteopen logverbose", words(1, INT_MAX));
    set("localforward", words(2, 2));
    set("remoteforward rekeylimit addkeystoagent ipqos", words(1, 2));
    set("canonicaldomains", [](KeywordFacts& f) { f.maxUsedWords = 32; });

    set("identityagent forwardagent localforward remoteforward dynamicforward",
        [](KeywordFacts& f) { f.variables = Stage::reading; });
    set("controlpath userknownhostsfile", [](KeywordFacts& f) { f.variables = Stage::used; });
    set("identityfile identityfile2 certificatefile knownhostscommand",
        [](KeywordFacts& f) { f.variables = Stage::connecting; });

    // tokens(stage, letters) also returns a setter; it records the stage and the exact letters
    // taken besides "%%" together, so a later call for the same keyword replaces both.
    const auto tokens = [](Stage stage, const char* letters) {
        return [=](KeywordFacts& f) {
            f.tokens = stage;
            f.tokenLetters = QString::fromLatin1(letters);
        };
    };
    // The letter set shared by the forwarding, path and agent keywords; knownhostscommand and
    // localcommand take longer sets, while hostname and the two proxy keywords take shorter ones.
    // localforward takes its tokens while the line is read, but remoteforward takes the same
    // letters only in the value ssh uses.
    constexpr const char* common = "CdhikLlnpru";
    set("localforward", tokens(Stage::reading, common));
    set("remoteforward controlpath identityagent userknownhostsfile forwardagent remotecommand",
        tokens(Stage::used, common));
    set("identityfile identityfile2 certificatefile", tokens(Stage::connecting, common));
    set("knownhostscommand", tokens(Stage::connecting, "CdhikLlnprufHIKt"));
    // The manual says every token, but ssh has no host key at hand there: %f, %H, %I, %K and %t make it
    // stop.
    set("localcommand", tokens(Stage::connecting, "CdhikLlnpruT"));
    set("hostname", tokens(Stage::used, "h"));
    // ssh runs a jump host through the command it builds for it, which takes the proxy tokens.
    set("proxycommand proxyjump", tokens(Stage::connecting, "hknpr"));
    set("localforward remoteforward", [](KeywordFacts& f) { f.expandsPathsOnly = true; });

    set("rekeylimit proxyjump tunneldevice dynamicforward localforward remoteforward permitremoteopen canonicaldomains "
        "gssapikexalgorithms",
        [](KeywordFacts& f) { f.judgedBySsh = true; });
    set("proxyjump proxycommand", [](KeywordFacts& f) { f.slot = QStringLiteral("proxy"); });

    // reading(names, slot) records which setting the model of ssh's reading follows for those
    // names; the two proxy keywords share one slot, just as they share the `slot` string "proxy",
    // and identityfile2 shares identityfile's.
    const auto reading = [&](const char* names, KeywordFacts::ReadingSlot slot) {
        set(names, [=](KeywordFacts& f) { f.readingSlot = slot; });
    };
    reading("ignoreunknown", KeywordFacts::ReadingSlot::ignoreUnknown);
    reading("hostname", KeywordFacts::ReadingSlot::hostName);
    reading("user", KeywordFacts::ReadingSlot::user);
    reading("port", KeywordFacts::ReadingSlot::port);
    reading("proxyjump proxycommand", KeywordFacts::ReadingSlot::proxy);
    reading("identityfile identityfile2", KeywordFacts::ReadingSlot::identityFiles);
    reading("certificatefile", KeywordFacts::ReadingSlot::certificateFiles);
    reading("canonicalizehostname", KeywordFacts::ReadingSlot::canonicalizeHostname);
    reading("canonicaldomains", KeywordFacts::ReadingSlot::canonicalDomains);
    reading("canonicalizemaxdots", KeywordFacts::ReadingSlot::canonicalizeMaxDots);

    // What ssh checks in the words of each value.
    const auto value = [&](const char* name, const Value& form) {
        // value() replaces a row's whole Value, so it must run before any change to a single field
        // of that Value, as forwardagent's choices below show.
        Q_ASSERT(table.contains(QString::fromLatin1(name)));
        table[QString::fromLatin1(name)].value = form;
    };
    // The four words every yes/no keyword accepts. flagAnd appends a keyword's own extra words to
    // them; controlmaster, for one, accepts yes, no, true, false, auto, ask and autoask.
    const QStringList flag = split("yes no true false");
    const auto flagAnd = [&](const QStringList& more) { return flag + more; };
    for (const char* key : { "forwardx11", "forwardx11trusted", "exitonforwardfailure", "gatewayports",
             "passwordauthentication", "kbdinteractiveauthentication", "challengeresponseauthentication",
             "hostbasedauthentication", "identitiesonly", "batchmode", "checkhostip", "tcpkeepalive", "keepalive",
             "clearallforwardings", "enablesshkeysign", "nohostauthenticationforlocalhost", "hashknownhosts",
             "permitlocalcommand", "visualhostkey", "stdinnull", "forkafterauthentication", "proxyusefdpass",
             "canonicalizefallbacklocal", "streamlocalbindunlink", "gssapiauthentication", "gssapidelegatecredentials",
             "gssapikeyexchange", "gssapirenewalforcesrekey", "gssapitrustdns", "enableescapecommandline",
             "skeyauthentication", "tisauthentication" }) {
        // Each listed key takes exactly one of the four flag words and nothing else.
        value(key, { Form::choice, flag });
    }
    const auto choice = [&](const char* key, const QStringList& choices) { value(key, { Form::choice, choices }); };
    // Unlike the flags above, compression accepts only yes and no, not true or false.
    choice("compression", { QStringLiteral("yes"), QStringLiteral("no") });
    choice("addressfamily", split("inet inet6 any"));
    choice("controlmaster", flagAnd(split("auto ask autoask")));
    choice("requesttty", flagAnd(split("force auto")));
    choice("stricthostkeychecking", flagAnd(split("off ask accept-new")));
    choice("canonicalizehostname", flagAnd(split("always")));
    choice("tunnel", flagAnd(split("ethernet point-to-point")));
    choice("pubkeyauthentication", flagAnd(split("unbound host-bound")));
    choice("dsaauthentication", flagAnd(split("unbound host-bound")));
    choice("updatehostkeys", flagAnd(split("ask")));
    choice("verifyhostkeydns", flagAnd(split("ask")));
    // These four lists replace the flag words entirely: sessiontype, fingerprinthash, loglevel and
    // syslogfacility accept none of yes, no, true or false.
    choice("sessiontype", split("none subsystem default"));
    choice("fingerprinthash", split("md5 sha1 sha256 sha384 sha512"));
    choice("loglevel", split("quiet fatal error info verbose debug debug1 debug2 debug3"));
    choice(
        "syslogfacility", split("daemon user auth authpriv local0 local1 local2 local3 local4 local5 local6 local7"));

    // integer(key, min, max) sets Form::integer with no choices. connectionattempts refuses 0
    // because its minimum is 1, while numberofpasswordprompts accepts 0.
    const auto integer = [&](const char* key, qint64 min, qint64 max) { value(key, { Form::integer, {}, min, max }); };
    // port keeps the default bounds of 0 and INT_MAX; by its form it also takes a service name.
    value("port", { Form::port });
    integer("connectionattempts", 1, INT_MAX);
    integer("numberofpasswordprompts", 0, INT_MAX);
    integer("serveralivecountmax", 0, INT_MAX);
    integer("canonicalizemaxdots", 0, INT_MAX);
    integer("requiredrsasize", 0, INT_MAX);
    for (const char* key :
        { "serveraliveinterval", "forwardx11timeout", "protocolkeepalives", "connecttimeout", "setuptimeout" }) {
        // No bounds are set for these keys: the time format of the form alone limits them.
        value(key, { Form::timeOrNone });
    }
    value("streamlocalbindmask", { Form::octalMask });
    value("escapechar", { Form::escapeChar });
    // controlpersist carries the flag words as choices alongside its own form.
    value("controlpersist", { Form::controlPersist, flag });

    // The min and max of 0 and INT_MAX are passed only because the vocabulary is the constructor's
    // fifth argument; they equal the defaults.
    const auto algorithms = [&](const char* key, Form form, const char* vocabulary) {
        value(key, { form, {}, 0, INT_MAX, QString::fromLatin1(vocabulary) });
    };
    algorithms("ciphers", Form::algorithms, "Ciphers");
    algorithms("macs", Form::algorithms, "MACs");
    algorithms("kexalgorithms", Form::algorithms, "KexAlgorithms");
    algorithms("hostkeyalgorithms", Form::keyAlgorithms, "HostKeyAlgorithms");
    algorithms("hostbasedacceptedalgorithms", Form::keyAlgorithms, "HostbasedAcceptedAlgorithms");
    // hostbasedkeytypes and pubkeyacceptedkeytypes check against the same vocabulary as
    // hostbasedacceptedalgorithms and pubkeyacceptedalgorithms.
    algorithms("hostbasedkeytypes", Form::keyAlgorithms, "HostbasedAcceptedAlgorithms");
    algorithms("pubkeyacceptedalgorithms", Form::keyAlgorithms, "PubkeyAcceptedAlgorithms");
    algorithms("pubkeyacceptedkeytypes", Form::keyAlgorithms, "PubkeyAcceptedAlgorithms");
    algorithms("casignaturealgorithms", Form::keyAlgorithms, "CASignatureAlgorithms");

    for (const char* key :
        { "hostname", "user", "hostkeyalias", "bindaddress", "bindinterface", "identityfile", "identityfile2",
            "certificatefile", "identityagent", "controlpath", "xauthlocation", "pkcs11provider", "securitykeyprovider",
            "revokedhostkeys", "gssapiclientidentity", "gssapiserveridentity", "smartcarddevice", "forwardagent" }) {
        // A default Value keeps Form::text; only `blanks` is turned on, so these names and paths
        // may hold quoted blanks.
        Value rule;
        rule.blanks = true;
        value(key, rule);
    }
    // ForwardAgent takes yes or no, or the socket it forwards.
    table[QStringLiteral("forwardagent")].value.choices = flag;
    // Both known-hosts keywords already accept up to 32 words from the words(1, 32) call above;
    // only their form is set here.
    value("userknownhostsfile", { Form::knownHostsFiles });
    value("globalknownhostsfile", { Form::knownHostsFiles });
    value("setenv", { Form::setEnv });
    value("sendenv", { Form::sendEnv });
    value("canonicalizepermittedcnames", { Form::cnameRules });
    // addkeystoagent accepts the flag words plus ask and confirm, and takes one or two words
    // through words(1, 2) above.
    value("addkeystoagent", { Form::addKeysToAgent, flagAnd(split("ask confirm")) });
    // ipqos also takes one or two words through words(1, 2) above, each checked against these
    // names.
    value("ipqos",
        { Form::ipQoS,
            split("af11 af12 af13 af21 af22 af23 af31 af32 af33 af41 af42 af43 cs0 cs1 cs2 cs3 cs4 cs5 cs6 cs7 ef le "
                  "lowdelay throughput reliability none") });
    // localforward must have exactly two words and remoteforward one or two, both set above;
    // dynamicforward keeps the default of one word.
    value("localforward", { Form::localForward });
    value("remoteforward", { Form::remoteForward });
    value("dynamicforward", { Form::dynamicForward });
    // proxyjump takes its words as Arguments::firstOfRest, so the jumpHosts check sees the rest of
    // the line up to its first blank.
    value("proxyjump", { Form::jumpHosts });
    value("rekeylimit", { Form::rekeyLimit });
    value("tunneldevice", { Form::tunnelDevice });
    value("permitremoteopen", { Form::permitOpen });
    // canonicaldomains accepts any number of words while the line is read, but at most 32 in the
    // value ssh uses, through maxUsedWords above.
    value("canonicaldomains", { Form::domains });
    // The kinds of GSSAPI key exchange Debian's ssh knows; a name is one of them with anything after.
    value("gssapikexalgorithms",
        { Form::gssKex,
            split("gss-gex-sha1- gss-group1-sha1- gss-group14-sha1- gss-group14-sha256- gss-group16-sha512- "
                  "gss-nistp256-sha256- gss-curve25519-sha256-") });

    // Which sections apply (Match host, user, canonical and final), which unknown keys pass, a jump host
    // that reaches the host itself (its name and port), and values ssh refuses only in the one it uses.
    set("host match include ignoreunknown hostname user port canonicalizehostname canonicaldomains "
        "canonicalizemaxdots canonicalizefallbacklocal canonicalizepermittedcnames proxyjump proxycommand "
        "connectionattempts",
        [](KeywordFacts& f) { f.changesVerdict = true; });
    set("host match include canonicalizehostname canonicaldomains canonicalizemaxdots canonicalizefallbacklocal "
        "canonicalizepermittedcnames connectionattempts",
        [](KeywordFacts& f) { f.decidesEveryPart = true; });
    // ssh's limits of identity and certificate files (SSH_MAX_IDENTITY_FILES, SSH_MAX_CERTIFICATE_FILES).
    set("identityfile identityfile2 certificatefile", [](KeywordFacts& f) { f.maxValues = 100; });
    // This pass must run after every variables and tokens setting above, because any keyword
    // expanded in the value ssh uses, or only when it connects, can be refused there. controlpath,
    // with variables at Stage::used, gains changesVerdict here; localforward, which expands only
    // while reading, does not.
    for (KeywordFacts& f : table) {
        if (f.variables == Stage::used || f.variables == Stage::connecting || f.tokens == Stage::used
            || f.tokens == Stage::connecting) {
            f.changesVerdict = true;
        }
    }
    return table;
}

const QHash<QString, KeywordFacts>& table()
{
    // The table is built on the first call only; C++ initializes a function-local static exactly
    // once, even when threads race, and every later call returns the same object.
    static const QHash<QString, KeywordFacts> rows = build();
    return rows;
}

} // namespace

const KeywordFacts* KeywordFacts::of(QStringView key)
{
    const auto& rows = table();
    // A key longer than every keyword (one of megabytes) is none of them: it is not copied to be looked up.
    static const qsizetype longest = [&] {
        qsizetype most = 0;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            most = std::max(most, it.key().size());
        }
        return most;
    }();
    // An empty key passes this test but then finds no row, since no name is empty, so the result
    // is null.
    if (key.size() > longest) {
        return nullptr;
    }
    // toLower folds the key to the table's lower case: "HostName" becomes "hostname" and finds
    // that row.
    const auto found = rows.constFind(key.toString().toLower());
    // The pointer addresses a row of the static table, which never changes after build(), so a
    // caller may keep it.
    return found == rows.constEnd() ? nullptr : &*found;
}

QStringList KeywordFacts::names()
{
    // QHash keys come in no fixed order; sorting gives a stable alphabetical list.
    QStringList names = table().keys();
    names.sort();
    return names;
}

QStringList KeywordFacts::sharingSlot(const QString& slot)
{
    QStringList names;
    for (const KeywordFacts& facts : table()) {
        // An empty slot matches nothing; otherwise every row without a slot would be returned.
        // sharingSlot("proxy") gives proxycommand, then proxyjump.
        if (!slot.isEmpty() && facts.slot == slot) {
            names.append(facts.name);
        }
    }
    names.sort();
    return names;
}
