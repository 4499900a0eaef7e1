/*
 * Maps each KeywordGroup case to a fixed raw string and back, and hands out static arrays of the
 * cases. rawValues is indexed by the enum's int value, so its order must follow Case's declaration
 * order.
 */
#include "KeywordGroup.h"

namespace {
const std::array<QString, 6> rawValues = {
    QStringLiteral("main"),
    QStringLiteral("identities"),
    QStringLiteral("forwarding"),
    QStringLiteral("others"),
    QStringLiteral("keyword-group-app-options"),
    QStringLiteral("unknown"),
};
} // namespace

std::optional<KeywordGroup> KeywordGroup::fromRawValue(QStringView rawValue)
{
    // A linear scan over the six cases; any other string, "Main" among them, yields no group.
    for (const KeywordGroup group : allCases()) {
        if (rawValues[group.value()] == rawValue) {
            return group;
        }
    }
    return std::nullopt;
}

const std::array<KeywordGroup, 6>& KeywordGroup::allCases()
{
    static const std::array<KeywordGroup, 6> cases = { main, identities, forwarding, others, appOptions, unknown };
    return cases;
}

const std::array<KeywordGroup, 4>& KeywordGroup::entryGroups()
{
    static const std::array<KeywordGroup, 4> groups = { identities, forwarding, others, appOptions };
    return groups;
}

QString KeywordGroup::rawValue() const
{
    return rawValues[m_case];
}
