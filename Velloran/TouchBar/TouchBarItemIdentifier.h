/*
 * Defines the identifier strings that builders list in defaultItemIdentifiers, compare against in
 * makeItem, and use in update methods to look items up again. Each inline definition is shared by
 * every file that includes the header.
 */
#pragma once

#include <QString>

// The identifiers of the Touch Bar items, compared as plain strings. The application's own items are
// the bundle identifier, a dot and a suffix; the spaces are the platform's.
namespace TouchBarItemIdentifier {

// Ends with a dot. TouchBarBuilder::customizationIdentifier also appends builder names to it, so
// customisation and item identifiers share it. It must stay above its users, because inline
// variables in one header are initialised in definition order.
inline const QString prefix = QStringLiteral("org.quorvex.osx.velloran.");

// Names the dialog group; the next three name the items inside it, which makeActionGroupItem
// builds.
inline const QString actionGroup = prefix + QStringLiteral("ActionGroup");
inline const QString cancelAction = prefix + QStringLiteral("CancelAction");
inline const QString defaultAction = prefix + QStringLiteral("DefaultAction");
inline const QString actionGroupSpace = prefix + QStringLiteral("ActionGroupSpace");
inline const QString addConfiguration = prefix + QStringLiteral("AddConfiguration");
inline const QString addOptionPicker = prefix + QStringLiteral("AddOptionPicker");
inline const QString addOptionScrubber = prefix + QStringLiteral("AddOptionScrubber");
inline const QString openAuthentication = prefix + QStringLiteral("OpenAuthentication");
inline const QString openKeysManager = prefix + QStringLiteral("OpenKeysManager");
inline const QString moreOptionsPicker = prefix + QStringLiteral("MoreOptionsPicker");
inline const QString moreOptionsScrubber = prefix + QStringLiteral("MoreOptionsScrubber");
inline const QString openConnectionItem = prefix + QStringLiteral("OpenConnectionItem");
inline const QString sharingItem = prefix + QStringLiteral("SharingItem");
inline const QString iconsPicker = prefix + QStringLiteral("IconsPicker");
// Spelt with two s: the identifier is stored in users' Touch Bar customisations as it stands.
inline const QString iconsScrubber = prefix + QStringLiteral("IconssScrubber");
// Items are matched by exact string equality, so changing a suffix here changes what every builder
// lists and matches.
inline const QString commentKnownHostItem = prefix + QStringLiteral("CommentKnownHostItem");
inline const QString removeKnownHostItem = prefix + QStringLiteral("RemoveKnownHostItem");
inline const QString addItem = prefix + QStringLiteral("AddItem");
inline const QString deleteItem = prefix + QStringLiteral("DeleteItem");
inline const QString copyPublicKeyItem = prefix + QStringLiteral("CopyPublicKeyItem");
inline const QString sshCopyIDItem = prefix + QStringLiteral("SSHCopyIDItem");
inline const QString settingsSwitch = prefix + QStringLiteral("SettingsSwitch");
inline const QString includeConfigOpenDir = prefix + QStringLiteral("IncludeConfigOpenDir");
inline const QString forwardingType = prefix + QStringLiteral("ForwardingType");
inline const QString forwardingCopyCommand = prefix + QStringLiteral("ForwardingCopyCommand");

// Platform identifiers with no prefix. No builder here makes an item for them, so a TouchBar keeps
// only their slot in defaultItemIdentifiers.
inline const QString flexibleSpace = QStringLiteral("NSTouchBarItemIdentifierFlexibleSpace");
inline const QString fixedSpaceSmall = QStringLiteral("NSTouchBarItemIdentifierFixedSpaceSmall");
inline const QString fixedSpaceLarge = QStringLiteral("NSTouchBarItemIdentifierFixedSpaceLarge");

} // namespace TouchBarItemIdentifier
