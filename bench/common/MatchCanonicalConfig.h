#pragma once

#include <QByteArray>

// A file of 5,000 `Match canonical host` sections and 1,000 hosts: the `Match final` at its top makes ssh
// read it again in a second pass, where the sections apply, and each section names one host.
inline QByteArray matchCanonicalConfig()
{
    QByteArray text = "Match final\n\n";
    for (int i = 0; i < 5000; ++i) {
        text += "Match canonical host m" + QByteArray::number(i) + "\n\tUser u" + QByteArray::number(i) + "\n\n";
    }
    for (int i = 0; i < 1000; ++i) {
        text += "Host c" + QByteArray::number(i) + "\n\tHostName 10.1." + QByteArray::number(i / 250) + '.'
            + QByteArray::number(i % 250 + 1) + "\n\n";
    }
    return text;
}
