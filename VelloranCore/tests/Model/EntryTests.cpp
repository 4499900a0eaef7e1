/*
 * Tests for host entries, entry groups and their options, run against the ModelFixture store. Each
 * test inserts objects through the store or the fixture's host and group helpers, changes them
 * through ModelTestAccess, and checks what the model reports, often also after undo and redo.
 * Calls to store.processPendingChanges() mark where an undo step ends, so one undo() reverts just
 * the change made since the last call. Some tests touch process-wide state
 * (KeywordsCounter::shared(), the default NotificationCenter, the password-account removal
 * handler, Settings), so each of those tests sets that state up itself.
 */
#include "ModelFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/KeywordsCounter.h"
#include "tests/support/ModelTestAccess.h"

#include <functional>

namespace {

using EntryTest = ModelFixture;

// Each kind of entry gets its option groups when inserted, in a fixed order, and only the global
// entry lacks the app-options group.
TEST_F(EntryTest, NewEntriesGetTheirOptionGroupsInOrder)
{
    const QStringList four = { "identities", "forwarding", "others", "keyword-group-app-options" };
    EXPECT_EQ(groupNames(store.insert<ConfigEntry>()), four);
    auto* group = store.insert<ConfigEntryGroup>();
    EXPECT_EQ(groupNames(group), four);
    EXPECT_TRUE(group->isGroup());
    // An include group counts as a group, while an entry read from an included file does not.
    EXPECT_TRUE(store.insert<IncludeEntryGroup>()->isGroup());
    EXPECT_FALSE(store.insert<IncludedEntry>()->isGroup());
    // The global entry is made through insertInto rather than store.insert, which also gives it
    // its fixed alias and order 0.
    GlobalConfigEntry* global = GlobalConfigEntry::insertInto(store);
    EXPECT_EQ(groupNames(global), QStringList({ "identities", "forwarding", "others" }));
    EXPECT_EQ(global->alias(), QStringLiteral("Global Config Options"));
    EXPECT_EQ(global->order(), 0);
    // Four kinds inserted with four groups each, plus three for the global entry: 4 + 4 + 4 + 4 +
    // 3 = 19, so any extra group made along the way would fail here.
    EXPECT_EQ(store.fetch(FetchRequest<KeyValueGroup> {}).size(), 4 + 4 + 4 + 4 + 3) << "no stray groups";
}

// The host name and the user are held in the room of one string each: a null string is none. A text that
// is there but empty must stay apart from none (ssh reads `HostName ""` as a line), on every way in and
// back through undo.
TEST_F(EntryTest, AnEmptyHostNameUserOrOptionValueIsNotNone)
{
    // Pairs a setter with its getter, so the same none/empty/undo sequence runs over three fields
    // stored in different places.
    struct Field {
        const char* name;
        std::function<void(const std::optional<QString>&)> set;
        std::function<std::optional<QString>()> get;
    };
    ConfigEntry* entry = host("web");
    KeyValue* option = ModelTestAccess::addKeyword(entry, Keyword::Compression, QStringLiteral("yes"));
    ASSERT_TRUE(option);
    // The option is cleared right after being added, so all three fields start the loop as none.
    ModelTestAccess::setValue(option, std::nullopt);
    const Field fields[] = {
        { "host name", [&](const std::optional<QString>& t) { ModelTestAccess::setHostName(entry, t); },
            [&] { return entry->hostName(); } },
        { "user", [&](const std::optional<QString>& t) { ModelTestAccess::setUser(entry, t); },
            [&] { return entry->user(); } },
        { "option value", [&](const std::optional<QString>& t) { ModelTestAccess::setValue(option, t); },
            [&] { return option->value(); } },
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        // Closes any earlier change, so the undo() below reverts only this field's set.
        store.processPendingChanges();
        ASSERT_EQ(field.get(), std::nullopt);
        // Empty, and null as a QString() given in an optional, are both a text that is there.
        for (const QString& empty : { QStringLiteral(""), QString() }) {
            // Both kinds of empty text go in wrapped in an optional, so both must read back as
            // present.
            field.set(empty);
            ASSERT_TRUE(field.get().has_value());
            // QString() and "" compare equal, so this checks the text is empty; has_value above is
            // what tells it apart from none.
            EXPECT_EQ(*field.get(), QString());
            store.processPendingChanges();
            // Undo must go back to none, not to an empty text, which shows the set was recorded as
            // a change from none.
            store.undoStack().undo();
            EXPECT_EQ(field.get(), std::nullopt);
            store.undoStack().redo();
            EXPECT_TRUE(field.get().has_value());
            // Clearing and then closing the step brings the field back to none, which the next
            // pass of the loop needs before its own undo.
            field.set(std::nullopt);
            EXPECT_EQ(field.get(), std::nullopt);
            store.processPendingChanges();
        }
        // An ordinary text still goes through the same field, and it is cleared again before the
        // loop moves to the next field.
        field.set(QStringLiteral("10.0.0.1"));
        EXPECT_EQ(field.get(), QStringLiteral("10.0.0.1"));
        field.set(std::nullopt);
        store.processPendingChanges();
    }
}

// A large file has tens of thousands of entries: an entry keeps what few have (comment, icon, shortcut,
// tags) apart, made when first set, and reads them back as set, through undo too.
TEST_F(EntryTest, AnEntryStaysSmallAndKeepsWhatFewHaveApart)
{
    // Its fields were 288 bytes with those four among them, 192 with a host name and a user of 32 each,
    // 176 with its flags beside a store's base that left them no room.
    EXPECT_LE(sizeof(ConfigEntry), std::size_t(168));
    // A fresh entry reads none for the comment, icon and shortcut, and an empty string for the tag
    // labels, which are a plain QString rather than an optional.
    ConfigEntry* entry = host("web");
    EXPECT_EQ(entry->comment(), std::nullopt);
    EXPECT_EQ(entry->icon(), std::nullopt);
    EXPECT_EQ(entry->shortcutNumber(), std::nullopt);
    EXPECT_EQ(entry->tagLabels(), QString());
    // Ends the setup step, so the four sets below form a single undo step.
    store.processPendingChanges();
    ModelTestAccess::setComment(entry, QStringLiteral("the web server"));
    ModelTestAccess::setIcon(entry, QStringLiteral("server"));
    ModelTestAccess::setShortcutNumber(entry, 3);
    ModelTestAccess::setTagLabels(entry, QStringLiteral("red"));
    EXPECT_EQ(entry->comment(), QStringLiteral("the web server"));
    EXPECT_EQ(entry->icon(), QStringLiteral("server"));
    EXPECT_EQ(entry->shortcutNumber(), 3);
    EXPECT_EQ(entry->tagLabels(), QStringLiteral("red"));
    store.processPendingChanges();
    // One undo reverts all four together, and they read back as none, as if nothing had been set
    // before.
    store.undoStack().undo();
    EXPECT_EQ(entry->comment(), std::nullopt);
    EXPECT_EQ(entry->icon(), std::nullopt);
    EXPECT_EQ(entry->shortcutNumber(), std::nullopt);
    EXPECT_EQ(entry->tagLabels(), QString());
    store.undoStack().redo();
    EXPECT_EQ(entry->comment(), QStringLiteral("the web server"));
    EXPECT_EQ(entry->tagLabels(), QStringLiteral("red"));
    // A second entry made after the first reads none, so the first entry's comment was not put
    // anywhere shared.
    EXPECT_EQ(host("other")->comment(), std::nullopt) << "another entry shares nothing";
}

// The groups of a kind share its name, any other name is a group's own: either way the name tells the
// kind, through undo too, and setting the name a group has is no change.
TEST_F(EntryTest, AnOptionGroupsNameTellsItsKind)
{
    // The first group of a new host is "identities", by the order checked in the first test.
    KeyValueGroup* group = host("web")->keyValueGroups().at(0);
    ASSERT_EQ(group->keywordGroup(), KeywordGroup::identities);
    // Only exact kind names map to a kind: "Others" differs in case, and "" and "mine" match no
    // kind. "main" maps to KeywordGroup::main even though no new entry has a group by that name.
    const std::pair<const char*, std::optional<KeywordGroup>> names[] = {
        { "others", KeywordGroup::others },
        { "keyword-group-app-options", KeywordGroup::appOptions },
        { "Others", std::nullopt },
        { "", std::nullopt },
        { "mine", std::nullopt },
        { "main", KeywordGroup::main },
    };
    for (const auto& [name, kind] : names) {
        SCOPED_TRACE(name);
        const QString before = group->name();
        const std::optional<KeywordGroup> kindBefore = group->keywordGroup();
        // Each rename is its own step, so undo restores the previous row's name and kind, starting
        // from "identities".
        store.processPendingChanges();
        group->setName(QString::fromLatin1(name));
        EXPECT_EQ(group->name(), QString::fromLatin1(name));
        EXPECT_EQ(group->keywordGroup(), kind);
        store.processPendingChanges();
        store.undoStack().undo();
        EXPECT_EQ(group->name(), before);
        EXPECT_EQ(group->keywordGroup(), kindBefore);
        store.undoStack().redo();
        EXPECT_EQ(group->name(), QString::fromLatin1(name));
        EXPECT_EQ(group->keywordGroup(), kind);
    }
    int reported = 0;
    // Counts only AttributeChanged reports from the store, made while the group is named "main"
    // from the last row.
    const auto token = store.observe(
        [&](const StoreChange& change) { reported += change.type == StoreChange::Type::AttributeChanged ? 1 : 0; });
    // "mine" gives one change and the repeat gives none; the third name is built from two pieces,
    // a separate string with the text "main", and gives one more.
    group->setName(QStringLiteral("mine"));
    group->setName(QStringLiteral("mine"));
    group->setName(QStringLiteral("ma") + QStringLiteral("in"));
    EXPECT_EQ(reported, 2) << "one change to a name of its own, none to it again, one back";
    // Going back to "main" gives the group its kind again.
    EXPECT_EQ(group->keywordGroup(), KeywordGroup::main);
}

// A group holds its kind in the room its store's base leaves free; a name of its own is kept apart for
// that group alone: groups named otherwise each read their own, through undo and once one is a kind again.
TEST_F(EntryTest, AGroupsOwnNameIsItsAlone)
{
    // The group may be no larger than a StoreObject plus two pointers.
    EXPECT_LE(sizeof(KeyValueGroup), sizeof(StoreObject) + 2 * sizeof(void*));
    // Two groups of one host and one group of another, so an own-name store shared between groups
    // would show up as crossed names.
    const MemberList<KeyValueGroup>& groups = host("web")->keyValueGroups();
    KeyValueGroup* first = groups.at(0);
    KeyValueGroup* second = groups.at(1);
    KeyValueGroup* other = host("db")->keyValueGroups().at(0);
    // The three renames below form one undo step; the rename of second to a kind name is made
    // after that step is closed.
    store.processPendingChanges();
    first->setName(QStringLiteral("mine"));
    second->setName(QStringLiteral("yours"));
    other->setName(QStringLiteral("theirs"));
    store.processPendingChanges();
    second->setName(QStringLiteral("others"));
    EXPECT_EQ(first->name(), QStringLiteral("mine"));
    EXPECT_EQ(second->name(), QStringLiteral("others"));
    EXPECT_EQ(second->keywordGroup(), KeywordGroup::others);
    EXPECT_EQ(other->name(), QStringLiteral("theirs"));
    // The first undo reverts only the rename to "others": second has its own name back and no
    // kind.
    store.undoStack().undo();
    EXPECT_EQ(second->name(), QStringLiteral("yours"));
    EXPECT_EQ(second->keywordGroup(), std::nullopt);
    // The second undo reverts all three renames, back to the creation names "identities",
    // "forwarding" and "identities".
    store.undoStack().undo();
    EXPECT_EQ(first->name(), QStringLiteral("identities"));
    EXPECT_EQ(second->name(), QStringLiteral("forwarding"));
    EXPECT_EQ(other->name(), QStringLiteral("identities"));
    // Redo brings each group's own name back, with no group reading another's.
    store.undoStack().redo();
    EXPECT_EQ(first->name(), QStringLiteral("mine"));
    EXPECT_EQ(second->name(), QStringLiteral("yours"));
    EXPECT_EQ(other->name(), QStringLiteral("theirs"));
}

// Few entries are in a group: the link to it waits with what else few entries have, and the group's list
// and the link stay in step through moves and their undo, for an entry that never had that part too.
TEST_F(EntryTest, AnEntrysGroupIsKeptApartAndInStep)
{
    // 104 bytes with the link among its own fields.
    EXPECT_LE(sizeof(ConfigEntry), std::size_t(96));
    ConfigEntryGroup* folder = group("folder");
    ConfigEntryGroup* other = group("other");
    ConfigEntry* entry = host("web");
    // The bystander never gets a group, so it checks that moves of another entry leave its rare
    // fields untouched.
    ConfigEntry* bystander = host("db");
    // Each move is its own undo step. The last move, to no group, is not closed, and undo still
    // reverts it first.
    store.processPendingChanges();
    ModelTestAccess::setParentGroup(entry, folder);
    store.processPendingChanges();
    ModelTestAccess::setParentGroup(entry, other);
    store.processPendingChanges();
    ModelTestAccess::setParentGroup(entry, nullptr);
    const auto members = [](const ConfigEntryGroup* group) { return group->childEntries(); };
    // Leaving a group also drops the entry from that group's list, so neither folder lists it.
    EXPECT_EQ(entry->parentGroup(), nullptr);
    EXPECT_TRUE(members(folder).isEmpty());
    EXPECT_TRUE(members(other).isEmpty());
    // Each undo restores both sides: the entry's link and the list of the group it goes back to.
    store.undoStack().undo();
    EXPECT_EQ(entry->parentGroup(), other);
    EXPECT_EQ(members(other), QList<ConfigEntry*>({ entry }));
    store.undoStack().undo();
    EXPECT_EQ(entry->parentGroup(), folder);
    EXPECT_EQ(members(folder), QList<ConfigEntry*>({ entry }));
    EXPECT_TRUE(members(other).isEmpty());
    // The third undo goes back to no group, and neither list may keep the entry.
    store.undoStack().undo();
    EXPECT_EQ(entry->parentGroup(), nullptr);
    EXPECT_TRUE(members(folder).isEmpty());
    store.undoStack().redo();
    EXPECT_EQ(entry->parentGroup(), folder);
    // The bystander still reads no group and no comment after all the moves.
    EXPECT_EQ(bystander->parentGroup(), nullptr);
    EXPECT_EQ(bystander->comment(), std::nullopt);
}

TEST_F(EntryTest, TemplateNeedsExactlyYes)
{
    // Only the exact text "yes" marks a template; a different case, another word for true and an
    // empty value all do not.
    for (const auto& [value, expected] :
        QList<std::pair<QString, bool>> { { "yes", true }, { "Yes", false }, { "true", false }, { "", false } }) {
        // A fresh host for each value, so each entry holds just one template option.
        ConfigEntry* entry = host("t");
        ModelTestAccess::addKeyword(entry, Keyword::VELLORANTemplate, value);
        EXPECT_EQ(entry->isTemplate(), expected) << qPrintable(value);
    }
    // A host with no template option at all is not a template.
    EXPECT_FALSE(host("plain")->isTemplate());
}

TEST_F(EntryTest, FeaturesDependOnKindAndParent)
{
    using F = ConfigEntryFeature;
    ConfigEntryGroup* folder = group("folder");
    ConfigEntry* top = host("top");
    ConfigEntry* member = host("member", folder);
    ConfigEntryGroup* subgroup = group("sub", folder);
    auto* include = store.insert<IncludeEntryGroup>();
    // The include group is placed under the folder, yet the table below still expects it to be a
    // root group.
    ModelTestAccess::setParentGroup(include, folder);
    auto* included = store.insert<IncludedEntry>();
    GlobalConfigEntry* global = GlobalConfigEntry::insertInto(store);

    struct Row {
        const ConfigEntry* entry;
        QList<F> has;
    };
    // Only top is a root entry. The folder is a root group and the subgroup is not. The include
    // group is neither draggable nor main-config content, and the global entry is neither
    // draggable nor has active actions.
    const QList<Row> rows = {
        { top, { F::draggable, F::mainConfigContent, F::activeActions, F::isRootEntry } },
        { member, { F::draggable, F::mainConfigContent, F::activeActions } },
        { folder,
            { F::groupMode(ConfigEntryGroupMode::normal), F::draggable, F::mainConfigContent, F::activeActions,
                F::isRootGroup } },
        { subgroup,
            { F::groupMode(ConfigEntryGroupMode::normal), F::draggable, F::mainConfigContent, F::activeActions } },
        { include, { F::groupMode(ConfigEntryGroupMode::include), F::activeActions, F::isRootGroup } },
        { included, { F::activeActions } },
        { global, { F::mainConfigContent, F::global } },
    };
    // Every row is checked against all eight features, so a feature missing from a row must read
    // false.
    const QList<F> all = { F::groupMode(ConfigEntryGroupMode::normal), F::groupMode(ConfigEntryGroupMode::include),
        F::draggable, F::mainConfigContent, F::global, F::activeActions, F::isRootGroup, F::isRootEntry };
    for (const Row& row : rows) {
        for (qsizetype i = 0; i < all.size(); ++i) {
            // The index tells which feature failed when a row's alias alone does not.
            EXPECT_EQ(row.entry->hasFeature(all[i]), row.has.contains(all[i]))
                << qPrintable(row.entry->alias()) << " feature #" << i;
        }
    }
    // Root-entry status follows the current parent: moving top into the folder takes it away.
    ModelTestAccess::setParentGroup(top, folder);
    EXPECT_FALSE(top->hasFeature(F::isRootEntry));
}

TEST_F(EntryTest, AddingOptionsFilesThemIntoTheirGroupAndNeverCreatesOne)
{
    ConfigEntry* entry = host("web");
    // Hostname and Unknown both return nullptr, and the group count stays at four, so neither
    // creates a group.
    EXPECT_EQ(ModelTestAccess::addKeyword(entry, Keyword::Hostname, "h"), nullptr) << "main keywords are entry fields";
    EXPECT_EQ(ModelTestAccess::addKeyword(entry, Keyword::Unknown, "x"), nullptr);
    EXPECT_EQ(entry->keyValueGroups().size(), 4);

    // IdentityFile is filed under "identities", with its key written as the keyword's name.
    KeyValue* identity = ModelTestAccess::addKeyword(entry, Keyword::IdentityFile, "~/.ssh/id");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->key(), QStringLiteral("IdentityFile"));
    EXPECT_EQ(identity->group()->name(), QStringLiteral("identities"));
    // A key that is not a known keyword goes into "others" and reads as Keyword::Unknown.
    KeyValue* custom = ModelTestAccess::addCustomKeyValue(entry, "SessionType", "none");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->group()->name(), QStringLiteral("others"));
    EXPECT_EQ(custom->keyword(), Keyword::Unknown);

    GlobalConfigEntry* global = GlobalConfigEntry::insertInto(store);
    // The global entry has only three groups, so an app option is refused rather than creating the
    // missing group, and looking it up finds nothing.
    EXPECT_EQ(ModelTestAccess::addKeyword(global, Keyword::VELLORANTerminal, "x"), nullptr)
        << "the global entry has no app group";
    EXPECT_EQ(global->getAppOptionKeyValue(Keyword::VELLORANTerminal), nullptr);
}

