/*
 * Tests the Touch Bar builders as plain data: each builder makes a TouchBar of TouchBarItem
 * records, which the tests read directly. The fixture replaces the global action sender with a
 * recorder, so sent actions are checked in `sent` rather than through a window. The cases cover
 * each builder's name and default identifiers, the identifier constants, the dialogs' action
 * groups, and the forwarding, keys manager, known hosts and settings items. They also cover
 * popover scrubbers with their sizing and choosing, and the main window items following the
 * selected entry of a config read from a temporary file. Update calls made before makeTouchBar are
 * expected to change nothing.
 */
#include "Icons/IconsCollectionProvider.h"
#include "TouchBar/ConfigFileTouchBarResponder.h"
#include "TouchBar/DialogTouchBarBuilder.h"
#include "TouchBar/KeysManagerTouchBarBuilder.h"
#include "TouchBar/KnownHostsTouchBarBuilder.h"
#include "TouchBar/SettingsTouchBarBuilder.h"
#include "TouchBar/TouchBarItemIdentifier.h"
#include "TouchBar/TouchBarScrubblerController.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/TestSupport.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Id = TouchBarItemIdentifier;

namespace {

// One recorded send: the action name and the sender value passed with it.
struct Sent {
    QString action;
    QVariant sender;
};

// Records what items send instead of sending it to a window.
class TouchBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sender is set for all builders at once. TearDown clears it, so later tests never
        // append to the list of a fixture that no longer exists.
        TouchBarBuilder::setActionSender([this](const QString& action, const QVariant& sender) {
            sent.append({ action, sender });
        });
    }
    void TearDown() override { TouchBarBuilder::setActionSender({}); }

    QList<Sent> sent;
};

// Identifiers of the items the bar actually made, in their order.
QStringList identifiersOf(const TouchBar& touchBar)
{
    QStringList identifiers;
    for (const auto& item : touchBar.items()) {
        identifiers.append(item->identifier);
    }
    return identifiers;
}

// Spacer identifiers appear among the defaults but have no made item.
bool isSpace(const QString& identifier)
{
    return identifier == Id::flexibleSpace || identifier == Id::fixedSpaceSmall || identifier == Id::fixedSpaceLarge;
}

