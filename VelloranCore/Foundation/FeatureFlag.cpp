/*
 * Maps the flag's case to and from its raw value and reads or registers its boolean in the
 * standard user defaults under that value.
 */
#include "VelloranCore/Foundation/FeatureFlag.h"

#include "Platform/Foundation/UserDefaults.h"

std::optional<FeatureFlag> FeatureFlag::fromRawValue(const QString& rawValue)
{
    // The match is exact and case-sensitive; any other text, the empty one included, gives no
    // flag.
    if (rawValue == QLatin1String("ffIncludeKeywordSupport")) {
        return FeatureFlag(includeKeyword);
    }
    return std::nullopt;
}

QString FeatureFlag::rawValue() const
{
    switch (m_case) {
    case includeKeyword:
        return QStringLiteral("ffIncludeKeywordSupport");
    }
    return QString();
}

bool FeatureFlag::isEnabled() const
{
    // A key with no stored or registered boolean gives none, which reads as false.
    return UserDefaults::standard()->boolean(rawValue()).value_or(false);
}

void FeatureFlag::enableByDefault() const
{
    // Registers a one-key object, so only this flag's default is set.
    UserDefaults::standard()->registerDefaults(QJsonObject { { rawValue(), true } });
}