TEST_F(EntryTest, ApplicationOptionsStaySortedByTitle)
{
    ConfigEntry* entry = host("web");
    // Added in the order Terminal, Password, Template; the check below expects them sorted.
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANTerminal, "t");
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANPassword, "p");
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANTemplate, "yes");
    QStringList keys;
    for (const KeyValue* option : entry->optionGroups().value(KeywordGroup::appOptions)->keyValues()) {
        keys.push_back(option->key());
    }
    // Without translations the titles are "app_option_" + key, compared case-sensitively.
    EXPECT_EQ(keys, QStringList({ "#VELLORANPassword", "#VELLORANTemplate", "#VELLORANTerminal" }));
    // Other groups keep their insertion order.
    ModelTestAccess::addKeyword(entry, Keyword::ServerAliveInterval, "5");
    // ServerAliveInterval was added first and stays first, even though Compression would sort
    // before it.
    ModelTestAccess::addKeyword(entry, Keyword::Compression, "yes");
    const auto& others = entry->optionGroups().value(KeywordGroup::others)->keyValues();
    EXPECT_EQ(others.at(0)->key(), QStringLiteral("ServerAliveInterval"));
}

TEST_F(EntryTest, AppOptionsAreFoundByLowerCaseKey)
{
    ConfigEntry* entry = host("web");
    // The option is built by hand with a lowercase key and placed directly in the app group,
    // bypassing addKeyword.
    auto* option = store.insert<KeyValue>();
    ModelTestAccess::setKey(option, "#velloranterminal");
    ModelTestAccess::setValue(option, QStringLiteral("org.kde.konsole"));
    ModelTestAccess::setGroup(option, entry->optionGroups().value(KeywordGroup::appOptions));
    // Looking up the keyword still finds this option, and terminalDesktopId reads its value.
    EXPECT_EQ(entry->getAppOptionKeyValue(Keyword::VELLORANTerminal), option);
    EXPECT_EQ(entry->terminalDesktopId(), QStringLiteral("org.kde.konsole"));
}