TEST_F(TouchBarTest, EveryBuilderMakesItsDefaultItemsAndNothingElse)
{
    struct Case {
        std::shared_ptr<TouchBarBuilder> builder;
        QString name;
        QStringList defaults;
    };
    using D = DialogTouchBarBuilder::Dialog;
    // Defaults shared by the five dialogs that have no items of their own.
    const QStringList dialog = { Id::flexibleSpace, Id::actionGroup };
    const QList<Case> cases = {
        { std::make_shared<ConfigFileTouchBarResponder>(), QStringLiteral("ConfigFileTouchBarResponder"),
            { Id::addConfiguration, Id::addOptionPicker, Id::iconsPicker, Id::flexibleSpace, Id::openAuthentication,
                Id::openKeysManager, Id::flexibleSpace, Id::sharingItem, Id::moreOptionsPicker, Id::fixedSpaceLarge,
                Id::openConnectionItem } },
        { std::make_shared<KeysManagerTouchBarBuilder>(), QStringLiteral("KeysManagerTouchBarBuilder"),
            { Id::addItem, Id::flexibleSpace, Id::copyPublicKeyItem, Id::sshCopyIDItem, Id::flexibleSpace,
                Id::deleteItem } },
        { std::make_shared<KnownHostsTouchBarBuilder>(), QStringLiteral("KnownHostsTouchBarBuilder"),
            { Id::commentKnownHostItem, Id::removeKnownHostItem } },
        { std::make_shared<SettingsTouchBarBuilder>(), QStringLiteral("SettingsTouchBarBuilder"),
            { Id::flexibleSpace, Id::settingsSwitch, Id::flexibleSpace, Id::fixedSpaceSmall } },
        { std::make_shared<DialogTouchBarBuilder>(D::forwarding), QStringLiteral("ForwardingTouchBarBuilder"),
            { Id::forwardingType, Id::forwardingCopyCommand, Id::flexibleSpace, Id::actionGroup } },
        { std::make_shared<DialogTouchBarBuilder>(D::addIncludePattern),
            QStringLiteral("AddIncludePatternTouchBarBuilder"),
            { Id::includeConfigOpenDir, Id::flexibleSpace, Id::actionGroup } },
        { std::make_shared<DialogTouchBarBuilder>(D::authentication), QStringLiteral("AuthenticationTouchBarBuilder"),
            dialog },
        { std::make_shared<DialogTouchBarBuilder>(D::connectionCommand),
            QStringLiteral("ConnectionCommandTouchBarBuilder"), dialog },
        { std::make_shared<DialogTouchBarBuilder>(D::generateKeyPair), QStringLiteral("GenerateKeyPairTouchBarBuilder"),
            dialog },
        { std::make_shared<DialogTouchBarBuilder>(D::customOption), QStringLiteral("CustomOptionTouchBarBuilder"),
            dialog },
        { std::make_shared<DialogTouchBarBuilder>(D::sshCommandImport),
            QStringLiteral("SSHCommandImportTouchBarBuilder"), dialog },
    };
    // Guards the table below: seven dialogs, one case each.
    ASSERT_EQ(DialogTouchBarBuilder::allDialogs().size(), 7);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        EXPECT_EQ(test.builder->builderName(), test.name);
        // touchBar() is null until makeTouchBar, then returns the same shared bar.
        EXPECT_EQ(test.builder->touchBar(), nullptr);
        const std::shared_ptr<TouchBar> touchBar = test.builder->makeTouchBar();
        EXPECT_EQ(test.builder->touchBar(), touchBar);
        // The customization identifier is the common identifier prefix followed by the builder
        // name.
        EXPECT_EQ(touchBar->customizationIdentifier(), QStringLiteral("org.quorvex.osx.velloran.") + test.name);
        EXPECT_EQ(touchBar->defaultItemIdentifiers(), test.defaults);
        // The made items are the defaults minus spacers. For example, the keys manager's six
        // defaults minus two flexible spaces leave four items.
        QStringList made;
        for (const QString& identifier : test.defaults) {
            if (!isSpace(identifier)) {
                made.append(identifier);
            }
        }
        EXPECT_EQ(identifiersOf(*touchBar), made);
        // Only a builder whose defaults include the settings switch can make it. Every other
        // builder returns nullptr for it.
        EXPECT_EQ(test.builder->makeItem(Id::settingsSwitch) != nullptr, test.defaults.contains(Id::settingsSwitch));
        EXPECT_EQ(test.builder->makeItem(QStringLiteral("org.quorvex.osx.velloran.NoSuchItem")), nullptr);
    }
}

TEST_F(TouchBarTest, IdentifiersAreTheBundlesAndUnique)
{
    const QStringList all = { Id::actionGroup, Id::cancelAction, Id::defaultAction, Id::actionGroupSpace,
        Id::addConfiguration, Id::addOptionPicker, Id::addOptionScrubber, Id::openAuthentication, Id::openKeysManager,
        Id::moreOptionsPicker, Id::moreOptionsScrubber, Id::openConnectionItem, Id::sharingItem, Id::iconsPicker,
        Id::iconsScrubber, Id::commentKnownHostItem, Id::removeKnownHostItem, Id::addItem, Id::deleteItem,
        Id::copyPublicKeyItem, Id::sshCopyIDItem, Id::settingsSwitch, Id::includeConfigOpenDir, Id::forwardingType,
        Id::forwardingCopyCommand };
    // The set is as large as the list only if no two of the 25 identifiers are equal.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    for (const QString& identifier : all) {
        EXPECT_TRUE(identifier.startsWith(QStringLiteral("org.quorvex.osx.velloran."))) << identifier.toStdString();
    }
    // Pins the exact text of these two identifiers.
    EXPECT_EQ(Id::iconsScrubber, QStringLiteral("org.quorvex.osx.velloran.IconssScrubber"));
    EXPECT_EQ(Id::sshCopyIDItem, QStringLiteral("org.quorvex.osx.velloran.SSHCopyIDItem"));
}

