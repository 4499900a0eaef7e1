#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// A named switch kept in the standard user defaults under its raw value.
class FeatureFlag {
public:
    enum Case {
        // Include lines of the ssh configuration are followed and their files read.
        includeKeyword,
    };

    constexpr FeatureFlag(Case value)
        : m_case(value)
    {
    }

    // The flag with the given raw value, or nothing for an unknown one.
    static std::optional<FeatureFlag> fromRawValue(const QString& rawValue);

    constexpr Case value() const { return m_case; }
    // The user-defaults key: "ffIncludeKeywordSupport".
    QString rawValue() const;
    // The stored value, else the registered default, else false.
    bool isEnabled() const;
    // Registers true as the flag's default for this process; a value the user stored still wins.
    void enableByDefault() const;

    friend constexpr bool operator==(FeatureFlag a, FeatureFlag b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

template <> struct std::hash<FeatureFlag> {
    std::size_t operator()(FeatureFlag flag) const noexcept { return std::hash<int>()(flag.value()); }
};
