#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A config of `hosts` hosts as a user of many machines writes it: a `Host *` section whose
// IgnoreUnknown lets a macOS key through, hosts with a few options, some of them with that key.
QByteArray generated(int hosts);

// A file as people keep one, of `sections` sections: literal hosts with HostNames (50 of them
// `HostName %h.corp.example`, 5 bastions), one wildcard section in 11 (half by domain suffix with a User
// and a jump through a bastion, half by prefix with a User and a Port), a few `Match host` sections,
// `Host *` defaults first and last. With a second pass, the first `Host *` turns canonicalization on
// (without CanonicalDomains, at most one dot) and a few of the Match sections test `final`; without, it
// turns it off and they do not. `Match canonical` sections stand in both.
QByteArray realisticConfig(int sections, bool secondPass);

// One file of a family: its main text, the files it includes (by path relative to the folder of the
// main file), and the sections its edits are made on: a section whose User is changed and which is
// renamed (to `renamed` and back), one deleted, the alias of a new host made (with a number), a host whose
// HostName holds "%h", and the name `ssh -G` is asked for. Where `fresh` is given, each round takes the
// next of its sections instead, each edited once only, as a user edits one section after another.
struct FamilyFile {
    QByteArray text;
    QHash<QString, QByteArray> included;
    struct Edits {
        QString edited;
        QString renamed;
        QString deleted;
        QString made;
        QString hostName;
        QString asked;
    };
    Edits edits;
    // A section whose User is changed, one renamed (to `renamedTo`) and one deleted.
    struct Fresh {
        QString user;
        QString renamed;
        QString renamedTo;
        QString deleted;
    };
    QList<Fresh> fresh;
    // Why the file lacks what its edits name at the size asked, or empty where it has it.
    QString undrawable;
};

// A shape of configuration written at any number of sections; `folder` is where the main file stands
// (its Include lines name files there by absolute path).
struct Family {
    QString name;
    QString what;
    std::function<FamilyFile(int sections, const QString& folder)> file;
};

// Every family the bench draws: jump lists on wildcard sections, Include lines inside sections, several
// canonical domains, and those of the other modes, each with `Host *` (its IgnoreUnknown) first; then
// four shapes of shapedFamily (`match-all`, `include-hostnames`, `infix-dashes`, `infix-domains`).
QList<Family> families();

// A family shaped by `spec`, comma-separated knobs over wildcard sections among literal hosts, `Host *`
// first and last: `wild=N` one section in N a wildcard section (8); `pattern=prefix|open|suffix|infix`
// their patterns `pre<j>-*`, `pre<j>*`, `*.d<j>.corp.example` or `*-<j>-*`; `jumps=B:H` B bastions and a
// jump list of H hops on each wildcard section (20:2; 0 hops for none); `final` canonicalization on and
// a `Match final` section; `domains=D` D CanonicalDomains under .invalid (canonicalization on);
// `dots=M` CanonicalizeMaxDots (1); `includes=N:M` N sections each with an Include, one in M of them
// `Match host` and the others `Host` (0:2); `names=short|long|stem|digits` the literal hosts' names `h<i>`,
// long dotted names, names under the wildcard section before them, or zero-padded digits; `last` the
// `IgnoreUnknown` in the last `Host *` and none first; `made=same|end|start|around` the new host's alias
// the sections' pattern as it is, with a literal end "0", a literal start "db", or both (`*-new<n>-*0`);
// `fresh` each round's User, rename and Delete made on wildcard sections no round edited before, taken
// outward from the middle (FamilyFile::fresh); `canonical` canonicalization on without a `Match final`;
// `long=L` L letters before each wildcard section's number (`*-abc<j>-*`); `rename=number|grow|list` the
// renamed section's new pattern, its number with a `b` after it (`*-<j>b-*`), a `b` before its last "*"
// (`*-<j>-b*`, whose names are among the old pattern's), or a line of the old pattern and that.
// A size too small for the shape's fixed sections, Include sections and three wildcard sections gives a
// file whose `undrawable` says so. None when the spec is not understood.
std::optional<Family> shapedFamily(const QString& spec);

// The shapes `families --vary` sweeps.
QStringList variedShapes();
