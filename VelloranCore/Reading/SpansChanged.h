#pragma once

#include <cstddef>

namespace ReadingDetail {

// The spans that differ between a reading and the reading before it: its spans from `wasFrom` to `wasTo`,
// this reading's from `from` to `to`. What a part counts span by span is taken over by counting again
// only these.
struct SpansChanged {
    std::size_t wasFrom = 0;
    std::size_t wasTo = 0;
    std::size_t from = 0;
    std::size_t to = 0;
};

// The spans of a reading that differ from those of the reading it was made after: from `firstSpan` to
// `endSpan` here, holding the sections from `first` on, which were those from `first` to `wasEnd` there
// (its spans to `wasEndSpan`); the sections after them are numbered `shift` more here. The reading's own,
// found while it is made.
struct Differing {
    std::size_t firstSpan = 0;
    std::size_t endSpan = 0;
    std::size_t wasEndSpan = 0;
    int first = 0;
    int wasEnd = 0;
    int shift = 0;
};

} // namespace ReadingDetail
