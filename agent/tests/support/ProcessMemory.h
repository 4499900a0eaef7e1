#pragma once

#include <QtGlobal>

// The resident memory (VmRSS) of a process in KiB, or -1 when it cannot be read.
long residentKiB(qint64 pid);
