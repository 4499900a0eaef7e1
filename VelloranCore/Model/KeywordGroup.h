#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The groups an entry's options are sorted into; the declaration order is the display order.
class KeywordGroup {
public:
    enum Case : int { main, identities, forwarding, others, appOptions, unknown };

    constexpr KeywordGroup(Case value)
        : m_case(value)
    {
    }

    // Exact, case-sensitive match against the six raw values.
    static std::optional<KeywordGroup> fromRawValue(QStringView rawValue);
    static const std::array<KeywordGroup, 6>& allCases();
    // The option groups every new entry gets, in this order: identities, forwarding, others, appOptions.
    static const std::array<KeywordGroup, 4>& entryGroups();

    Case value() const { return m_case; }
    // "main", "identities", "forwarding", "others", "keyword-group-app-options", "unknown".
    QString rawValue() const;

    friend bool operator==(KeywordGroup a, KeywordGroup b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(KeywordGroup group, size_t seed = 0)
{
    return qHash(int(group.value()), seed);
}
