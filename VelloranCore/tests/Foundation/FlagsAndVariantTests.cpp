/*
 * Checks small foundation pieces: a FeatureFlag's default and stored value, the current AppType
 * and each variant's properties, localization's fallback and argument filling, Bundle's name and
 * version from QCoreApplication, and the exact notification name strings. The tests that set the
 * current app type or the application name put them back before ending.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Foundation/Localization.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

TEST(FeatureFlag, OffUntilEnabledByDefaultAndAStoredValueWins)
{
    // TempHome gives stored defaults a fresh place, so no value left by an earlier run decides the
    // flag; the standard store is cleared before and after the checks.
    TestSupport::TempHome home;
    UserDefaults::setStandard(nullptr);
    const FeatureFlag flag = FeatureFlag::includeKeyword;
    EXPECT_EQ(flag.rawValue(), QStringLiteral("ffIncludeKeywordSupport"));
    EXPECT_FALSE(flag.isEnabled());
    flag.enableByDefault();
    EXPECT_TRUE(flag.isEnabled());
    // A stored false wins over the default that enableByDefault set.
    UserDefaults::standard()->setBool("ffIncludeKeywordSupport", false);
    EXPECT_FALSE(flag.isEnabled());
    UserDefaults::setStandard(nullptr);

    // fromRawValue takes the stored key, not the case's name, so "includeKeyword" gives nullopt.
    EXPECT_EQ(FeatureFlag::fromRawValue("ffIncludeKeywordSupport"), FeatureFlag(FeatureFlag::includeKeyword));
    EXPECT_EQ(FeatureFlag::fromRawValue("includeKeyword"), std::nullopt);
}

TEST(AppType, NothingUntilAssignedAndOnlyTheStoreVariantIsSandboxed)
{
    // current() is empty until assigned; setting it back to nullopt leaves it that way for other
    // tests.
    EXPECT_EQ(AppType::current(), std::nullopt);
    AppType::setCurrent(AppType::directDownload);
    EXPECT_EQ(AppType::current(), AppType(AppType::directDownload));
    AppType::setCurrent(std::nullopt);

    const std::tuple<AppType, bool, QString> cases[] = {
        { AppType::appStore, true, "A" },
        { AppType::directDownload, false, "D" },
        { AppType::subscriptionCatalogue, false, "S" },
    };
    for (const auto& [type, sandboxed, shortName] : cases) {
        EXPECT_EQ(type.isSandboxed(), sandboxed);
        EXPECT_EQ(type.shortName(), shortName);
    }
    // The duplicate appStore collapses, so hashing and equality must treat equal cases as one.
    const std::unordered_set<AppType> set { AppType::appStore, AppType::appStore, AppType::directDownload };
    EXPECT_EQ(set.size(), 2u);
}

TEST(Localization, UntranslatedTextsComeBackAndArgumentsFillInOrder)
{
    EXPECT_EQ(localized("Cannot create config file."), QStringLiteral("Cannot create config file."));
    // Each %@ takes the next argument in order; with fewer arguments than placeholders, the rest
    // stay as %@, as the third case shows.
    EXPECT_EQ(localizedWithArguments("Change %@ Value", QString(), { "Port" }), QStringLiteral("Change Port Value"));
    EXPECT_EQ(localizedWithArguments("%@ and %@ and %@", QString(), { "a", "b" }), QStringLiteral("a and b and %@"));
}

TEST(Bundle, NameAndVersionComeFromTheApplicationWithAQuestionMarkWhenEmpty)
{
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Velloran");
    EXPECT_EQ(Bundle::appName(), QStringLiteral("Velloran"));
    QCoreApplication::setApplicationName(name);
    // An empty application version gives "?"; the build text is still expected to be non-empty.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(Bundle::appVersion(), QStringLiteral("?"));
    EXPECT_FALSE(Bundle::appBuild().isEmpty());
}

TEST(NotificationName, StringsAreExactlyTheSharedOnes)
{
    // Each constant is compared with its literal text, so renaming any of them fails here.
    const std::pair<QString, const char*> names[] = {
        { NotificationName::sidebarTreeNeedRefresh, "org.quorvex.osx.velloran.notification.refresh-tree" },
        { NotificationName::entryChangedKeyValue, "org.quorvex.osx.velloran.notification.key-value-changed" },
        { NotificationName::configFileWillRevert, "org.quorvex.osx.velloran.notification.config-will-revert" },
        { NotificationName::configFileDidRevert, "org.quorvex.osx.velloran.notification.config-did-revert" },
        { NotificationName::NSWindowWillCloseNotification, "NSWindowWillCloseNotification" },
        { NotificationName::entrySelectionDidChangedExternally,
            "org.quorvex.osx.velloran.notification.entry-selection-changed" },
        { NotificationName::entryDidRemove, "org.quorvex.osx.velloran.notification.entry-remove" },
        { NotificationName::navigateInTree, "org.quorvex.osx.velloran.notification.jump-to-tree" },
        { NotificationName::entryFilterChanged, "org.quorvex.osx.velloran.notification.filter-changed" },
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(name, QLatin1String(expected));
    }
}

} // namespace