TEST_F(TouchBarTest, DialogsShowCancelThenTheirDefaultButtonThenAGap)
{
    using D = DialogTouchBarBuilder::Dialog;
    struct Case {
        D dialog;
        const char* title;
        const char* defaultAction;
        const char* cancelAction;
        qreal width;
    };
    // The authentication, import and forwarding dialogs use buttons 180 wide, and the others 144.
    const QList<Case> cases = {
        { D::authentication, "Change Authentication", "storeAuthentications:", "closeAuthSheet:", 180 },
        { D::connectionCommand, "Save Command", "saveCommand:", "dismissController:", 144 },
        { D::generateKeyPair, "Generate and Save", "showSaveDialogWithSender:", "dismissController:", 144 },
        { D::customOption, "Add Option", "addOrUpdateOption:", "dismissController:", 144 },
        { D::sshCommandImport, "Import Configuration", "importCommand:", "dismissController:", 180 },
        { D::addIncludePattern, "Include Path", "addIncludePattern:", "dismissController:", 144 },
        { D::forwarding, "Add Forwarding Option", "addOrUpdateOption:", "dismissController:", 180 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        DialogTouchBarBuilder builder(test.dialog);
        const std::shared_ptr<TouchBar> touchBar = builder.makeTouchBar();
        const std::shared_ptr<TouchBarItem> group = touchBar->item(Id::actionGroup);
        ASSERT_TRUE(group && group->touchBar);
        EXPECT_EQ(group->kind, TouchBarItem::Kind::group);
        // The group always holds cancel, then the default button, then a gap.
        ASSERT_EQ(identifiersOf(*group->touchBar),
            QStringList({ Id::cancelAction, Id::defaultAction, Id::actionGroupSpace }));
        const auto cancel = group->touchBar->item(Id::cancelAction);
        const auto ok = group->touchBar->item(Id::defaultAction);
        const auto gap = group->touchBar->item(Id::actionGroupSpace);
        EXPECT_EQ(cancel->title, QStringLiteral("Cancel"));
        EXPECT_EQ(cancel->action, QLatin1String(test.cancelAction));
        EXPECT_TRUE(cancel->keyEquivalent.isEmpty());
        EXPECT_EQ(ok->title, QLatin1String(test.title));
        EXPECT_EQ(ok->action, QLatin1String(test.defaultAction));
        // Return is the default button's key equivalent; Cancel has none.
        EXPECT_EQ(ok->keyEquivalent, QStringLiteral("\r"));
        EXPECT_EQ(ok->width, test.width);
        EXPECT_EQ(cancel->width, test.width);
        EXPECT_EQ(gap->kind, TouchBarItem::Kind::spacer);
        EXPECT_EQ(gap->width, 40);

        // Toggles only the default button; Cancel stays enabled.
        setDefaultActionEnabled(false, touchBar.get());
        EXPECT_FALSE(ok->enabled);
        EXPECT_TRUE(cancel->enabled);
        setDefaultActionEnabled(true, touchBar.get());
        EXPECT_TRUE(ok->enabled);
    }
    // A dialog without a Touch Bar, or a Touch Bar without the group, is left alone.
    setDefaultActionEnabled(false, nullptr);
    KnownHostsTouchBarBuilder other;
    setDefaultActionEnabled(false, other.makeTouchBar().get());

    DialogTouchBarBuilder include(D::addIncludePattern);
    const auto open = include.makeTouchBar()->item(Id::includeConfigOpenDir);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->image, ImageSymbol(ImageSymbol::folder));
    EXPECT_EQ(open->action, QStringLiteral("selectPath:"));
}

TEST_F(TouchBarTest, ForwardingButtonsFollowTheDialog)
{
    DialogTouchBarBuilder builder(DialogTouchBarBuilder::Dialog::forwarding);
    // The bar made next still shows "Remote", so this early call left no trace.
    builder.updateForwarding(true, false); // before any Touch Bar: nothing to update
    const std::shared_ptr<TouchBar> touchBar = builder.makeTouchBar();
    const auto type = touchBar->item(Id::forwardingType);
    const auto copy = touchBar->item(Id::forwardingCopyCommand);
    EXPECT_EQ(type->title, QStringLiteral("Remote"));
    EXPECT_EQ(type->action, QStringLiteral("toggleForwardingType:"));
    EXPECT_EQ(copy->title, QStringLiteral("Copy Command"));
    EXPECT_EQ(copy->action, QStringLiteral("copyCommandToPasteboard:"));
    // (true, false) shows "Local" and disables Copy Command; (false, true) shows "Remote" and
    // enables it.
    builder.updateForwarding(true, false);
    EXPECT_EQ(type->title, QStringLiteral("Local"));
    EXPECT_FALSE(copy->enabled);
    builder.updateForwarding(false, true);
    EXPECT_EQ(type->title, QStringLiteral("Remote"));
    EXPECT_TRUE(copy->enabled);
}

