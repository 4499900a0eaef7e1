#include "bench/ssh_reading/Families.h"

#include <algorithm>
#include <utility>

namespace {

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// `Host *` first, with the IgnoreUnknown every family's edit changes and the `lines` of the family.
QByteArray everyHostFirst(const QByteArray& lines = {})
{
    return "Host *\n\tIgnoreUnknown UseKeychain\n\tUseKeychain yes\n" + lines + "\tServerAliveInterval 30\n\n";
}

// A literal host with an address, some with a User or a Port.
QByteArray literalHost(const QByteArray& prefix, int i)
{
    const QByteArray n = number(i);
    return "Host " + prefix + n + "\n\tHostName 10.20." + number(i / 250 % 250) + '.' + number(i % 250 + 1)
        + (i % 3 == 0 ? "\n\tUser u" + n : QByteArray())
        + (i % 7 == 0 ? "\n\tPort " + number(2000 + i % 1000) : QByteArray()) + "\n\n";
}

// The `%h` host every family has, whose HostName is edited.
const QByteArray percentHost = "Host app1\n\tHostName %h.corp.example\n\tUser app\n\n";

// Wildcard sections `Host pre<j>-*`, one section in 8, each with a HostName of `%h` and a jump list of
// `hops` bastions out of 20, among literal hosts; with a second pass, canonicalization is on and a
// `Match final` section stands before them.
FamilyFile jumpLists(int sections, int hops, bool secondPass)
{
    FamilyFile file;
    file.text = everyHostFirst(
        "\tCanonicalizeHostname " + QByteArray(secondPass ? "yes" : "no") + "\n\tCanonicalizeMaxDots 1\n");
    file.text += percentHost;
    int count = 2;
    for (int k = 0; k < 20; ++k, ++count) {
        file.text += "Host bastion" + number(k) + "\n\tHostName 10.30.0." + number(k + 1) + "\n\tUser jump\n\n";
    }
    if (secondPass) {
        file.text += "Match final host *.corp.example\n\tServerAliveInterval 10\n\n";
        ++count;
    }
    int wildcards = 0;
    for (int i = 0; count < sections - 1; ++i, ++count) {
        if (i % 8 == 3) {
            const int j = wildcards++;
            QByteArray jumps = "bastion" + number(j % 20);
            for (int hop = 1; hop < hops; ++hop) {
                jumps += ",bastion" + number((j % 20 + hop + (j / 20 + hop * 7) % 17) % 20);
            }
            file.text += "Host pre" + number(j) + "-*\n\tHostName %h.corp.example\n\tProxyJump " + jumps + "\n\tUser w"
                + number(j) + "\n\n";
        } else {
            file.text += literalHost("h", i);
        }
    }
    file.text += "Host *\n\tUser me\n\tIdentityFile ~/.ssh/id_ed25519\n";
    const int middle = wildcards / 2;
    file.edits = { QStringLiteral("pre%1-*").arg(middle), QStringLiteral("pre%1b-*").arg(middle),
        QStringLiteral("pre%1-*").arg(middle + 1), QStringLiteral("pre-new%1-*"), QStringLiteral("app1"),
        QStringLiteral("pre%1-web").arg(middle) };
    return file;
}

// 200 sections, `Host grp<k>-*` and `Match host mgrp<k>-*` in turn, each including a file of its own
// (User, Port, IdentityFile), spread among literal hosts.
FamilyFile sectionIncludes(int sections, const QString& folder)
{
    FamilyFile file;
    file.text = everyHostFirst() + percentHost;
    constexpr int including = 200;
    const int others = std::max(0, sections - including - 3);
    int host = 0;
    for (int k = 0; k < including; ++k) {
        for (const int end = others * (k + 1) / including; host < end; ++host) {
            file.text += literalHost("h", host);
        }
        const QString name = QStringLiteral("groups/g%1.conf").arg(k);
        file.included.insert(name,
            "User gu" + number(k) + "\nPort " + number(2000 + k) + "\nIdentityFile ~/.ssh/id_g" + number(k) + '\n');
        file.text += (k % 2 ? "Match host mgrp" : "Host grp") + number(k) + "-*\n\tInclude "
            + (folder + u'/' + name).toUtf8() + "\n\n";
    }
    file.text += "Host *\n\tUser me\n";
    file.edits = { QStringLiteral("grp100-*"), QStringLiteral("grp100b-*"), QStringLiteral("grp102-*"),
        QStringLiteral("grp-new%1-*"), QStringLiteral("app1"), QStringLiteral("grp100-web") };
    return file;
}

// Canonicalization through three domains (under .invalid, which the resolver answers at once) of names
// without a dot: short host names, one wildcard section in 11 by prefix, a few `%h` HostNames and
// `Match canonical` sections.
FamilyFile canonicalDomains(int sections)
{
    FamilyFile file;
    file.text = everyHostFirst("\tCanonicalizeHostname yes\n\tCanonicalDomains a.invalid b.invalid c.invalid\n"
                               "\tCanonicalizeMaxDots 0\n");
    file.text += percentHost;
    int count = 2;
    for (int i = 0; count < sections - 1; ++i, ++count) {
        const QByteArray n = number(i);
        if (i % 11 == 5) {
            file.text += "Host w" + number(i / 11) + "-*\n\tUser w" + number(i / 11) + "\n\n";
        } else if (i % 50 == 7) {
            file.text += "Host s" + n + "\n\tHostName %h.b.invalid\n\n";
        } else if (i % 100 == 13) {
            file.text += "Match canonical host s" + n + ".a.invalid\n\tPort 2222\n\n";
        } else {
            file.text += "Host s" + n + (i % 3 == 0 ? "\n\tUser u" + n : QByteArray())
                + (i % 7 == 0 ? "\n\tPort " + number(2000 + i % 1000) : QByteArray()) + "\n\n";
        }
    }
    file.text += "Host *\n\tUser me\n";
    const int middle = sections / 2 / 11;
    file.edits = { QStringLiteral("w%1-*").arg(middle), QStringLiteral("w%1b-*").arg(middle),
        QStringLiteral("w%1-*").arg(middle + 1), QStringLiteral("w-new%1-*"), QStringLiteral("app1"),
        QStringLiteral("s10") };
    return file;
}

// The family of `commit`: literal hosts only, one of them edited.
FamilyFile literalHosts(int sections)
{
    FamilyFile file;
    file.text = generated(sections - 2);
    file.text.insert(file.text.indexOf("\nHost h0"), "\n" + percentHost.chopped(1));
    const int middle = sections / 2;
    file.edits = { QStringLiteral("h%1").arg(middle), QStringLiteral("h%1b").arg(middle),
        QStringLiteral("h%1").arg(middle + 1), QStringLiteral("new%1-*"), QStringLiteral("app1"),
        QStringLiteral("h%1").arg(middle) };
    return file;
}

// Five sixths of the sections `header<i>suffix` (after a `Match final` where `final`), then literal hosts;
// `alias` is a section's alias with its pattern as %1.
FamilyFile patternSections(
    int sections, const QByteArray& header, const QByteArray& suffix, const QString& alias, bool final)
{
    FamilyFile file;
    file.text = everyHostFirst() + percentHost + (final ? "Match final\n\n" : "");
    const int patterns = (sections - 3) * 5 / 6;
    for (int i = 0; i < patterns; ++i) {
        file.text += header + number(i) + suffix + "\n\tUser u" + number(i) + "\n\n";
    }
    for (int i = 0; i < sections - 3 - patterns; ++i) {
        file.text += "Host c" + number(i) + "\n\tHostName 10.1." + number(i / 250) + '.' + number(i % 250 + 1)
            + (i % 10 == 0 ? "\n\tUseKeychain yes" : "") + "\n\n";
    }
    const int middle = patterns / 2;
    file.edits = { alias.arg(QStringLiteral("m%1").arg(middle)), alias.arg(QStringLiteral("n%1").arg(middle)),
        alias.arg(QStringLiteral("m%1").arg(middle + 1)), QStringLiteral("*.new%1.example"), QStringLiteral("app1"),
        QStringLiteral("m%1.example").arg(middle) };
    return file;
}

// `Host *.dc<i>.example.com` sections with a jump host each.
FamilyFile centres(int sections)
{
    FamilyFile file;
    file.text = everyHostFirst() + percentHost;
    for (int i = 0; i < sections - 2; ++i) {
        const QByteArray n = number(i);
        file.text += "Host *.dc" + n + ".example.com\n\tUser ops" + n + "\n\tProxyJump jump" + n + ".example.net\n\n";
    }
    const int middle = sections / 2;
    file.edits = { QStringLiteral("*.dc%1.example.com").arg(middle), QStringLiteral("*.dc%1b.example.com").arg(middle),
        QStringLiteral("*.dc%1.example.com").arg(middle + 1), QStringLiteral("*.new%1.example"), QStringLiteral("app1"),
        QStringLiteral("web.dc%1.example.com").arg(middle) };
    return file;
}

// Two thirds of the sections `Host *<i>*`, patterns with no literal start or end, then literal hosts.
FamilyFile infixes(int sections)
{
    FamilyFile file;
    file.text = everyHostFirst() + percentHost;
    const int patterns = (sections - 2) * 2 / 3;
    for (int i = 0; i < patterns; ++i) {
        file.text += "Host *" + number(i) + "*\n\tUser s" + number(i) + "\n\n";
    }
    for (int i = 0; i < sections - 2 - patterns; ++i) {
        file.text += "Host c" + number(i) + "\n\tHostName 10.1." + number(i / 250) + '.' + number(i % 250 + 1) + "\n\n";
    }
    const int middle = patterns / 2;
    file.edits = { QStringLiteral("*%1*").arg(middle), QStringLiteral("*%1x*").arg(middle),
        QStringLiteral("*%1*").arg(middle + 1), QStringLiteral("*new%1*"), QStringLiteral("app1"),
        QStringLiteral("c%1").arg((sections - 2 - patterns) / 2) };
    return file;
}

// The realistic file of `mixed`, its wildcard sections in the middle edited.
FamilyFile realistic(int sections, bool secondPass)
{
    FamilyFile file;
    file.text = realisticConfig(sections, secondPass);
    // The wildcard sections are every 11th from the 6th, by suffix and by prefix in turn.
    const int middle = (sections / 2) / 11;
    const int suffix = middle - middle % 2;
    file.edits = { QStringLiteral("*.dc%1.corp.example").arg(suffix),
        QStringLiteral("*.dc%1b.corp.example").arg(suffix), QStringLiteral("web-eu%1-*").arg(suffix + 1),
        QStringLiteral("*.new%1.corp.example"), QStringLiteral("app7"), QStringLiteral("h%1").arg(middle * 11) };
    return file;
}

// A main file of 100 sections as people keep them whose `Include conf.d/*` reaches `sections` files of
// one host each.
FamilyFile includedFiles(int sections, const QString& folder)
{
    FamilyFile file = realistic(100, true);
    file.text = "Include " + folder.toUtf8() + "/conf.d/*\n\n" + file.text;
    for (int i = 0; i < sections; ++i) {
        file.included.insert(QStringLiteral("conf.d/host%1.conf").arg(i, 5, 10, QChar(u'0')),
            "Host i" + number(i) + "\n\tHostName 10.40." + number(i / 250) + '.' + number(i % 250 + 1) + "\n\tUser u"
                + number(i) + '\n');
    }
    return file;
}

// What a varied family is made of, as a spec tells it (see shapedFamily()).
struct Shape {
    enum class Pattern { prefix, open, suffix, infix };
    enum class Names { short_, long_, stem, digits };
    // The new host's alias: the sections' pattern, or it with a literal end, a literal start, or both.
    enum class Made { same, end, start, around };
    int wildcardEvery = 8;
    Pattern pattern = Pattern::prefix;
    int bastions = 20;
    int hops = 2;
    bool secondPass = false;
    int domains = 0;
    int maxDots = 1;
    int includes = 0;
    int matchEvery = 2;
    Names names = Names::short_;
    bool everyHostLast = false;
    Made made = Made::same;
    bool fresh = false;
    // Canonicalization on without a `Match final` section.
    bool canonical = false;
    // Letters before each wildcard section's number, making its pattern longer.
    QByteArray word;
    // The renamed section's new pattern: its number with a letter after it, or the pattern grown by a letter
    // before its last "*" (`*-<j>-b*`, whose names are among the old one's), or a line of both.
    enum class Rename { number, grow, list };
    Rename rename = Rename::number;
};

// The pattern of wildcard section `index` of the shape, and a name it takes.
QByteArray wildcardPattern(const Shape& shape, const QByteArray& index)
{
    const QByteArray j = shape.word + index;
    switch (shape.pattern) {
    case Shape::Pattern::prefix:
        return "pre" + j + "-*";
    case Shape::Pattern::open:
        return "pre" + j + '*';
    case Shape::Pattern::suffix:
        return "*.d" + j + ".corp.example";
    case Shape::Pattern::infix:
        return "*-" + j + "-*";
    }
    return {};
}

// The alias of the new host the edits make, "%1" for its number.
QString madeAlias(const Shape& shape)
{
    const QByteArray pattern = wildcardPattern(shape, "new%1");
    const bool start = shape.made == Shape::Made::start || shape.made == Shape::Made::around;
    const bool end = shape.made == Shape::Made::end || shape.made == Shape::Made::around;
    return QString::fromLatin1((start ? "db" : "") + pattern + (end ? "0" : ""));
}

QByteArray takenBy(const Shape& shape, const QByteArray& index, const QByteArray& stem)
{
    const QByteArray j = shape.word + index;
    switch (shape.pattern) {
    case Shape::Pattern::prefix:
        return "pre" + j + '-' + stem;
    case Shape::Pattern::open:
        return "pre" + j + stem;
    case Shape::Pattern::suffix:
        return stem + ".d" + j + ".corp.example";
    case Shape::Pattern::infix:
        return stem + '-' + j + "-x";
    }
    return {};
}

// The pattern the wildcard section `j` is renamed to.
QByteArray renamedPattern(const Shape& shape, const QByteArray& j)
{
    QByteArray grown = wildcardPattern(shape, j);
    grown.insert(grown.lastIndexOf('*'), 'b');
    switch (shape.rename) {
    case Shape::Rename::number:
        return wildcardPattern(shape, j + 'b');
    case Shape::Rename::grow:
        return grown;
    case Shape::Rename::list:
        return wildcardPattern(shape, j) + ' ' + grown;
    }
    return {};
}

// The literal host `i`'s name; with shared stems, a name the wildcard section `j` takes.
QByteArray literalName(const Shape& shape, int i, int j)
{
    const QByteArray n = number(i);
    switch (shape.names) {
    case Shape::Names::short_:
        return "h" + n;
    case Shape::Names::long_:
        return "node-" + n + ".rack" + number(i / 40) + ".eu-west-1.compute.corp.example";
    case Shape::Names::stem:
        return takenBy(shape, number(j), "h" + n);
    case Shape::Names::digits:
        return "srv" + n.rightJustified(6, '0');
    }
    return {};
}

FamilyFile shaped(int sections, const QString& folder, const Shape& shape)
{
    FamilyFile file;
    QByteArray first;
    if (shape.secondPass || shape.canonical || shape.domains > 0) {
        first += "\tCanonicalizeHostname yes\n\tCanonicalizeMaxDots " + number(shape.maxDots) + '\n';
    }
    if (shape.domains > 0) {
        first += "\tCanonicalDomains";
        for (int d = 0; d < shape.domains; ++d) {
            first += " " + QByteArray(1, char('a' + d % 26)) + number(d / 26) + ".invalid";
        }
        first += '\n';
    }
    // With `Host *` last, what must come first stands in a `Match all`.
    file.text
        = shape.everyHostLast ? (first.isEmpty() ? QByteArray() : "Match all\n" + first + '\n') : everyHostFirst(first);
    file.text += percentHost;
    int count = 2;
    for (int k = 0; k < shape.bastions; ++k, ++count) {
        file.text += "Host bastion" + number(k) + "\n\tHostName 10.30." + number(k / 250) + '.' + number(k % 250 + 1)
            + "\n\tUser jump\n\n";
    }
    if (shape.secondPass) {
        file.text += "Match final host *.corp.example\n\tServerAliveInterval 10\n\n";
        ++count;
    }
    const int wildcardsAbout = std::max(1, (sections - count) / shape.wildcardEvery);
    // The sections left beside `Host *` first and last, app1, the bastions and the `Match final`.
    const int room = std::max(0, sections - count - 1);
    const int literals = room - wildcardsAbout - shape.includes;
    int wildcards = 0;
    int included = 0;
    for (int i = 0; count < sections - 1; ++i, ++count) {
        // The Include sections stand evenly among the others.
        if (included < shape.includes && i >= (literals + wildcardsAbout) * included / shape.includes) {
            const int k = included++;
            const QString name = QStringLiteral("groups/g%1.conf").arg(k);
            file.included.insert(name,
                "User gu" + number(k) + "\nPort " + number(2000 + k) + "\nIdentityFile ~/.ssh/id_g" + number(k) + '\n');
            file.text += (k % shape.matchEvery == shape.matchEvery - 1 ? "Match host mgrp" : "Host grp") + number(k)
                + "-*\n\tInclude " + (folder + u'/' + name).toUtf8() + "\n\n";
        } else if (i % shape.wildcardEvery == shape.wildcardEvery / 2) {
            const int j = wildcards++;
            file.text += "Host " + wildcardPattern(shape, number(j)) + "\n\tHostName %h.corp.example";
            if (shape.hops > 0 && shape.bastions > 0) {
                QByteArray jumps = "bastion" + number(j % shape.bastions);
                for (int hop = 1; hop < shape.hops; ++hop) {
                    jumps += ",bastion" + number((j + hop * (1 + j / shape.bastions)) % shape.bastions);
                }
                file.text += "\n\tProxyJump " + jumps;
            }
            file.text += "\n\tUser w" + number(j) + "\n\n";
        } else {
            const QByteArray n = number(i);
            file.text += "Host " + literalName(shape, i, std::max(0, wildcards - 1)) + "\n\tHostName 10.20."
                + number(i / 250 % 250) + '.' + number(i % 250 + 1) + (i % 3 == 0 ? "\n\tUser u" + n : QByteArray())
                + (i % 7 == 0 ? "\n\tPort " + number(2000 + i % 1000) : QByteArray()) + "\n\n";
        }
    }
    // The Include sections stand evenly among the others only where room is left for all of them, and the
    // edits name the middle wildcard section and the one after it.
    if (literals < 0) {
        file.undrawable = QStringLiteral("%1 sections leave %2 beside `Host *` first and last, app1 and %3 bastions%4, "
                                         "fewer than its %5 Include sections and about %6 wildcard sections")
                              .arg(sections)
                              .arg(room)
                              .arg(shape.bastions)
                              .arg(shape.secondPass ? QStringLiteral(" and the `Match final`") : QString())
                              .arg(shape.includes)
                              .arg(wildcardsAbout);
    } else if (wildcards < 3) {
        file.undrawable = QStringLiteral("%1 sections hold %2 wildcard sections, and its edits need 3")
                              .arg(sections)
                              .arg(wildcards);
    }
    file.text += shape.everyHostLast ? everyHostFirst("\tUser me\n").chopped(1)
                                     : QByteArray("Host *\n\tUser me\n\tIdentityFile ~/.ssh/id_ed25519\n");
    const QByteArray middle = number(wildcards / 2);
    file.edits
        = { QString::fromLatin1(wildcardPattern(shape, middle)), QString::fromLatin1(renamedPattern(shape, middle)),
              QString::fromLatin1(wildcardPattern(shape, number(wildcards / 2 + 1))), madeAlias(shape),
              QStringLiteral("app1"), QString::fromLatin1(takenBy(shape, middle, "web")) };
    // The wildcard sections outward from the middle one, three to a round.
    for (int k = 0; shape.fresh && k + 2 < wildcards; k += 3) {
        QByteArray j[3];
        for (int e = 0; e < 3; ++e) {
            const int step = k + e;
            j[e] = number(wildcards / 2 + (step % 2 ? -(step + 1) / 2 : step / 2));
        }
        file.fresh.append(
            { QString::fromLatin1(wildcardPattern(shape, j[0])), QString::fromLatin1(wildcardPattern(shape, j[1])),
                QString::fromLatin1(renamedPattern(shape, j[1])), QString::fromLatin1(wildcardPattern(shape, j[2])) });
    }
    return file;
}

} // namespace

