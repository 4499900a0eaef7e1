#include "VelloranCore/Reading/SshReadingData.h"

using namespace Parsed;
using namespace ReadingDetail;

// The indexes of a reading's sections: the literal Host sections by name, the general sections by
// the names their literal text lets through, the unknown keys and the literal names the files write.

std::vector<int> SshReading::Data::literalSegments(const QString& name) const
{
    const std::vector<const Piece*> pieces = indexed.literalIndex.piecesOf(name, [&] {
        std::vector<std::shared_ptr<const Piece>> all;
        for (const File& file : files) {
            for (const std::shared_ptr<const PieceRun>& run : file.runs) {
                all.insert(all.end(), run->kept.begin(), run->kept.end());
            }
        }
        return all;
    });
    if (pieces.empty()) {
        return {};
    }
    std::vector<int> found;
    auto collect = [&](const Piece* piece, int s) {
        const Span& span = spans[std::size_t(s)];
        auto add = [&](int j) {
            const PieceSegment& segment = piece->segments[std::size_t(j)];
            if (j >= span.firstSegment && j < span.endSegment && segment.literalOnly
                && segment.patterns.contains(name)) {
                found.push_back(span.segmentBase + j - span.firstSegment);
            }
        };
        if (!piece->literalSegments.isEmpty()) {
            for (const int j : piece->literalSegments.value(name)) {
                add(j);
            }
            return;
        }
        for (int j = span.firstSegment; j < span.endSegment; ++j) {
            add(j);
        }
    };
    if (indexed.nextSpan.empty() && ++indexed.searches <= maxSearches) {
        for (int s = 0; s < int(spans.size()); ++s) {
            if (std::binary_search(pieces.begin(), pieces.end(), spans[std::size_t(s)].piece)) {
                collect(spans[std::size_t(s)].piece, s);
            }
        }
        return found;
    }
    if (indexed.nextSpan.empty() && !spans.empty()) {
        indexed.nextSpan.assign(spans.size(), -1);
        indexed.firstSpan.reserve(qsizetype(spans.size()));
        for (int i = int(spans.size()) - 1; i >= 0; --i) {
            const auto known = indexed.firstSpan.constFind(spans[std::size_t(i)].piece);
            if (known != indexed.firstSpan.constEnd()) {
                indexed.nextSpan[std::size_t(i)] = *known;
            }
            indexed.firstSpan.insert(spans[std::size_t(i)].piece, i);
        }
    }
    for (const Piece* piece : pieces) {
        for (int s = indexed.firstSpan.value(piece, -1); s >= 0; s = indexed.nextSpan[std::size_t(s)]) {
            collect(piece, s);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

const QHash<QString, SshReading::Data::UnknownKey>& SshReading::Data::unknown() const
{
    if (!indexed.unknownKeys) {
        indexed.unknownKeys.emplace();
        for (const int s : unknownSpans) {
            const Span& span = spans[std::size_t(s)];
            for (const int line : span.piece->unknownKeys) {
                if (line < span.firstLine || line >= span.endLine) {
                    continue;
                }
                const LineRecord& record = span.piece->lines[std::size_t(line)];
                if (!indexed.unknownKeys->contains(record.key)) {
                    indexed.unknownKeys->insert(record.key, { span.lineBase + line - span.firstLine, &record });
                }
            }
        }
    }
    return *indexed.unknownKeys;
}

const SshReading::Data::MatchIndex& SshReading::Data::matchIndexed() const
{
    if (!indexed.matchIndex) {
        MatchIndex& made = indexed.matchIndex.emplace();
        for (const int index : general) {
            const PieceSegment& own = pieceSegment(index);
            using Tested = PieceSegment::Affixes::Tested;
            if (!own.sparedBy.isEmpty()) {
                made.spared.push_back(index);
            }
            if (own.kind == PieceSegment::Kind::match && own.keyed != PieceSegment::Keyed::no) {
                (own.keyed == PieceSegment::Keyed::hostName ? made.byHostName : made.byOriginalName).add(own, index);
            } else if (own.affixes.tested == Tested::hostLine) {
                made.byHostLine.add(own, index);
            } else if (own.affixes.tested != Tested::no) {
                (own.affixes.tested == Tested::hostName ? made.byHostName : made.byOriginalName).add(own, index);
            } else {
                made.everyName.push_back(index);
            }
        }
    }
    return *indexed.matchIndex;
}

void SshReading::Data::NameKeyed::insert(QHash<QString, std::vector<int>>& to, const QString& key, int index)
{
    std::vector<int>& segments = to[key];
    if (segments.empty() || segments.back() != index) {
        segments.push_back(index);
    }
}

void SshReading::Data::NameKeyed::add(const PieceSegment& own, int index)
{
    const bool keyed = own.keyed != PieceSegment::Keyed::no;
    for (const QString& name : keyed ? own.keys : own.affixes.names) {
        insert(m_names, name, index);
    }
    if (keyed) {
        return;
    }
    auto lengths = [](std::vector<qsizetype>& known, qsizetype length) {
        if (std::find(known.begin(), known.end(), length) == known.end()) {
            known.push_back(length);
        }
    };
    for (const QString& start : own.affixes.starts) {
        insert(m_starts, start, index);
        lengths(m_startLengths, start.size());
    }
    for (const QString& end : own.affixes.ends) {
        insert(m_ends, end, index);
        lengths(m_endLengths, end.size());
    }
}

void SshReading::Data::NameKeyed::reach(const QString& name, const std::function<void(int)>& reached) const
{
    auto from = [&](const QHash<QString, std::vector<int>>& keyed, const QString& key) {
        const auto found = keyed.constFind(key);
        if (found != keyed.constEnd()) {
            std::for_each(found->begin(), found->end(), reached);
        }
    };
    from(m_names, name);
    for (const qsizetype length : m_startLengths) {
        if (length <= name.size()) {
            from(m_starts, name.left(length));
        }
    }
    for (const qsizetype length : m_endLengths) {
        if (length <= name.size()) {
            from(m_ends, name.right(length));
        }
    }
}

void SshReading::Data::namesWritten(const Span& span, const std::function<void(const QString& name)>& add)
{
    for (int j = span.firstSegment; j < span.endSegment; ++j) {
        for (const QString& pattern : span.piece->segments[std::size_t(j)].patterns) {
            const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
            if (!plain.isEmpty() && !hasWildcard(plain)) {
                add(plain);
            }
        }
    }
    // ssh is run for each jump host by its name: those names are read as any other.
    if (!span.piece->proxyJump) {
        return;
    }
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        if (!SshReading::Data::isJump(line)) {
            continue;
        }
        for (const QString& hop : line.words.value(0).split(u',')) {
            const QString name = jumpHostOf(hop).host;
            if (!name.isEmpty() && !name.contains(u'%') && name.toLower() != u"none") {
                add(name);
            }
        }
    }
}

QStringList SshReading::literalNames() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.literalNames) {
            return *facts.literalNames;
        }
    }
    QStringList names;
    QSet<QString> seen;
    // Sized once: most sections name one host.
    qsizetype sections = 0;
    for (const Data::Span& span : d->spans) {
        sections += span.endSegment - span.firstSegment;
    }
    seen.reserve(sections);
    names.reserve(sections);
    for (const Data::Span& span : d->spans) {
        Data::namesWritten(span, [&](const QString& name) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        });
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.literalNames) {
        facts.literalNames = names;
    }
    return *facts.literalNames;
}