TEST_F(TouchBarTest, KeysManagerAndKnownHostsItems)
{
    KeysManagerTouchBarBuilder keys;
    // There is no bar yet, so this call has nothing to change.
    keys.updateKeyItems(false); // no Touch Bar yet
    const std::shared_ptr<TouchBar> touchBar = keys.makeTouchBar();
    struct Case {
        QString identifier;
        ImageSymbol image;
        const char* title;
        const char* action;
    };
    // Add and delete are image-only buttons with empty titles; the copy items have both an image
    // and a title.
    for (const Case& test : { Case { Id::addItem, ImageSymbol::plus, "", "showCreateKeyDialog" },
             Case { Id::deleteItem, ImageSymbol::trash, "", "deleteSelectedKey" },
             Case { Id::copyPublicKeyItem, ImageSymbol::arrowRightDocOnClipboard, "Public Key to Clipboard",
                 "copySelectedKeyToClipboard" },
             Case { Id::sshCopyIDItem, ImageSymbol::sshCopyId, "Public Key to Host", "showSSHCopyID" } }) {
        SCOPED_TRACE(test.identifier.toStdString());
        const auto item = touchBar->item(test.identifier);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->image, test.image);
        EXPECT_EQ(item->title, QLatin1String(test.title));
        EXPECT_EQ(item->action, QLatin1String(test.action));
    }
    // With false, only the add item stays enabled.
    keys.updateKeyItems(false);
    EXPECT_TRUE(touchBar->item(Id::addItem)->enabled);
    for (const QString& identifier : { Id::copyPublicKeyItem, Id::sshCopyIDItem, Id::deleteItem }) {
        EXPECT_FALSE(touchBar->item(identifier)->enabled);
    }
    // With true, the delete item becomes enabled.
    keys.updateKeyItems(true);
    EXPECT_TRUE(touchBar->item(Id::deleteItem)->enabled);

    KnownHostsTouchBarBuilder knownHosts;
    const std::shared_ptr<TouchBar> hosts = knownHosts.makeTouchBar();
    EXPECT_EQ(hosts->item(Id::commentKnownHostItem)->title, QStringLiteral("Comment Selected"));
    EXPECT_EQ(hosts->item(Id::commentKnownHostItem)->action, QStringLiteral("changeComment:"));
    EXPECT_EQ(hosts->item(Id::removeKnownHostItem)->title, QStringLiteral("Remove selected"));
    EXPECT_EQ(hosts->item(Id::removeKnownHostItem)->action, QStringLiteral("delete:"));
}

TEST_F(TouchBarTest, SettingsSwitchHasOneSegmentPerPaneAndSelectsThatPane)
{
    SettingsTouchBarBuilder builder;
    // Before the bar exists, choosing a segment sends nothing.
    builder.chooseSegment(0); // no Touch Bar yet
    EXPECT_TRUE(sent.isEmpty());
    const auto item = builder.makeTouchBar()->item(Id::settingsSwitch);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, TouchBarItem::Kind::segmentedControl);
    EXPECT_EQ(item->action, QStringLiteral("selectTab:"));
    const QList<std::pair<QString, ImageSymbol>> expected = { { QStringLiteral("General"),
                                                                  ImageSymbol::sliderHorizontal3 },
        { QStringLiteral("SSH"), ImageSymbol::optionsSSH }, { QStringLiteral("Scripting"), ImageSymbol::applescript },
        { QStringLiteral("Update"), ImageSymbol::optionsUpdate } };
    const QStringList panes = { QStringLiteral("PreferencesGeneralItem"), QStringLiteral("PreferencesSSHItem"),
        QStringLiteral("PreferencesScriptingItem"), QStringLiteral("PreferencesUpdateItem") };
    ASSERT_EQ(item->segments.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(item->segments[i].label, expected[i].first);
        EXPECT_EQ(item->segments[i].image, expected[i].second);
        EXPECT_EQ(SettingsTouchBarBuilder::paneForSegment(i), panes[i]);
        sent.clear();
        // Choosing sends selectTab: with the segment index as sender, and moves selectedSegment to
        // that index.
        builder.chooseSegment(i);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].action, QStringLiteral("selectTab:"));
        EXPECT_EQ(sent[0].sender.toInt(), i);
        EXPECT_EQ(item->selectedSegment, i);
    }
    sent.clear();
    // Index -1 and index 4 fall outside the four segments. Neither call sends or moves the
    // selection, which stays at 3 from the loop, and neither has a pane.
    for (int outside : { -1, 4 }) {
        builder.chooseSegment(outside);
        builder.setSelectedSegment(outside);
        EXPECT_EQ(SettingsTouchBarBuilder::paneForSegment(outside), std::nullopt);
    }
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(item->selectedSegment, 3);
    builder.setSelectedSegment(1);
    EXPECT_EQ(item->selectedSegment, 1);
}