TEST_F(EntryTest, OptionChangesAreAnnouncedAndCounted)
{
    // Resets the shared counter, so counts left by earlier tests do not leak into the checks
    // below.
    KeywordsCounter::shared().replaceCounts(KeywordsCounter());
    QList<void*> announced;
    // A nullptr sender means every entryChangedKeyValue notification is recorded, whichever object
    // sends it.
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationName::entryChangedKeyValue, nullptr,
        [&](const Notification& notification) { announced.push_back(notification.object); });
    ConfigEntry* entry = host("web");
    int willChange = 0;
    // This observation covers only the entry, and counts its WillChange reports.
    const auto observation = store.observe(
        entry, [&](const StoreChange& change) { willChange += change.type == StoreChange::Type::WillChange ? 1 : 0; });

    // Adding the option counts it once and makes it the only top keyword.
    KeyValue* option = ModelTestAccess::addKeyword(entry, Keyword::ServerAliveInterval, "5");
    EXPECT_EQ(KeywordsCounter::shared().count(Keyword::ServerAliveInterval), 1);
    EXPECT_EQ(KeywordsCounter::shared().topKeywords(), QList<Keyword>({ Keyword::ServerAliveInterval }));
    // Removal deletes the option and takes its count back to 0.
    ModelTestAccess::removeKeyValue(entry, option);
    EXPECT_TRUE(option->isDeleted());
    EXPECT_EQ(KeywordsCounter::shared().count(Keyword::ServerAliveInterval), 0);
    EXPECT_TRUE(KeywordsCounter::shared().topKeywords().isEmpty());
    // One notification for the add and one for the remove, both carrying the option, with one
    // WillChange on the entry for each.
    EXPECT_EQ(announced, (QList<void*> { option, option }));
    EXPECT_EQ(willChange, 2);

    // A count of 0 stays 0.
    KeyValue* uncounted = ModelTestAccess::addCustomKeyValue(entry, "serveraliveinterval", "9");
    // addCustomKeyValue did not count the lowercase spelling, so its removal meets a count that is
    // already 0.
    ModelTestAccess::removeKeyValue(entry, uncounted);
    EXPECT_EQ(KeywordsCounter::shared().count(Keyword::ServerAliveInterval), 0);
}