QList<std::pair<QString, QString>> SshReading::literalNamesInCapitals() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.literalNamesInCapitals) {
            return *facts.literalNamesInCapitals;
        }
    }
    QList<std::pair<QString, QString>> spelled;
    for (const QString& name : literalNames()) {
        const QString upper = name.toUpper();
        if (upper != name && name.toLower() == name) {
            spelled.append({ upper, name });
        }
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.literalNamesInCapitals) {
        facts.literalNamesInCapitals = spelled;
    }
    return *facts.literalNamesInCapitals;
}

std::optional<QStringList> SshReading::literalNamesByEnds(const QStringList& patterns, const QStringList& more) const
{
    // The text each pattern begins and ends with: a name matches it as written, or in lower case, only
    // where its lower case has that text in lower case, or that text as written.
    std::vector<std::pair<QString, QString>> ends;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith(u'!')) {
            continue;
        }
        const auto wild = [](QChar c) { return c == u'*' || c == u'?'; };
        const auto first = std::find_if(pattern.cbegin(), pattern.cend(), wild);
        const auto last = std::find_if(pattern.crbegin(), pattern.crend(), wild).base();
        const QString start = first == pattern.cend() ? pattern : QStringView(pattern.cbegin(), first).toString();
        const QString end = first == pattern.cend() ? pattern : QStringView(last, pattern.cend()).toString();
        // A name lowered whole is lowered character by character only where the text ends between two.
        if ((start.isEmpty() && end.isEmpty()) || (!start.isEmpty() && start.back().isHighSurrogate())
            || (!end.isEmpty() && end.front().isLowSurrogate())) {
            return std::nullopt;
        }
        ends.emplace_back(start, end);
        if (start.toLower() != start || end.toLower() != end) {
            ends.emplace_back(start.toLower(), end.toLower());
        }
    }
    const QStringList names = literalNames();
    const NameEnds* index = &d->nameEnds(names);
    std::vector<int> places;
    for (const auto& [start, end] : ends) {
        index->find(start, end, places);
    }
    for (const QString& name : more) {
        if (const int place = index->place(name); place >= 0) {
            places.push_back(place);
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QStringList found;
    found.reserve(qsizetype(places.size()));
    for (const int place : places) {
        found.append(names.at(place));
    }
    return found;
}

const NameEnds& SshReading::Data::nameEnds(const QStringList& literalNames) const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.nameEnds) {
            return *facts.nameEnds;
        }
    }
    auto made = std::make_shared<const NameEnds>(literalNames);
    QMutexLocker lock(&facts.mutex);
    if (!facts.nameEnds) {
        facts.nameEnds = std::move(made);
    }
    return *facts.nameEnds;
}
