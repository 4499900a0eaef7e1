/*
 * Reads a process's resident size from its /proc status file: the VmRSS value in KiB, or -1 when
 * the file cannot be opened or has no such line.
 */
#include "ProcessMemory.h"

#include <QFile>
#include <QList>

long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}