TEST_F(EntryTest, GroupsAddOptionsToTheirHostsAndCountWhatWasAdded)
{
    ConfigEntryGroup* folder = group("folder");
    ConfigEntry* a = host("a", folder);
    ConfigEntry* b = host("b", folder);
    ConfigEntryGroup* sub = group("sub", folder);
    ConfigEntry* nested = host("nested", sub);

    // Only direct host members are counted: a and b, but not nested inside sub, and not sub
    // itself.
    EXPECT_EQ(ModelTestAccess::addKeywordToMembers(folder, Keyword::Compression, "yes"), 2);
    // The call on the folder returns nullptr, yet a and b each end up with two options in
    // "others", so its value went to them as well.
    EXPECT_EQ(ModelTestAccess::addKeyword(folder, Keyword::Compression, "no"), nullptr);
    EXPECT_EQ(a->optionGroups().value(KeywordGroup::others)->keyValues().size(), 2);
    EXPECT_EQ(b->optionGroups().value(KeywordGroup::others)->keyValues().size(), 2);
    // The nested host, the subgroup and the folder itself gain nothing.
    EXPECT_TRUE(nested->optionGroups().value(KeywordGroup::others)->keyValues().isEmpty());
    EXPECT_TRUE(sub->optionGroups().value(KeywordGroup::others)->keyValues().isEmpty());
    EXPECT_TRUE(folder->optionGroups().value(KeywordGroup::others)->keyValues().isEmpty());

    // Nothing is added for a keyword no host has a group for: the report says so.
    EXPECT_EQ(ModelTestAccess::addKeywordToMembers(folder, Keyword::User, "root"), 0);
    // A custom key always goes to "others", so both hosts take it.
    EXPECT_EQ(ModelTestAccess::addCustomKeyValueToMembers(folder, "SessionType", "none"), 2);
    // A group with no members reports 0.
    EXPECT_EQ(ModelTestAccess::addKeywordToMembers(group("empty"), Keyword::Compression, "yes"), 0);
    EXPECT_EQ(ConfigEntryGroup::groupUpdateMessage("Compression", 2),
        QStringLiteral("The Compression option was added to 2 host configurations."));
}

