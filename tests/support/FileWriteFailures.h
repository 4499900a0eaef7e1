#pragma once

#include <QString>

#include <functional>

// Makes the atomic file set's write of chosen files fail as on a full disk (half of the contents
// written, then ENOSPC), whether the set is committed directly or by a document's save. Linking it
// is what gives the file set its failures: the program has none.
namespace FileWriteFailures {

// `fails` is asked with each target path before its temporary is written; none: every write goes
// through.
void set(std::function<bool(const QString& path)> fails);

} // namespace FileWriteFailures