TEST_F(TouchBarTest, ScrubberEntriesSizeAndChoose)
{
    // Four definitions: an action entry, a header with a title and no action, an empty gap, and an
    // icon entry that carries "server" as its represented object.
    auto popover = TouchBarBuilder::makePopoverItem(Id::moreOptionsPicker, ImageSymbol::ellipsisCircle,
        Id::moreOptionsScrubber,
        { { QStringLiteral("Check"), std::nullopt, QStringLiteral("checkAvailability:"), {} },
            { QStringLiteral("Header"), std::nullopt, {}, {} }, {},
            { {}, QStringLiteral("server"), QStringLiteral("setEntryIconWithIconName:"), QStringLiteral("server") } });
    EXPECT_EQ(popover->kind, TouchBarItem::Kind::popover);
    EXPECT_TRUE(popover->showsCloseButton);
    ASSERT_TRUE(popover->touchBar);
    EXPECT_EQ(popover->touchBar->defaultItemIdentifiers(), QStringList { Id::moreOptionsScrubber });
    const auto scrubberItem = popover->touchBar->item(Id::moreOptionsScrubber);
    ASSERT_TRUE(scrubberItem && scrubberItem->scrubber);
    const TouchBarScrubblerController& scrubber = *scrubberItem->scrubber;
    EXPECT_EQ(scrubber.touchItem(), popover);

    // Measures text at 10 per character: "Check" is 50, and its entry is expected 70 wide.
    const auto width = [](const QString& text) { return qreal(text.size() * 10); };
    EXPECT_EQ(scrubber.sizeForItem(0, width), QSizeF(70, 30));
    EXPECT_EQ(scrubber.sizeForItem(2, width), QSizeF(20, 30));
    // The gap at index 2 is 20 wide and the icon entry at index 3 is 44 wide, all 30 high. Indices
    // 4 and -1 lie outside the four entries and have no size.
    EXPECT_EQ(scrubber.sizeForItem(3, width), QSizeF(44, 30));
    EXPECT_EQ(scrubber.sizeForItem(4, width), std::nullopt);
    EXPECT_EQ(scrubber.sizeForItem(-1, width), std::nullopt);

    // Headers and gaps cannot be chosen and leave the popover open.
    popover->popoverShown = true;
    // Index 1 is the header, 2 the gap, and 4 and -1 lie outside.
    for (qsizetype index : { 1, 2, 4, -1 }) {
        EXPECT_FALSE(scrubber.isEnabled(index));
        EXPECT_FALSE(scrubber.select(index));
    }
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(popover->popoverShown);
    // An entry with an action sends it with its represented object, then closes the popover.
    EXPECT_TRUE(scrubber.select(3));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].action, QStringLiteral("setEntryIconWithIconName:"));
    EXPECT_EQ(sent[0].sender.toString(), QStringLiteral("server"));
    EXPECT_FALSE(popover->popoverShown);
    // A popover item that is gone is not closed, but the entry still acts.
    const auto controller = scrubberItem->scrubber;
    popover.reset();
    scrubberItem->scrubber.reset();
    EXPECT_TRUE(controller->select(0));
    EXPECT_EQ(sent.size(), 2);
}

class MainWindowTouchBar : public TouchBarTest {
protected:
    void SetUp() override
    {
        TouchBarTest::SetUp();
        const QString path = folder.filePath(QStringLiteral("config"));
        ASSERT_TRUE(
            TestSupport::writeFile(path, "Host alpha\n    HostName alpha.example.org\n    User deploy\nHost web*\n"));
        document.read(path, QStringLiteral("SSH Config File"));
    }

    ConfigEntry* entry(const QString& alias) const
    {
        for (ConfigEntry* candidate : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            if (candidate->alias() == alias) {
                return candidate;
            }
        }
        return nullptr;
    }

    void select(const ConfigEntry* selected)
    {
        // Passes the document together with the entry's object ID, or nullopt to clear the
        // selection.
        responder.setSelectedEntry(&document, selected ? std::optional(selected->objectID()) : std::nullopt);
    }