TEST_F(EntryTest, DeletingHandsThePasswordAccountOver)
{
    QStringList accounts;
    // Receives the account value of each deleted entry's password option.
    ConfigEntry::setPasswordAccountRemovalHandler([&](const QString& account) { accounts.push_back(account); });
    // A host without a password option hands nothing over.
    owner->deleteObject(host("plain"));
    EXPECT_TRUE(accounts.isEmpty());
    ConfigEntry* withPassword = host("secret");
    ModelTestAccess::addKeyword(withPassword, Keyword::VELLORANPassword, "ACCOUNT-1");
    ConfigEntry* emptyPassword = host("empty");
    // An empty password value is still handed over; the accounts arrive in the order the entries
    // were deleted.
    ModelTestAccess::addKeyword(emptyPassword, Keyword::VELLORANPassword, "");
    owner->deleteObject(withPassword);
    owner->deleteObject(emptyPassword);
    EXPECT_EQ(accounts, QStringList({ "ACCOUNT-1", "" }));
    // The handler holds the local list by reference, so it is cleared before the list goes out of
    // scope.
    ConfigEntry::setPasswordAccountRemovalHandler(nullptr);
}

TEST_F(EntryTest, DeletingAGroupDeletesItsTreeAndOptions)
{
    ConfigEntryGroup* folder = group("folder");
    ConfigEntryGroup* sub = group("sub", folder);
    ConfigEntry* nested = host("nested", sub);
    KeyValue* option = ModelTestAccess::addKeyword(nested, Keyword::Compression, "yes");
    ConfigEntry* outside = host("outside");
    // Deleting the folder takes its subgroup, that subgroup's host and the host's option with it.
    owner->deleteObject(folder);
    for (const StoreObject* object : QList<const StoreObject*> { folder, sub, nested, option }) {
        EXPECT_TRUE(object->isDeleted());
    }
    EXPECT_FALSE(outside->isDeleted());
    // Only the outside host remains, and its four option groups are the only ones left, so the
    // deleted entries' groups went too.
    EXPECT_EQ(store.fetch(FetchRequest<ConfigEntry> {}), QList<ConfigEntry*>({ outside }));
    EXPECT_EQ(store.fetch(FetchRequest<KeyValue> {}).size(), 0);
    EXPECT_EQ(store.fetch(FetchRequest<KeyValueGroup> {}).size(), 4);
}

