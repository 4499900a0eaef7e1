/*
 * Tests how KeychainItem encodes its account and attributes, and how KeychainAccessor stores,
 * reads and sweeps generic passwords in the Secret Service keyring. Reads go through a future that
 * first asks an OwnerAuthenticator when the item requires it or the caller forces it.
 * FakeAuthenticator answers with a fixed outcome and records each reason it was given. The fixture
 * remembers every account it creates and deletes those items in TearDown, and outcome() blocks on
 * a future until it yields a value or a failure. Sweeps delete only the accounts the accessor has
 * noted for removal, minus those that are still named.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Answers every question with a fixed outcome and records the reasons.
class FakeAuthenticator final : public OwnerAuthenticator {
public:
    explicit FakeAuthenticator(Outcome outcome)
        : outcome(outcome)
    {
    }
    // The completion is called synchronously, so the accessor sees the answer before authenticate
    // returns.
    void authenticate(const QString& reason, Completion completion) override
    {
        reasons << reason;
        completion(outcome);
    }
    Outcome outcome;
    QStringList reasons;
};

class KeychainPasswords : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Keychain::hasSessionBusAddress() || !Keychain::defaultKeychain().isServiceAvailable()) {
            GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
        }
    }
    // Removes every item created through newItem or added to accounts by hand, whatever the test's
    // result.
    void TearDown() override
    {
        for (const QString& account : std::as_const(accounts)) {
            Keychain::defaultKeychain().deleteGenericPasswords(QString::fromLatin1(KeychainAccessor::service), account);
        }
    }

    // The account is registered for TearDown before the item is ever stored, so cleanup also
    // covers items a test stores later or only partly.
    KeychainItem newItem(const QString& alias, const QString& password, bool requireAuthentication = false)
    {
        KeychainItem item;
        item.alias = alias;
        item.password = password;
        item.requireAuthentication = requireAuthentication;
        accounts << item.account();
        return item;
    }

    // The one outcome of a future, waiting for it.
    static Result<KeychainItem, AppError> outcome(const Future<KeychainItem, AppError>& future)
    {
        std::optional<Result<KeychainItem, AppError>> result;
        // The subscription is kept in a local so it lives until the wait below ends.
        AnyCancellable subscription = future.sink(
            [&](const Completion<AppError>& completion) {
                // A successful completion sets nothing here; only the value handler records
                // success.
                if (completion.isFailure()) {
                    result = Result<KeychainItem, AppError>::failure(completion.error());
                }
            },
            [&](const KeychainItem& item) { result = Result<KeychainItem, AppError>::success(item); });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
        // A future that never answers yields a timeout failure instead of an empty optional.
        return result.value_or(Result<KeychainItem, AppError>::failure(AppError::timeout()));
    }

    // 1 when the account has an item, else 0.
    static int itemCount(const QString& account)
    {
        Keychain::GenericPassword found;
        // Success means an item exists for this service and account; any other status, whether
        // missing or an error, counts as 0.
        return Keychain::defaultKeychain().copyGenericPassword(
                   QString::fromLatin1(KeychainAccessor::service), account, false, found)
                == Keychain::Statuses::success
            ? 1
            : 0;
    }

    // Shared, so a test can still inspect the reasons after an accessor has used it.
    std::shared_ptr<FakeAuthenticator> allow
        = std::make_shared<FakeAuthenticator>(OwnerAuthenticator::Outcome::granted);
    QStringList accounts;
};

} // namespace

TEST(KeychainItem, NewItemHasAFreshUpperCaseUuidAndNeedsAuthentication)
{
    const KeychainItem item;
    // 36 characters is a hyphenated UUID without braces.
    EXPECT_EQ(item.account().size(), 36);
    EXPECT_EQ(item.account(), item.account().toUpper());
    EXPECT_FALSE(QUuid::fromString(item.account()).isNull());
    // Each default-constructed item draws a new UUID.
    EXPECT_NE(KeychainItem().account(), item.account());
    EXPECT_TRUE(item.requireAuthentication);
    EXPECT_TRUE(item.alias.isEmpty() && item.password.isEmpty());
    // An item given an account keeps it exactly as passed.
    EXPECT_EQ(KeychainItem(QStringLiteral("acc")).account(), QStringLiteral("acc"));
}

TEST(KeychainItem, ExtraAttributesAreCompactJson)
{
    EXPECT_EQ(KeychainItem::extraAttributes(true), "{\"a\":true}");
    EXPECT_EQ(KeychainItem::extraAttributes(false), "{\"a\":false}");
    // Only an object whose "a" is the JSON boolean false turns authentication off; empty,
    // non-object, non-boolean or unparsable data all keep it on.
    EXPECT_FALSE(KeychainItem::requireAuthenticationFrom("{\"a\":false}"));
    for (const QByteArray& other : { QByteArray(), QByteArray("[]"), QByteArray("{\"a\":0}"), QByteArray("junk") }) {
        EXPECT_TRUE(KeychainItem::requireAuthenticationFrom(other)) << other.constData();
    }
}

TEST_F(KeychainPasswords, StoreReadUpdateKeepsOneItemPerAccount)
{
    KeychainAccessor accessor(nullptr, allow);
    KeychainItem item = newItem(QStringLiteral("web1"), QStringLiteral("s3cret \u00e9"));
    accessor.store(item);
    // The read passes false for forcing, so an item stored without authentication is handed out
    // with no question.
    auto read = outcome(accessor.keychainItemPublisher(item.account(), false));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.value().password, QStringLiteral("s3cret \u00e9"));
    EXPECT_EQ(read.value().alias, QStringLiteral("web1"));
    EXPECT_FALSE(read.value().requireAuthentication);
    EXPECT_TRUE(allow->reasons.isEmpty()) << "no question for an item without authentication";

    item.alias = QStringLiteral("web2");
    item.password = QStringLiteral("changed");
    item.requireAuthentication = true;
    // Storing the same account again updates the one item in place.
    accessor.store(item);
    read = outcome(accessor.keychainItemPublisher(item.account(), false));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.value().password, QStringLiteral("changed"));
    EXPECT_EQ(read.value().alias, QStringLiteral("web2"));
    EXPECT_TRUE(read.value().requireAuthentication);
    // Once the item requires authentication, the read asks once, naming the alias in curly quotes.
    EXPECT_EQ(allow->reasons, QStringList { QStringLiteral("access password for \u201Cweb2\u201D") });

    // One item: after one deletion nothing is left.
    EXPECT_EQ(Keychain::defaultKeychain().deleteGenericPasswords(
                  QString::fromLatin1(KeychainAccessor::service), item.account()),
        Keychain::Statuses::success);
    EXPECT_EQ(itemCount(item.account()), 0);
    // Each store notes the account for later removal, so two stores note it twice.
    EXPECT_EQ(accessor.passwordAccountsPreparedForRemove(), (QStringList { item.account(), item.account() }));
}

TEST_F(KeychainPasswords, AuthenticationDecidesWhetherThePasswordIsHandedOut)
{
    const KeychainItem item = newItem(QStringLiteral("db"), QStringLiteral("pw"), true);
    KeychainAccessor(nullptr, allow).store(item);

    struct Case {
        OwnerAuthenticator::Outcome outcome;
        std::optional<AppError::Case> error;
    };
    // Each owner outcome maps to one error kind; only granted hands out the password.
    const Case cases[] = {
        { OwnerAuthenticator::Outcome::granted, std::nullopt },
        { OwnerAuthenticator::Outcome::canceled, AppError::Case::userCanceled },
        { OwnerAuthenticator::Outcome::denied, AppError::Case::keychainAccess },
        { OwnerAuthenticator::Outcome::unavailable, AppError::Case::noPermission },
    };
    for (const Case& c : cases) {
        auto authenticator = std::make_shared<FakeAuthenticator>(c.outcome);
        // Each case gets a fresh accessor, and all of them read the one stored item.
        KeychainAccessor accessor(nullptr, authenticator);
        const auto result = outcome(accessor.keychainItemPublisher(item.account(), false));
        // Exactly one question per read, whatever the answer.
        EXPECT_EQ(authenticator->reasons.size(), 1);
        if (c.error) {
            ASSERT_FALSE(result.isSuccess());
            EXPECT_EQ(result.error().kind(), *c.error);
        } else {
            ASSERT_TRUE(result.isSuccess());
            EXPECT_EQ(result.value().password, QStringLiteral("pw"));
        }
    }
}

TEST_F(KeychainPasswords, ForceAuthAsksEvenWhenTheItemDoesNotRequireIt)
{
    const KeychainItem item = newItem(QStringLiteral("h"), QStringLiteral("pw"), false);
    auto refuse = std::make_shared<FakeAuthenticator>(OwnerAuthenticator::Outcome::canceled);
    KeychainAccessor accessor(nullptr, refuse);
    accessor.store(item);
    // Passing true forces the question, and the canceled answer fails the read even though the
    // item does not require authentication.
    const auto result = outcome(accessor.keychainItemPublisher(item.account(), true));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.error().kind(), AppError::Case::userCanceled);
}

TEST_F(KeychainPasswords, MissingItemsAndForeignItemsReadSafely)
{
    KeychainAccessor accessor(nullptr, allow);
    // No account: a new item, without touching the keyring or asking anyone.
    auto result = outcome(accessor.keychainItemPublisher(std::nullopt, false));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().account().size(), 36);
    EXPECT_TRUE(allow->reasons.isEmpty());

    // A missing item gives the account with an empty password (after the owner's answer).
    const QString missing = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    result = outcome(accessor.keychainItemPublisher(missing, false));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().account(), missing);
    EXPECT_TRUE(result.value().password.isEmpty());

    // An item written by another program: short label, no generic attribute.
    const QString foreign = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    accounts << foreign;
    Keychain::GenericPassword raw;
    raw.service = QString::fromLatin1(KeychainAccessor::service);
    raw.account = foreign;
    raw.label = QStringLiteral("short");
    raw.password = "pw";
    ASSERT_EQ(Keychain::defaultKeychain().addGenericPassword(raw), Keychain::Statuses::success);
    result = outcome(accessor.keychainItemPublisher(foreign, false));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.value().alias.isEmpty());
    // Missing attribute data reads as requiring authentication, matching the empty case in the
    // JSON test.
    EXPECT_TRUE(result.value().requireAuthentication);
    EXPECT_EQ(result.value().password, QStringLiteral("pw"));
}

TEST_F(KeychainPasswords, SweepRemovesExactlyTheItemsNoEntryNames)
{
    KeychainAccessor accessor(nullptr, allow);
    const KeychainItem kept = newItem(QStringLiteral("kept"), QStringLiteral("1"));
    const KeychainItem dropped = newItem(QStringLiteral("dropped"), QStringLiteral("2"));
    const KeychainItem untouched = newItem(QStringLiteral("untouched"), QStringLiteral("3"));
    accessor.store(kept);
    accessor.store(dropped);
    KeychainAccessor(nullptr, allow).store(untouched); // noted by another accessor only
    // Noting no account, or an account with no item, must not make the sweep fail.
    accessor.prepareForRemove(std::nullopt);
    accessor.prepareForRemove(QStringLiteral("ALREADY-GONE"));

    // The sweep deletes every noted account not in the kept list, then clears the notes.
    accessor.deletePasswords({ kept.account() });
    EXPECT_EQ(itemCount(kept.account()), 1);
    EXPECT_EQ(itemCount(dropped.account()), 0);
    EXPECT_EQ(itemCount(untouched.account()), 1);
    EXPECT_TRUE(accessor.passwordAccountsPreparedForRemove().isEmpty());

    // Only noted accounts are candidates: a second sweep without the kept account removes nothing.
    accessor.deletePasswords({});
    EXPECT_EQ(itemCount(kept.account()), 1);
    // Noting the account again makes it a candidate, and with nothing kept the next sweep deletes
    // it.
    accessor.prepareForRemove(kept.account());
    accessor.deletePasswords({});
    EXPECT_EQ(itemCount(kept.account()), 0);
}

TEST_F(KeychainPasswords, SavingAConfigurationRemovesThePasswordsNoEntryNames)
{
    TestSupport::TempHome home;
    // Settings are backed by a file in the temporary home.
    Settings::setManager(
        std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
    // The hooks are process-wide: the document save reaches the default accessor through them. The
    // test clears them, and the settings manager, at the end so later tests start without them.
    KeychainAccessor::installDocumentHooks();
    KeychainAccessor& accessor = KeychainAccessor::defaultAccessor();
    const KeychainItem a = newItem(QStringLiteral("a"), QStringLiteral("1"));
    const KeychainItem b = newItem(QStringLiteral("b"), QStringLiteral("2"));
    const KeychainItem dropped = newItem(QStringLiteral("gone"), QStringLiteral("3"));
    for (const KeychainItem& item : { a, b, dropped }) {
        accessor.store(item);
    }
    const QString config = home.filePath(QStringLiteral(".ssh/config"));
    // Each host links to its password through a #VELLORANPassword comment holding the account.
    ASSERT_TRUE(TestSupport::writeFile(config,
        "Host a\n  #VELLORANPassword " + a.account().toUtf8() + "\nHost b\n  #VELLORANPassword " + b.account().toUtf8()
            + "\n"));
    ConfigFile document;
    document.read(config, QStringLiteral("SSH Config File"));
    ConfigEntry* entryB = nullptr;
    for (ConfigEntry* entry : document.fetch(FetchRequest<ConfigEntry>())) {
        if (entry->alias() == QStringLiteral("b")) {
            entryB = entry;
        }
    }
    ASSERT_NE(entryB, nullptr);
    // Removing b from the model and saving leaves a as the only account the file names.
    ModelTestAccess::deleteConfigEntry(&document, entryB);
    document.save();

    // The cleanup after saving runs asynchronously. b and the never-named dropped account, both
    // noted when stored through the default accessor, are removed, while a stays.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return itemCount(b.account()) == 0; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return itemCount(dropped.account()) == 0; }));
    EXPECT_EQ(itemCount(a.account()), 1);
    // Resets the hooks installed above.
    ConfigFile::setPasswordCleanup(nullptr);
    ConfigEntry::setPasswordAccountRemovalHandler(nullptr);
    Settings::setManager(nullptr);
}