// A config of `hosts` hosts as a user of many machines writes it: a `Host *` section whose
// IgnoreUnknown lets a macOS key through, hosts with a few options, some of them with that key.
QByteArray generated(int hosts)
{
    QByteArray text = "Host *\n\tIgnoreUnknown UseKeychain\n\tServerAliveInterval 30\n";
    for (int i = 0; i < hosts; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "\nHost h" + n + "\n\tHostName 10.0." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250)
            + "\n\tUser u" + n + "\n\tPort " + QByteArray::number(2000 + i % 1000) + "\n\tIdentityFile ~/.ssh/id_" + n
            + '\n';
        if (i % 10 == 0) {
            text += "\tUseKeychain yes\n";
        }
    }
    return text;
}

// A file as people keep one, of `sections` sections: literal hosts with HostNames (50 of them
// `HostName %h.corp.example`, 5 bastions), one wildcard section in 11 (half by domain suffix with a User
// and a jump through a bastion, half by prefix with a User and a Port), a few `Match host` sections,
// `Host *` defaults first and last. With a second pass, the first `Host *` turns canonicalization on
// (without CanonicalDomains, at most one dot) and a few of the Match sections test `final`; without, it
// turns it off and they do not. `Match canonical` sections stand in both.
QByteArray realisticConfig(int sections, bool secondPass)
{
    QByteArray text = "Host *\n\tIgnoreUnknown UseKeychain\n\tUseKeychain yes\n\tCanonicalizeHostname "
        + QByteArray(secondPass ? "yes" : "no") + "\n\tCanonicalizeMaxDots 1\n\tServerAliveInterval 30\n\n";
    int count = 2;
    for (int k = 0; k < 5; ++k) {
        text += "Host bastion" + QByteArray::number(k) + "\n\tHostName 10.30.0." + QByteArray::number(k + 1)
            + "\n\tUser jump\n\n";
    }
    count += 5;
    const QByteArray final = secondPass ? "final " : "";
    text += "Match " + final + "host db-1.corp.example,db-2.corp.example\n\tUser dba\n\n";
    text += "Match " + final + "host *.dc1.corp.example\n\tServerAliveInterval 10\n\n";
    text += "Match host 10.20.*\n\tUser admin\n\n";
    text += "Match canonical host git.corp.example\n\tForwardAgent no\n\n";
    text += "Match canonical host *.lab.corp.example\n\tStrictHostKeyChecking no\n\n";
    count += 5;
    for (int i = 0; count < sections; ++i, ++count) {
        const QByteArray n = QByteArray::number(i);
        if (i % 11 == 5) {
            const QByteArray j = QByteArray::number(i / 11);
            if ((i / 11) % 2 == 0) {
                text += "Host *.dc" + j + ".corp.example\n\tUser ops" + j + "\n\tProxyJump bastion"
                    + QByteArray::number(i % 5) + "\n\n";
            } else {
                text += "Host web-eu" + j + "-*\n\tUser deploy" + j + "\n\tPort " + QByteArray::number(2200 + i % 100)
                    + "\n\n";
            }
        } else if (i % 11 == 7 && i / 11 < 50) {
            text += "Host app" + n + "\n\tHostName %h.corp.example\n\tUser app\n\n";
        } else {
            text += "Host h" + n + "\n\tHostName 10.20." + QByteArray::number(i / 250 % 250) + '.'
                + QByteArray::number(i % 250 + 1) + (i % 3 == 0 ? "\n\tUser u" + n : QByteArray())
                + (i % 7 == 0 ? "\n\tPort " + QByteArray::number(2000 + i % 1000) : QByteArray()) + "\n\n";
        }
    }
    return text + "Host *\n\tUser me\n\tIdentityFile ~/.ssh/id_ed25519\n\tForwardAgent no\n";
}

