#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ConfigEntry;
class KeyValue;

// What the options outline shows for an application option (the application's own lines of a host:
// template, terminal, connection command, password, port knocking, tags): a translated title in place
// of the key and a value in a form that suits it.
class AppOptionPresentation {
public:
    enum class Tone {
        normal,
        // A value that cannot work as set (a password the chosen terminal cannot type).
        warning,
        // A value the application does not know; shown struck through, it stays in the file.
        unknown,
    };
    struct Value {
        QString text;
        Tone tone = Tone::normal;
        QIcon icon;
        // The entry's tags, for the tags option.
        std::optional<QList<ConfigEntryTag>> tags;
    };

    // The title of an option key ("#VELLORANPassword" → "Password"); the key itself when it has none.
    static QString title(const QString& key);
    static Value value(const KeyValue& option);

    // Why a stored password of the entry cannot be used when connecting; none when it can.
    static std::optional<QString> passwordWarning(const ConfigEntry& entry);
    // "open 7000:tcp, 8000:udp    close 9000:tcp    delay 250    IPv4": the sequences that are not
    // empty, then delay and IP version when either differs from the default.
    static QString portKnockingSummary(const QString& value);
};
