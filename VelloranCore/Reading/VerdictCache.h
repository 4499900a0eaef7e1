#pragma once

#include "VelloranCore/Reading/SshReading.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// The verdicts readings of the same files read the same way have given (KeptVerdicts): by name, and by
// the kind of name where names share one (names whose own sections hold nothing a verdict reads, and
// that the sections every name visits take alike). Filled as verdicts are asked, never ahead.
//
// A reading made after an edit that changes what it reads starts with none of them, as an edit can change
// any name's verdict; which names it changes is told by comparing the two readings
// (SshReading::namesChangedFrom), not by this cache. Readings sharing one may be asked on two threads at
// once: finding and keeping are locked.
class VerdictCache {
public:
    std::optional<SshReading::Verdict> byName(const QString& name) const;
    std::optional<SshReading::Verdict> byKind(const QByteArray& kind) const;
    // Keeps `verdict` under `kind` where the name has one, under `name` otherwise.
    void keep(const QString& name, const std::optional<QByteArray>& kind, const SshReading::Verdict& verdict);
    // How many verdicts it keeps.
    qsizetype size() const;
    // Keeps every verdict `other` keeps (verdicts of a reading of the same key).
    void takeFrom(const VerdictCache& other);

private:
    mutable QMutex m_mutex;
    QHash<QString, SshReading::Verdict> m_byName;
    QHash<QByteArray, SshReading::Verdict> m_byKind;
};