    QTemporaryDir folder;
    ConfigFile document;
    ConfigFileTouchBarResponder responder;
};

TEST_F(MainWindowTouchBar, ItemsSendTheWindowsCommands)
{
    const std::shared_ptr<TouchBar> touchBar = responder.makeTouchBar();
    struct Case {
        QString identifier;
        ImageSymbol image;
        const char* action;
    };
    for (const Case& test : { Case { Id::addConfiguration, ImageSymbol::plus, "createEntry:" },
             Case { Id::openConnectionItem, ImageSymbol::terminal, "connectToServer:" },
             Case { Id::openAuthentication, ImageSymbol::lockShield, "showHostAuthentication:" },
             Case { Id::openKeysManager, ImageSymbol::keysManager, "openKeysManager:" } }) {
        SCOPED_TRACE(test.identifier.toStdString());
        const auto item = touchBar->item(test.identifier);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, TouchBarItem::Kind::button);
        EXPECT_EQ(item->image, test.image);
        EXPECT_EQ(item->action, QLatin1String(test.action));
    }
    EXPECT_EQ(touchBar->item(Id::sharingItem)->kind, TouchBarItem::Kind::sharingPicker);
    EXPECT_EQ(touchBar->item(Id::sharingItem)->image, ImageSymbol(ImageSymbol::squareAndArrowUp));
    EXPECT_EQ(touchBar->item(Id::addOptionPicker)->image, ImageSymbol(ImageSymbol::textBadgePlus));
    EXPECT_EQ(touchBar->item(Id::iconsPicker)->image, ImageSymbol(ImageSymbol::photo));
    EXPECT_EQ(touchBar->item(Id::moreOptionsPicker)->image, ImageSymbol(ImageSymbol::ellipsisCircle));

    // Find in Known Hosts sends its command with no sender and closes the popover.
    const auto more = touchBar->item(Id::moreOptionsPicker);
    const auto scrubber = more->touchBar->item(Id::moreOptionsScrubber)->scrubber;
    // The more-options scrubber holds two entries. Choosing the second sends openInKnownHosts:
    // with an empty sender.
    ASSERT_EQ(scrubber->items().size(), 2);
    EXPECT_EQ(scrubber->items()[0].title, QStringLiteral("Check Availability"));
    EXPECT_EQ(scrubber->items()[0].action, QStringLiteral("checkAvailability:"));
    more->popoverShown = true;
    EXPECT_TRUE(scrubber->select(1));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].action, QStringLiteral("openInKnownHosts:"));
    EXPECT_FALSE(sent[0].sender.isValid());
    EXPECT_FALSE(more->popoverShown);
}

TEST_F(MainWindowTouchBar, AddOptionAndIconsPopoversListTheirEntries)
{
    const QList<ScrubblerItemDefinition> add = ConfigFileTouchBarResponder::addOptionEntries();
    const QStringList commands = { QStringLiteral("showGenerateKeyPairDialog:"), QStringLiteral("findIdentityFile:"),
        QStringLiteral("addForwardingOption:"), QStringLiteral("addCustomKeyword:") };
    const QList<Keyword> top = ConfigFile::topKeywords();
    // Four commands, one gap, then one entry per top keyword, hence 5 + top.size() entries.
    ASSERT_EQ(add.size(), 5 + top.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(add[i].action, commands[i]);
        EXPECT_FALSE(add[i].representedObject.isValid());
    }
    // The entry at index 4 equals a default-constructed definition, which is how a gap is written.
    EXPECT_EQ(add[4], ScrubblerItemDefinition {});
    for (qsizetype i = 0; i < top.size(); ++i) {
        EXPECT_EQ(add[5 + i].title, top[i].name());
        EXPECT_EQ(add[5 + i].action, QStringLiteral("addCustomKeyword:"));
        EXPECT_EQ(add[5 + i].representedObject.toString(), top[i].name());
    }

    IconsCollectionProvider provider;
    // Two collections: Servers with two icons and Systems with one.
    provider.collections = { { QStringLiteral("Servers"), { QStringLiteral("server"), QStringLiteral("database") } },
        { QStringLiteral("Systems"), { QStringLiteral("linux") } } };
    const QList<ScrubblerItemDefinition> icons = ConfigFileTouchBarResponder::iconsEntries(provider);
    // Each collection is a header followed by its icons, with a gap between collections and none
    // after the last: 6 entries in all.
    const QList<ScrubblerItemDefinition> expected = {
        { QStringLiteral("Servers"), std::nullopt, {}, {} },
        { {}, QStringLiteral("server"), QStringLiteral("setEntryIconWithIconName:"), QStringLiteral("server") },
        { {}, QStringLiteral("database"), QStringLiteral("setEntryIconWithIconName:"), QStringLiteral("database") },
        {},
        { QStringLiteral("Systems"), std::nullopt, {}, {} },
        { {}, QStringLiteral("linux"), QStringLiteral("setEntryIconWithIconName:"), QStringLiteral("linux") },
    };
    EXPECT_EQ(icons, expected);
    // The built-in collections: one header each, and no gap after the last.
    const QList<ScrubblerItemDefinition> all
        = ConfigFileTouchBarResponder::iconsEntries(IconsCollectionProvider::defaultProvider());
    ASSERT_FALSE(all.isEmpty());
    EXPECT_FALSE(all.last().imageName == std::nullopt);
    // n collections give n headers and n - 1 gaps besides the icons. For the provider above that
    // is 3 + 2·2 - 1 = 6.
    EXPECT_EQ(all.size(),
        IconsCollectionProvider::defaultProvider().allIcons().size()
            + 2 * IconsCollectionProvider::defaultProvider().collections.size() - 1);
}

