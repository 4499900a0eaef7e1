#include "VelloranCore/Edit/DeferredVerdict.h"

#include "VelloranCore/Edit/ReadingCheck.h"

#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <tuple>

namespace {

thread_local DeferredVerdict* openVerdict = nullptr;

// A verdict worked out elsewhere, until the edit is made again, with the new hosts that edit moved.
struct Kept {
    std::shared_ptr<const ConfigFile::Reading> before;
    std::shared_ptr<const ConfigFile::Reading> after;
    DeferredVerdict::Verdict verdict;
    std::vector<DeferredVerdict::Placed> placed;
};

// Kept on the documents' thread. An edit is made again as soon as its verdict is kept; the few before it
// are of edits whose caller went away.
std::deque<Kept>& kept()
{
    static std::deque<Kept> verdicts;
    return verdicts;
}

// A file's text as it stands in its pieces (the first spelled by `first`), read in runs without joining it.
class Spelled {
public:
    explicit Spelled(const EntryRenderings::FileText& file)
        : m_file(file)
        , m_next(file.pieces.begin())
    {
        load();
    }
    // What is left of the run being read; empty at the end of the text.
    QStringView run() const { return m_run; }
    void skip(qsizetype count)
    {
        m_run = m_run.sliced(count);
        load();
    }

private:
    void load()
    {
        while (m_run.isEmpty() && m_next != m_file.pieces.end()) {
            m_run = m_begins ? QStringView(m_file.first) : QStringView(m_next.text());
            m_begins = false;
            ++m_next;
        }
    }

    const EntryRenderings::FileText& m_file;
    EntryRenderings::PieceList::const_iterator m_next;
    QStringView m_run;
    bool m_begins = true;
};

// Whether both texts are equal, compared run by run: the texts are not built whole on this thread.
bool sameText(const EntryRenderings::FileText& a, const EntryRenderings::FileText& b)
{
    Spelled x(a);
    Spelled y(b);
    while (!x.run().isEmpty() && !y.run().isEmpty()) {
        const qsizetype count = std::min(x.run().size(), y.run().size());
        if (x.run().first(count) != y.run().first(count)) {
            return false;
        }
        x.skip(count);
        y.skip(count);
    }
    return x.run().isEmpty() && y.run().isEmpty();
}

} // namespace

bool DeferredVerdict::sameTexts(const ReadingFiles& a, const ReadingFiles& b)
{
    return &a == &b || std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const auto& x, const auto& y) {
        return x.first == y.first && (x.second.isEqual(y.second) || sameText(x.second, y.second));
    });
}

DeferredVerdict::DeferredVerdict(Mode mode)
    : m_mode(mode)
    , m_outer(openVerdict)
{
    openVerdict = this;
}

DeferredVerdict::~DeferredVerdict()
{
    openVerdict = m_outer;
}

DeferredVerdict* DeferredVerdict::open()
{
    return openVerdict;
}

DeferredVerdict::Verdict DeferredVerdict::judge(const SshReading::Source& before, SshReading::Source after)
{
    const auto was = std::make_shared<const SshReading>(before);
    after.previous = was;
    auto now = std::make_shared<const SshReading>(after);
    Verdict verdict;
    verdict.problem = ReadingCheck::readingsProblem(*was, *now);
    verdict.after = std::move(now);
    return verdict;
}

std::optional<DeferredVerdict::Verdict> DeferredVerdict::keep(const Awaited& awaited, Verdict verdict)
{
    constexpr std::size_t most = 4;
    kept().push_front({ awaited.before, awaited.after, std::move(verdict), awaited.placed });
    if (kept().size() <= most) {
        return std::nullopt;
    }
    Verdict dropped = std::move(kept().back().verdict);
    kept().pop_back();
    return dropped;
}

std::optional<std::optional<QString>> DeferredVerdict::take(
    const std::shared_ptr<const ConfigFile::Reading>& before, const ConfigFile::Reading& after)
{
    const auto found = std::find_if(kept().begin(), kept().end(),
        [&](const Kept& verdict) { return verdict.before == before && sameTexts(verdict.after->files, after.files); });
    if (found == kept().end()) {
        return std::nullopt;
    }
    Kept taken = std::move(*found);
    kept().erase(found);
    std::shared_ptr<const void> released = after.adoptSsh(taken.verdict.after);
    // Only the problem stays here: the readings go with `held`, whose last holder lets them go.
    auto held = std::make_shared<
        const std::tuple<std::shared_ptr<const ConfigFile::Reading>, std::shared_ptr<const ConfigFile::Reading>,
            std::shared_ptr<const SshReading>, std::shared_ptr<const void>, std::vector<Placed>>>(
        std::move(taken.before), std::move(taken.after), std::move(taken.verdict.after), std::move(released),
        std::move(taken.placed));
    letGoElsewhere(std::move(held));
    return taken.verdict.problem;
}

std::optional<DeferredVerdict::Placed> DeferredVerdict::placed(const std::shared_ptr<const ConfigFile::Reading>& start,
    const ConfigFile::Reading& made, const std::pair<QString, ConfigWriter::Span>& place)
{
    for (const Kept& verdict : kept()) {
        for (const Placed& moved : verdict.placed) {
            if (moved.start == start && moved.place.first == place.first
                && moved.place.second.first == place.second.first && moved.place.second.last == place.second.last
                && sameTexts(moved.made, made.files)) {
                return moved;
            }
        }
    }
    return std::nullopt;
}

void DeferredVerdict::letGoElsewhere(std::shared_ptr<const void> held)
{
    if (held) {
        QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
    }
}

void DeferredVerdict::await(
    std::shared_ptr<const ConfigFile::Reading> before, std::shared_ptr<const ConfigFile::Reading> after)
{
    Awaited awaited;
    awaited.beforeSource = before->source();
    awaited.afterSource = after->source();
    awaited.before = std::move(before);
    awaited.after = std::move(after);
    awaited.placed = std::move(m_placed);
    m_placed.clear();
    m_awaited = std::move(awaited);
}
