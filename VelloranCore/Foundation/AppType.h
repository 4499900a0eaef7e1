#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// The distribution variant of the running build. The application assigns it once at start-up; it
// holds nothing before that. On this platform the application runs as directDownload; appStore keeps
// the sandboxed code paths (files picked in a dialog before they are reached) reachable for tests.
class AppType {
public:
    enum Case { appStore, directDownload, subscriptionCatalogue };

    constexpr AppType(Case value)
        : m_case(value)
    {
    }

    static std::optional<AppType> current();
    static void setCurrent(std::optional<AppType> type);

    constexpr Case value() const { return m_case; }
    // True for appStore only.
    constexpr bool isSandboxed() const { return m_case == appStore; }
    // The variant's one-letter code: the first letter of its case, upper case ("A", "D", "S").
    QString shortName() const;

    friend constexpr bool operator==(AppType a, AppType b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

template <> struct std::hash<AppType> {
    std::size_t operator()(AppType type) const noexcept { return std::hash<int>()(type.value()); }
};
