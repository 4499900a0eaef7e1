#include "VelloranCore/Reading/SshReadingData.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <algorithm>

using namespace Parsed;
using namespace ReadingDetail;

namespace {

// A name that never resolves: the .invalid domain is reserved for that (RFC 6761).
bool neverResolves(const QString& name)
{
    const QString host = name.endsWith(u'.') ? name.chopped(1) : name;
    return host == u"invalid" || host.endsWith(QStringLiteral(".invalid"));
}

// An address ssh takes without asking DNS: it canonicalizes none.
bool isAddress(const QString& host)
{
    return host.contains(u':')
        || std::all_of(host.begin(), host.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
}

QString valueOf(const SshReading::Data::Candidate& candidate, const QString& otherwise)
{
    return candidate.record ? candidate.record->words.value(0).toLower() : otherwise;
}

// The value of a CanonicalizeFallbackLocal line, in lower case: the reading keeps no words of it, so
// they are taken from its text; `yes` where no line gives one.
QString fallbackOf(const SshReading::Data& d, const SshReading::Data::Candidate& candidate)
{
    if (!candidate.record) {
        return QStringLiteral("yes");
    }
    const QString text = d.lineOf(candidate.line).text;
    const auto parsed = SshTokenizer::line(text);
    const auto words = parsed ? SshTokenizer::arguments(parsed->arguments) : std::nullopt;
    return words ? words->value(0).toLower() : QString();
}

} // namespace

bool SshReading::CanonicalStop::sure() const
{
    return std::all_of(tried.begin(), tried.end(), neverResolves);
}

bool SshReading::mayStopUnresolved() const
{
    if (!d->canonicalizes) {
        return false;
    }
    if (!d->fallbackLocalNo) {
        const std::vector<Data::Candidate> lines = d->linesOf(QStringLiteral("canonicalizefallbacklocal"));
        d->fallbackLocalNo = std::any_of(
            lines.begin(), lines.end(), [&](const Data::Candidate& line) { return fallbackOf(*d, line) == u"no"; });
    }
    return *d->fallbackLocalNo;
}

SshReading::Data::State SshReading::Data::firstPass(const QString& name, const QString& tracked) const
{
    State state;
    state.watched.assign(std::size_t(watched.size()), Slot { Candidate {} });
    QSet<QString> hostNames;
    walkPass(state, name, tracked, sectionsVisitedBy(name), hostNames, Pass {});
    return state;
}

std::optional<QList<SshReading::CanonicalStop>> SshReading::canonicalStops(const QString& host) const
{
    using Candidate = Data::Candidate;
    using Slot = Data::Slot;
    if (!mayStopUnresolved()) {
        return QList<CanonicalStop>();
    }
    // ssh canonicalizes between its passes, by what the first read: a line of the second comes too late.
    const Data::State state = d->firstPass(host, QStringLiteral("canonicalizefallbacklocal"));
    const Slot* settings[]
        = { &state.canonicalize, &state.tracked, &state.proxy, &state.hostName, &state.domains, &state.maxDots };
    // Each outcome of the undecided sections these settings depend on is told apart, up to this many.
    constexpr std::size_t maxUndecided = 6;
    std::vector<int> sources;
    for (const Slot* slot : settings) {
        for (std::size_t i = 1; i < slot->size(); ++i) {
            if (const int source = (*slot)[i].source;
                source >= 0 && std::find(sources.begin(), sources.end(), source) == sources.end()) {
                sources.push_back(source);
            }
        }
    }
    if (sources.size() > maxUndecided) {
        return std::nullopt;
    }
    QList<CanonicalStop> stops;
    for (unsigned applying = 0; applying < (1u << sources.size()); ++applying) {
        // The line of a setting in this outcome: that of the first undecided section that applies, else
        // the one every outcome has.
        const auto pick = [&](const Slot& slot) -> const Candidate& {
            for (std::size_t i = 1; i < slot.size(); ++i) {
                const auto at = std::find(sources.begin(), sources.end(), slot[i].source);
                if (at != sources.end() && (applying & (1u << (at - sources.begin())))) {
                    return slot[i];
                }
            }
            return slot.front();
        };
        const QString canonicalize = valueOf(pick(state.canonicalize), QStringLiteral("no"));
        const Candidate& fallback = pick(state.tracked);
        if (canonicalize == u"no" || fallbackOf(*d, fallback) != u"no") {
            continue;
        }
        // ssh leaves a name for a proxy alone unless told to always canonicalize; a ProxyJump counts
        // even when it is `none` (ssh clears that only later), a ProxyCommand not when it is `none`.
        const Candidate& proxy = pick(state.proxy);
        const bool direct = !proxy.record || (!Data::isJump(*proxy.record) && valueOf(proxy, {}) == u"none");
        if (!direct && canonicalize != u"always") {
            continue;
        }
        const Candidate& hostName = pick(state.hostName);
        QString name = hostName.record ? expandHostName(hostName.record->words.value(0), host) : host;
        if (name.isEmpty() || isAddress(name)) {
            continue;
        }
        name = name.toLower();
        CanonicalStop stop;
        stop.line = d->lineOf(fallback.line);
        if (name.endsWith(u'.')) {
            stop.tried.append(name.chopped(1));
        } else {
            const Candidate& maxDots = pick(state.maxDots);
            if (name.count(u'.') > (maxDots.record ? maxDots.record->words.value(0).toInt() : 1)) {
                continue;
            }
            const Candidate& domains = pick(state.domains);
            for (const QString& domain : domains.record ? domains.record->words : QStringList()) {
                if (domain.toLower() == u"none") {
                    break;
                }
                stop.tried.append(name + u'.' + domain.toLower());
            }
        }
        if (!stops.contains(stop)) {
            stops.append(stop);
        }
    }
    return stops;
}
