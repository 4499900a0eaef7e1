#pragma once

class QString;

// Whether the write of the file at `path` (a set's target) fails as on a full disk: half of its
// contents reach the temporary, then the write reports ENOSPC. Only the tests define it
// (tests/support/FileWriteFailures.cpp), to reach a failure halfway through a set, also through a
// document's save; the program has no definition, so the reference is null and every write is real.
[[gnu::weak]] bool atomicFileSetWriteFails(const QString& path);