TEST_F(EntryTest, DeletingAnIncludeGroupRemovesItsIncludeLineAndFiles)
{
    GlobalConfigEntry* global = GlobalConfigEntry::insertInto(store);
    // Two Include lines whose patterns differ only in case.
    KeyValue* includeLine = ModelTestAccess::addKeyword(global, Keyword::Include, "conf.d/*");
    ModelTestAccess::addKeyword(global, Keyword::Include, "Other/*");
    auto* include = store.insert<IncludeEntryGroup>();
    // The include group's alias is the pattern written on the Include line.
    ModelTestAccess::setAlias(include, "conf.d/*");
    IncludedFile* file = IncludedFile::insert(store, home.filePath("conf.d/a"), include);
    auto* included = store.insert<IncludedEntry>();
    ModelTestAccess::setAlias(included, "inc");
    ModelTestAccess::setParentGroup(included, include);
    included->setFile(file);
    auto* other = store.insert<IncludeEntryGroup>();
    ModelTestAccess::setAlias(other, "other/*");

    // Deleting the include group removes its matching Include line, its file and the entry read
    // from that file.
    owner->deleteObject(include);
    EXPECT_TRUE(includeLine->isDeleted());
    EXPECT_TRUE(file->isDeleted());
    EXPECT_TRUE(included->isDeleted());
    owner->deleteObject(other);
    const auto& others = global->optionGroups().value(KeywordGroup::others)->keyValues();
    ASSERT_EQ(others.size(), 1) << "a pattern written in another case stays";
    EXPECT_EQ(others.first()->value(), QStringLiteral("Other/*"));
}

