/*
 * Lets tests choose which paths fail to write: set stores a predicate that atomicFileSetWriteFails
 * consults.
 */
#include "tests/support/FileWriteFailures.h"

#include "VelloranCore/Files/AtomicFileSetFaults.h"

namespace {

std::function<bool(const QString&)>& failing()
{
    static std::function<bool(const QString&)> fails;
    return fails;
}

} // namespace

void FileWriteFailures::set(std::function<bool(const QString& path)> fails)
{
    failing() = std::move(fails);
}

bool atomicFileSetWriteFails(const QString& path)
{
    // With no predicate set, nothing fails.
    return failing() && failing()(path);
}
