#pragma once

#include "VelloranCore/Reading/VerdictCache.h"

#include <QByteArray>
#include <QMutex>

#include <deque>
#include <memory>
#include <utility>

// The verdicts of readings of the same files read the same way, shared by them: two readings made from
// one reading by the same change (an edit made again after it was taken back, an edit whose verdict is
// asked before it is made) give every name the same verdict, so the second asks none the first gave
// again. Readings know each other by a key that tells what they read (SshReading::Data::readKey).
//
// One is shared by a reading and every reading made after it (handed on when a reading is made). It keeps
// the verdicts of the keys asked last (a few edits and their undos), and at most `maxVerdicts` of them in
// all when a key is added: a reading asked keeps its own while it lives. Finding and keeping are locked.
class KeptVerdicts {
public:
    // The verdicts of the readings of `key`, kept for the next reading of it.
    std::shared_ptr<VerdictCache> of(const QByteArray& key);

private:
    static constexpr std::size_t maxKept = 8;
    static constexpr qsizetype maxVerdicts = 4096;
    QMutex m_mutex;
    // The key asked least lately first.
    std::deque<std::pair<QByteArray, std::shared_ptr<VerdictCache>>> m_kept;
};