TEST_F(EntryTest, TextsWithLineBreaksAreRefused)
{
    ConfigEntry* entry = host("web");
    KeyValue* option = ModelTestAccess::addKeyword(entry, Keyword::Compression, "yes");
    ConfigEntryGroup* folder = group("folder");
    const QList<std::pair<QString, std::function<void(const QString&)>>> setters = {
        { "alias", [&](const QString& t) { ModelTestAccess::setAlias(entry, t); } },
        { "host name", [&](const QString& t) { ModelTestAccess::setHostName(entry, t); } },
        { "user", [&](const QString& t) { ModelTestAccess::setUser(entry, t); } },
        { "icon", [&](const QString& t) { ModelTestAccess::setIcon(entry, t); } },
        { "tag labels", [&](const QString& t) { ModelTestAccess::setTagLabels(entry, t); } },
        { "option value", [&](const QString& t) { ModelTestAccess::setValue(option, t); } },
        { "option key", [&](const QString& t) { ModelTestAccess::setKey(option, t); } },
        { "group name", [&](const QString& t) { ModelTestAccess::setAlias(folder, t); } },
        { "added value", [&](const QString& t) { ModelTestAccess::addKeyword(entry, Keyword::Compression, t); } },
        { "added key", [&](const QString& t) { ModelTestAccess::addCustomKeyValue(entry, t, "x"); } },
    };
    // A line feed, a carriage return and a NUL character, each inside the text.
    const QStringList bad = { "a\nHost evil", "a\rb", QStringLiteral("a") + QChar(u'\0') + "b" };
    // A snapshot of the entry's text, to show that the refused sets change nothing.
    const QString before = text(entry);
    for (const auto& [name, set] : setters) {
        for (const QString& value : bad) {
            // Every setter must throw AppError for every bad value.
            EXPECT_THROW(set(value), AppError) << qPrintable(name);
        }
    }
    // A comment refuses a carriage return but accepts a line feed; it is cleared afterwards so the
    // snapshot still matches.
    EXPECT_THROW(ModelTestAccess::setComment(entry, QStringLiteral("a\rb")), AppError);
    EXPECT_NO_THROW(ModelTestAccess::setComment(entry, QStringLiteral("two\nlines")));
    ModelTestAccess::setComment(entry, std::nullopt);
    EXPECT_EQ(text(entry), before) << "nothing was changed";
    // "others" still holds only the first Compression option, so the refused adds left nothing
    // behind.
    EXPECT_EQ(entry->optionGroups().value(KeywordGroup::others)->keyValues().size(), 1);
}

