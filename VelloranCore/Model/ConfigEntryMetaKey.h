#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// The marker comments the application keeps in the configuration file, all beginning "#VELLORAN_".
// Declaration order is the order in which a line is tried against them.
class ConfigEntryMetaKey {
public:
    // `template_` is the marker "#VELLORAN_TEMPLATE" (the plain name is a reserved word).
    enum Case : int {
        separator,
        disabled,
        icon,
        passwordAccount,
        template_,
        disabledConfigEntry,
        portKnocking,
        automaticSorting,
        shortcut,
        group,
        tag,
    };
    static constexpr int caseCount = 11;
    static const QString prefix;

    constexpr ConfigEntryMetaKey(Case value)
        : m_case(value)
    {
    }

    // Exact match of the whole text against the marker texts.
    static std::optional<ConfigEntryMetaKey> fromRawValue(QStringView rawValue);
    static const std::array<ConfigEntryMetaKey, caseCount>& allCases();
    // The marker of a (trimmed) line and its value: the text after a marker that ends in ":", the
    // empty text for the others. Nothing for a line that is no marker line.
    static std::optional<std::pair<ConfigEntryMetaKey, QString>> match(const QString& line);

    Case value() const { return m_case; }
    const QString& rawValue() const;
    // The line without the marker text in front; the line must begin with it.
    QString value(const QString& line) const;

    friend bool operator==(ConfigEntryMetaKey a, ConfigEntryMetaKey b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(ConfigEntryMetaKey key, size_t seed = 0)
{
    return qHash(key.rawValue(), seed);
}