QList<Family> families()
{
    QList<Family> all;
    for (const int hops : { 2, 3 }) {
        for (const bool secondPass : { true, false }) {
            all.append({ QStringLiteral("jumps%1%2").arg(hops).arg(secondPass ? "-final" : ""),
                QStringLiteral("one section in 8 `Host pre<j>-*` with a %1-hop jump list and a %h HostName, %2")
                    .arg(hops)
                    .arg(secondPass ? "canonicalization on and a Match final" : "no second pass"),
                [hops, secondPass](int sections, const QString&) { return jumpLists(sections, hops, secondPass); } });
        }
    }
    all.append({ QStringLiteral("includes"), QStringLiteral("200 Host and Match sections each with an Include"),
        [](int sections, const QString& folder) { return sectionIncludes(sections, folder); } });
    all.append({ QStringLiteral("domains"), QStringLiteral("three CanonicalDomains under .invalid, short names"),
        [](int sections, const QString&) { return canonicalDomains(sections); } });
    all.append({ QStringLiteral("hosts"), QStringLiteral("literal hosts"),
        [](int sections, const QString&) { return literalHosts(sections); } });
    all.append({ QStringLiteral("match-canonical"),
        QStringLiteral("Match canonical host m<i> after a Match final, and hosts"), [](int sections, const QString&) {
            return patternSections(sections, "Match canonical host m", "", QStringLiteral("canonical host %1"), true);
        } });
    all.append(
        { QStringLiteral("host-prefix"), QStringLiteral("Host m<i>.* and hosts"), [](int sections, const QString&) {
             return patternSections(sections, "Host m", ".*", QStringLiteral("%1.*"), false);
         } });
    all.append({ QStringLiteral("canonical-prefix"),
        QStringLiteral("Match canonical host m<i>.* after a Match final, and hosts"), [](int sections, const QString&) {
            return patternSections(
                sections, "Match canonical host m", ".*", QStringLiteral("canonical host %1.*"), true);
        } });
    all.append({ QStringLiteral("centres"), QStringLiteral("Host *.dc<i>.example.com with a jump host each"),
        [](int sections, const QString&) { return centres(sections); } });
    all.append({ QStringLiteral("infixes"), QStringLiteral("Host *<i>* and hosts"),
        [](int sections, const QString&) { return infixes(sections); } });
    for (const bool secondPass : { true, false }) {
        all.append({ secondPass ? QStringLiteral("realistic-final") : QStringLiteral("realistic"),
            QStringLiteral("as people keep them, %1 second pass").arg(secondPass ? "with a" : "no"),
            [secondPass](int sections, const QString&) { return realistic(sections, secondPass); } });
    }
    all.append({ QStringLiteral("conf-d"), QStringLiteral("Include conf.d/* of one file per section"),
        [](int sections, const QString& folder) { return includedFiles(sections, folder); } });
    // Shapes of shapedFamily: canonicalization turned on in a `Match all` with the IgnoreUnknown in the last
    // `Host *`; Include lines in Host and Match sections among wildcard sections with a `%h` HostName;
    // wildcard sections `Host *-<j>-*`, and the same with three CanonicalDomains, whose second pass may test
    // each HostName value.
    const std::pair<QString, QString> shapes[] = { { QStringLiteral("match-all"), QStringLiteral("last,final") },
        { QStringLiteral("include-hostnames"), QStringLiteral("includes=200:2") },
        { QStringLiteral("infix-dashes"), QStringLiteral("pattern=infix") },
        { QStringLiteral("infix-domains"), QStringLiteral("pattern=infix,domains=3,dots=0") } };
    for (const auto& [name, spec] : shapes) {
        Family family = *shapedFamily(spec);
        family.name = name;
        all.append(family);
    }
    return all;
}

