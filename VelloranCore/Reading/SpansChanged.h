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

} // namespace ReadingDetail
