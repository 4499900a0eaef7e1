/*
 * Matches configuration-file lines against the fixed marker texts and splits off a marker's value.
 * The marker texts are kept in an array indexed by `Case`, and `allCases` lists them in that same
 * order. `match` takes the first marker that is a prefix of the line, so the order decides between
 * markers that share a start.
 */
#include "ConfigEntryMetaKey.h"

namespace {
// The order must match the `Case` enum, because `rawValue` indexes this array by the enum value.
const std::array<QString, ConfigEntryMetaKey::caseCount> markers = {
    QStringLiteral("#VELLORAN_SEPARATOR:"),
    QStringLiteral("#VELLORAN_DISABLED:"),
    QStringLiteral("#VELLORAN_ICON:"),
    QStringLiteral("#VELLORAN_PASSWORD:"),
    QStringLiteral("#VELLORAN_TEMPLATE"),
    QStringLiteral("#VELLORAN_DISABLED"),
    QStringLiteral("#VELLORAN_PORT_KNOCKING:"),
    QStringLiteral("#VELLORAN_AUTOSORT"),
    QStringLiteral("#VELLORAN_SHORTCUT:"),
    QStringLiteral("#VELLORAN_GROUP:"),
    QStringLiteral("#VELLORAN_TAG:"),
};
} // namespace

// A line without this prefix cannot be any marker, so `match` rejects it before trying each case.
const QString ConfigEntryMetaKey::prefix = QStringLiteral("#VELLORAN_");

std::optional<ConfigEntryMetaKey> ConfigEntryMetaKey::fromRawValue(QStringView rawValue)
{
    for (const ConfigEntryMetaKey key : allCases()) {
        if (key.rawValue() == rawValue) {
            return key;
        }
    }
    return std::nullopt;
}

const std::array<ConfigEntryMetaKey, ConfigEntryMetaKey::caseCount>& ConfigEntryMetaKey::allCases()
{
    static const std::array<ConfigEntryMetaKey, caseCount> cases = { separator, disabled, icon, passwordAccount,
        template_, disabledConfigEntry, portKnocking, automaticSorting, shortcut, group, tag };
    return cases;
}

std::optional<std::pair<ConfigEntryMetaKey, QString>> ConfigEntryMetaKey::match(const QString& line)
{
    if (!line.startsWith(prefix)) {
        return std::nullopt;
    }
    // The first prefix match wins. "#VELLORAN_DISABLED:x" hits `disabled` with value "x". A bare
    // "#VELLORAN_DISABLED" lacks the colon, so it reaches `disabledConfigEntry` with an empty
    // value.
    for (const ConfigEntryMetaKey key : allCases()) {
        if (line.startsWith(key.rawValue())) {
            const bool hasValue = key.rawValue().endsWith(u':');
            return std::pair { key, hasValue ? key.value(line) : QString() };
        }
    }
    return std::nullopt;
}

const QString& ConfigEntryMetaKey::rawValue() const
{
    return markers[m_case];
}

QString ConfigEntryMetaKey::value(const QString& line) const
{
    // This cuts the marker's length off the front without checking it. Example:
    // "#VELLORAN_TAG:web" with `tag` gives "web".
    return line.mid(rawValue().size());
}