TEST_F(MainWindowTouchBar, ConnectAndMoreActionsFollowTheSelection)
{
    // No bar exists yet, so this call must do nothing.
    responder.updateItems(); // before the Touch Bar exists: nothing to update
    ConfigEntryGroup* group = document.createGroupEntry(entry(QStringLiteral("alpha")), ConfigEntryGroupMode::normal);
    group->setAlias(QStringLiteral("Servers"));
    const std::shared_ptr<TouchBar> touchBar = responder.makeTouchBar();
    const auto connect = touchBar->item(Id::openConnectionItem);
    const auto more = touchBar->item(Id::moreOptionsPicker);
    struct Case {
        const char* name;
        ConfigEntry* selected;
        bool connectable;
        bool checkable;
    };
    // Only a plain host can connect. A group or a pattern still enables More Actions; no selection
    // disables both items.
    for (const Case& test :
        { Case { "host", entry(QStringLiteral("alpha")), true, true }, Case { "group", group, false, true },
            Case { "pattern", entry(QStringLiteral("web*")), false, true }, Case { "none", nullptr, false, false } }) {
        SCOPED_TRACE(test.name);
        select(test.selected);
        EXPECT_EQ(connect->enabled, test.connectable);
        EXPECT_EQ(connect->image, test.connectable ? ImageSymbol::terminal : ImageSymbol::terminalSlash);
        EXPECT_EQ(more->enabled, test.checkable);
    }
}

TEST_F(MainWindowTouchBar, SharingHandsTheSelectedEntrysBlockToTheChosenService)
{
    QStringList shared;
    bool called = false;
    // The service records that it was called and the list of items it received.
    const SharingService service { QStringLiteral("Mail"), [&](const QStringList& items) {
                                      called = true;
                                      shared = items;
                                  } };
    // With nothing selected the export is empty, yet sharing still calls the service, with an
    // empty list.
    EXPECT_TRUE(responder.exportItems().isEmpty());
    responder.shareConfiguration(QVariant::fromValue(service));
    EXPECT_TRUE(called);
    EXPECT_TRUE(shared.isEmpty());

    ConfigEntry* alpha = entry(QStringLiteral("alpha"));
    select(alpha);
    QString block;
    alpha->appendToContent(block);
    called = false;
    responder.shareConfiguration(QVariant::fromValue(service));
    ASSERT_TRUE(called);
    ASSERT_EQ(shared.size(), 1);
    // A single item: a fixed export header line followed by exactly the block that appendToContent
    // writes for the entry.
    EXPECT_EQ(shared[0], QStringLiteral("# Export from Velloran\n") + block);
    EXPECT_TRUE(block.contains(QStringLiteral("HostName alpha.example.org")));

    // Anything else as the sender shares nothing.
    called = false;
    // A plain string or an empty QVariant is not a SharingService, so the service is not called.
    responder.shareConfiguration(QStringLiteral("Mail"));
    responder.shareConfiguration({});
    EXPECT_FALSE(called);
}

} // namespace
