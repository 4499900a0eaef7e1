#pragma once

#include "VelloranCore/Reading/SshReadingData.h"

// How two readings compare span by span, included by the parts that compare a reading with the one
// before it: a template, so that each comparison of two spans is inlined where it is made.

template <typename Same> SshReading::SharedEnds SshReading::Data::sharedSpanEnds(const Data& was, Same same) const
{
    const auto sizeA = qsizetype(was.spans.size());
    const auto sizeB = qsizetype(spans.size());
    // Whether a run read whole begins (or ends, `last`) at span `a` of `was` and `b` of this reading, and
    // is the same run with the same first span (the same file, Include site and section before it, where
    // `same` asks): its length, else 0. Its other spans then differ from each other as its first does.
    const auto sameRun = [&](std::size_t& ra, std::size_t& rb, qsizetype a, qsizetype b, bool last) -> qsizetype {
        const auto at = [last](const RunRead& read) { return qsizetype(read.span) + (last ? read.count - 1 : 0); };
        const auto seek = [&](const std::vector<RunRead>& reads, std::size_t& r, qsizetype span) {
            if (last) {
                while (r > 0 && at(reads[r - 1]) > span) {
                    --r;
                }
                return r > 0 && at(reads[r - 1]) == span ? &reads[r - 1] : nullptr;
            }
            while (r < reads.size() && at(reads[r]) < span) {
                ++r;
            }
            return r < reads.size() && at(reads[r]) == span ? &reads[r] : nullptr;
        };
        const RunRead* x = seek(was.readRuns, ra, a);
        const RunRead* y = seek(readRuns, rb, b);
        return x && y && x->run == y->run && x->first.file == y->first.file && same(x->first, y->first)
            ? qsizetype(x->count)
            : 0;
    };
    SharedEnds ends;
    std::size_t ra = 0;
    std::size_t rb = 0;
    std::size_t ba = 0;
    std::size_t bb = 0;
    const bool madeAfter = runsShared.with == was.serial;
    if (madeAfter) {
        ends.prefix = runsShared.prefix;
        ra = rb = runsShared.prefixRuns;
    }
    while (ends.prefix < sizeA && ends.prefix < sizeB) {
        const qsizetype length = sameRun(ra, rb, ends.prefix, ends.prefix, false);
        if (length > 0) {
            ends.prefix += length;
        } else if (same(was.spans.at(std::size_t(ends.prefix), ba), spans.at(std::size_t(ends.prefix), bb))) {
            ++ends.prefix;
        } else {
            break;
        }
    }
    ra = was.readRuns.size();
    rb = readRuns.size();
    if (madeAfter && runsShared.suffix <= std::min(sizeA, sizeB) - ends.prefix) {
        ends.suffix = runsShared.suffix;
        ra -= runsShared.suffixRuns;
        rb -= runsShared.suffixRuns;
    }
    while (ends.suffix < sizeA - ends.prefix && ends.suffix < sizeB - ends.prefix) {
        const qsizetype a = sizeA - 1 - ends.suffix;
        const qsizetype b = sizeB - 1 - ends.suffix;
        const qsizetype length = sameRun(ra, rb, a, b, true);
        if (length > 0 && length <= sizeA - ends.prefix - ends.suffix && length <= sizeB - ends.prefix - ends.suffix) {
            ends.suffix += length;
        } else if (same(was.spans.at(std::size_t(a), ba), spans.at(std::size_t(b), bb))) {
            ++ends.suffix;
        } else {
            break;
        }
    }
    return ends;
}
