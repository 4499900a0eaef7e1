/*
 * Describes what an entry kind can do, as small value objects that `hasFeature` implementations
 * switch on. Each feature is a `Kind` plus a group mode, and the mode matters only for
 * `groupMode`. The fixed features are shared constants, while `groupMode(mode)` builds one per
 * mode.
 */
#pragma once

// How a group holds its members: a sidebar folder, or the hosts read through one `Include` pattern.
enum class ConfigEntryGroupMode { normal, include };

// A capability an entry kind may have (`ConfigEntry::hasFeature`).
class ConfigEntryFeature {
public:
    enum class Kind { groupMode, draggable, mainConfigContent, global, activeActions, isRootGroup, isRootEntry };

    // The mode defaults to `normal`, so every feature other than `groupMode` carries that mode,
    // which is never compared.
    constexpr ConfigEntryFeature(Kind kind, ConfigEntryGroupMode mode = ConfigEntryGroupMode::normal)
        : m_kind(kind)
        , m_mode(mode)
    {
    }
    // Builds the one feature that takes an argument, for example
    // `groupMode(ConfigEntryGroupMode::include)`.
    static constexpr ConfigEntryFeature groupMode(ConfigEntryGroupMode mode) { return { Kind::groupMode, mode }; }

    static const ConfigEntryFeature draggable;
    static const ConfigEntryFeature mainConfigContent;
    static const ConfigEntryFeature global;
    static const ConfigEntryFeature activeActions;
    static const ConfigEntryFeature isRootGroup;
    static const ConfigEntryFeature isRootEntry;

    constexpr Kind kind() const { return m_kind; }
    // The mode of a `groupMode` feature.
    constexpr ConfigEntryGroupMode mode() const { return m_mode; }

    friend constexpr bool operator==(ConfigEntryFeature a, ConfigEntryFeature b)
    {
        // Two `groupMode` features are equal only if their modes match; for any other kind, the
        // kind alone decides.
        return a.m_kind == b.m_kind && (a.m_kind != Kind::groupMode || a.m_mode == b.m_mode);
    }

private:
    Kind m_kind;
    ConfigEntryGroupMode m_mode;
};

// Inline constexpr definitions give each constant a single definition in the program, so the
// header alone provides them.
inline constexpr ConfigEntryFeature ConfigEntryFeature::draggable { Kind::draggable };
inline constexpr ConfigEntryFeature ConfigEntryFeature::mainConfigContent { Kind::mainConfigContent };
inline constexpr ConfigEntryFeature ConfigEntryFeature::global { Kind::global };
inline constexpr ConfigEntryFeature ConfigEntryFeature::activeActions { Kind::activeActions };
inline constexpr ConfigEntryFeature ConfigEntryFeature::isRootGroup { Kind::isRootGroup };
inline constexpr ConfigEntryFeature ConfigEntryFeature::isRootEntry { Kind::isRootEntry };
