#include "VelloranCore/Edit/DeferredVerdict.h"

#include "VelloranCore/Edit/ReadingCheck.h"

#include <algorithm>
#include <deque>

namespace {

thread_local DeferredVerdict* openVerdict = nullptr;

// A verdict worked out elsewhere, until the edit is made again.
struct Kept {
    std::shared_ptr<const ConfigFile::Reading> before;
    std::shared_ptr<const ConfigFile::Reading> after;
    DeferredVerdict::Verdict verdict;
};

// Kept on the documents' thread. An edit is made again as soon as its verdict is kept; the few before it
// are of edits whose caller went away.
std::deque<Kept>& kept()
{
    static std::deque<Kept> verdicts;
    return verdicts;
}

// Whether ssh reads the same texts from both. An edit made again renders equal texts, but the entries it
// made anew (a new host) are other objects each time: only the texts count.
bool sameTexts(const ConfigFile::Reading& a, const ConfigFile::Reading& b)
{
    return &a == &b
        || std::equal(
            a.files.cbegin(), a.files.cend(), b.files.cbegin(), b.files.cend(), [](const auto& x, const auto& y) {
                return x.first == y.first && (x.second.isEqual(y.second) || x.second.text() == y.second.text());
            });
}

} // namespace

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

void DeferredVerdict::keep(const Awaited& awaited, Verdict verdict)
{
    constexpr std::size_t most = 4;
    kept().push_front({ awaited.before, awaited.after, std::move(verdict) });
    while (kept().size() > most) {
        kept().pop_back();
    }
}

std::optional<std::optional<QString>> DeferredVerdict::take(
    const std::shared_ptr<const ConfigFile::Reading>& before, const ConfigFile::Reading& after)
{
    const auto found = std::find_if(kept().begin(), kept().end(),
        [&](const Kept& verdict) { return verdict.before == before && sameTexts(*verdict.after, after); });
    if (found == kept().end()) {
        return std::nullopt;
    }
    const Kept taken = std::move(*found);
    kept().erase(found);
    after.adoptSsh(taken.verdict.after);
    return taken.verdict.problem;
}

void DeferredVerdict::await(
    std::shared_ptr<const ConfigFile::Reading> before, std::shared_ptr<const ConfigFile::Reading> after)
{
    Awaited awaited;
    awaited.beforeSource = before->source();
    awaited.afterSource = after->source();
    awaited.before = std::move(before);
    awaited.after = std::move(after);
    m_awaited = std::move(awaited);
}
