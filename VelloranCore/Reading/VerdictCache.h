#pragma once

#include "VelloranCore/Reading/SshReading.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The verdicts one reading has given: by name, and by the kind of name where names share one (names
// whose own sections hold nothing a verdict reads, and that the sections every name visits take
// alike). Filled as verdicts are asked, never ahead.
//
// Kept with its reading alone: a reading made after an edit starts with none of them, as an edit can
// change any name's verdict; which names it changes is told by comparing the two readings
// (SshReading::namesChangedFrom), not by this cache.
class VerdictCache {
public:
    std::optional<SshReading::Verdict> byName(const QString& name) const;
    std::optional<SshReading::Verdict> byKind(const QByteArray& kind) const;
    // Keeps `verdict` under `kind` where the name has one, under `name` otherwise.
    void keep(const QString& name, const std::optional<QByteArray>& kind, const SshReading::Verdict& verdict);

private:
    QHash<QString, SshReading::Verdict> m_byName;
    QHash<QByteArray, SshReading::Verdict> m_byKind;
};