TEST_F(EntryTest, NamesThatTheGroupLineWouldSplitAreRefused)
{
    ConfigEntryGroup* folder = group("folder");
    // A ':' in a group's alias is refused, and the alias stays as it was.
    EXPECT_THROW(ModelTestAccess::setAlias(folder, "a:b"), AppError);
    EXPECT_EQ(folder->alias(), QStringLiteral("folder"));
    // A group's icon is refused for both names, while a host takes both.
    for (const QString icon : { "star-fill", "a:b" }) {
        EXPECT_THROW(ModelTestAccess::setIcon(folder, icon), AppError) << qPrintable(icon);
        EXPECT_NO_THROW(ModelTestAccess::setIcon(host("h"), icon)) << "a host's icon stands in no group line";
    }
    // A host accepts a ':' in its alias and a '.' in its icon.
    EXPECT_NO_THROW(ModelTestAccess::setIcon(host("h:1"), QStringLiteral("star.fill")));
    auto* include = store.insert<IncludeEntryGroup>();
    // An include group's alias is a path pattern, so a ':' in it is accepted.
    EXPECT_NO_THROW(ModelTestAccess::setAlias(include, "C:/conf/*")) << "an include pattern is no group-line name";
}

TEST_F(EntryTest, TransientStateChangesNothingStored)
{
    ConfigEntry* entry = host("web");
    ConfigEntryGroup* folder = group("folder");
    // Saving first means hasChanges starts out false.
    store.save();
    QList<StoreChange::Type> seen;
    const auto token = store.observe(entry, [&](const StoreChange& change) { seen.push_back(change.type); });
    // Neither availability nor the collapsed state is a stored change. Still, the observer on the
    // entry sees WillChange and AttributeChanged, and nothing from the folder, which this
    // observation does not cover.
    entry->setAvailability(HostAvailability::check);
    folder->setCollapsed(true);
    EXPECT_FALSE(store.hasChanges());
    EXPECT_EQ(seen, (QList<StoreChange::Type> { StoreChange::Type::WillChange, StoreChange::Type::AttributeChanged }));
    EXPECT_EQ(entry->availability(), HostAvailability::check);
}

} // namespace

namespace {

TEST(KeywordsCounterTest, CountsOnlyKeywordsAUserCanPick)
{
    KeywordsCounter counter;
    // Include, Unknown and IdentityFile are not counted, while ServerAliveInterval is.
    EXPECT_TRUE(counter.counts(Keyword::ServerAliveInterval));
    EXPECT_FALSE(counter.counts(Keyword::Include));
    EXPECT_FALSE(counter.counts(Keyword::Unknown)) << "unknown keys are in `others` but are no keyword";
    EXPECT_FALSE(counter.counts(Keyword::IdentityFile));
    // Incrementing a keyword that is not counted leaves the top list empty, even after it is
    // recomputed.
    counter.increment(Keyword::Unknown);
    counter.updateTopKeywords(5);
    EXPECT_TRUE(counter.topKeywords().isEmpty());
}

} // namespace

namespace {

using HelpTest = ModelFixture;

TEST_F(HelpTest, HelpFollowsTheViewerSettingAndNoticesMissingHelp)
{
    // The viewer setting picks the link scheme of the manual reference: a dash link for dash, an
    // x-man-page link for the terminal.
    Settings::manager().setManViewer(Settings::ManViewer::dash);
    EXPECT_TRUE(Keyword(Keyword::ProxyJump).attributedHelp(false).contains("dash://manpages:ssh_config(5)"));
    Settings::manager().setManViewer(Settings::ManViewer::terminal);
    EXPECT_TRUE(Keyword(Keyword::ProxyJump).attributedHelp(true).contains("x-man-page://5/ssh_config"));
    // For an unknown option, the help carries the italic style and ends with the not-available
    // text.
    const QString unknown = Keyword(Keyword::Unknown).attributedHelp(true);
    EXPECT_TRUE(unknown.contains("*{font-style: italic; color: #FFFFFF8C}"));
    EXPECT_TRUE(unknown.endsWith("Help for current config option is not available."));
}

} // namespace