std::optional<Family> shapedFamily(const QString& spec)
{
    Shape shape;
    const auto count = [](const QString& value, int least, int& into) {
        bool ok = false;
        into = value.toInt(&ok);
        return ok && into >= least;
    };
    for (const QString& part : spec.split(u',', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0);
        const QString value = part.section(u'=', 1);
        const QString second = value.section(u':', 1);
        bool ok = true;
        if (key == u"wild") {
            ok = count(value, 2, shape.wildcardEvery);
        } else if (key == u"pattern") {
            const QStringList patterns { QStringLiteral("prefix"), QStringLiteral("open"), QStringLiteral("suffix"),
                QStringLiteral("infix") };
            ok = patterns.contains(value);
            shape.pattern = Shape::Pattern(patterns.indexOf(value));
        } else if (key == u"jumps") {
            ok = count(value.section(u':', 0, 0), 0, shape.bastions) && count(second, 0, shape.hops);
        } else if (key == u"final") {
            shape.secondPass = true;
        } else if (key == u"domains") {
            ok = count(value, 0, shape.domains);
        } else if (key == u"dots") {
            ok = count(value, 0, shape.maxDots);
        } else if (key == u"includes") {
            ok = count(value.section(u':', 0, 0), 0, shape.includes)
                && (second.isEmpty() || count(second, 1, shape.matchEvery));
        } else if (key == u"names") {
            const QStringList names { QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("stem"),
                QStringLiteral("digits") };
            ok = names.contains(value);
            shape.names = Shape::Names(names.indexOf(value));
        } else if (key == u"last") {
            shape.everyHostLast = true;
        } else if (key == u"made") {
            const QStringList made { QStringLiteral("same"), QStringLiteral("end"), QStringLiteral("start"),
                QStringLiteral("around") };
            ok = made.contains(value);
            shape.made = Shape::Made(made.indexOf(value));
        } else if (key == u"fresh") {
            shape.fresh = true;
        } else if (key == u"canonical") {
            shape.canonical = true;
        } else if (key == u"long") {
            int letters = 0;
            ok = count(value, 1, letters);
            for (int l = 0; l < letters; ++l) {
                shape.word += char('a' + l % 26);
            }
        } else if (key == u"rename") {
            const QStringList renames { QStringLiteral("number"), QStringLiteral("grow"), QStringLiteral("list") };
            ok = renames.contains(value);
            shape.rename = Shape::Rename(renames.indexOf(value));
        } else {
            ok = false;
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    return Family { spec, QStringLiteral("shaped by %1").arg(spec),
        [shape](int sections, const QString& folder) { return shaped(sections, folder, shape); } };
}

QStringList variedShapes()
{
    return { QStringLiteral("wild=3"), QStringLiteral("wild=40"), QStringLiteral("jumps=3:3"),
        QStringLiteral("jumps=200:3,final"), QStringLiteral("wild=3,jumps=5:2,final"), QStringLiteral("jumps=20:0"),
        QStringLiteral("pattern=suffix"), QStringLiteral("pattern=suffix,final"), QStringLiteral("pattern=infix"),
        QStringLiteral("pattern=open"), QStringLiteral("pattern=open,names=stem"), QStringLiteral("names=long"),
        QStringLiteral("names=stem"), QStringLiteral("names=stem,pattern=suffix,final"), QStringLiteral("names=digits"),
        QStringLiteral("domains=3,dots=0,jumps=0:0"), QStringLiteral("domains=3,dots=0"),
        QStringLiteral("domains=1,dots=1,names=long"), QStringLiteral("domains=6,dots=2,pattern=suffix"),
        QStringLiteral("includes=200:2"), QStringLiteral("includes=200:1"), QStringLiteral("includes=200:1000"),
        QStringLiteral("includes=50:2,final"), QStringLiteral("includes=400:2"), QStringLiteral("last"),
        QStringLiteral("last,final"), QStringLiteral("last,domains=3,dots=0") };
}
