#pragma once

#include <QString>

// The names of the in-process notifications between the document model and the windows; poster and
// observer in different modules meet by these strings.
struct NotificationName {
    // The sidebar's entry tree must be rebuilt (entries were reordered or moved).
    inline static const QString sidebarTreeNeedRefresh
        = QStringLiteral("org.quorvex.osx.velloran.notification.refresh-tree");
    // An option of an entry was added, removed or changed; the object is that KeyValue.
    inline static const QString entryChangedKeyValue
        = QStringLiteral("org.quorvex.osx.velloran.notification.key-value-changed");
    // The configuration document is about to read its file again.
    inline static const QString configFileWillRevert
        = QStringLiteral("org.quorvex.osx.velloran.notification.config-will-revert");
    // The configuration document has read its file again.
    inline static const QString configFileDidRevert
        = QStringLiteral("org.quorvex.osx.velloran.notification.config-did-revert");
    // A window is about to close.
    inline static const QString NSWindowWillCloseNotification = QStringLiteral("NSWindowWillCloseNotification");
    // An entry was selected by something other than the sidebar; the object is the entry.
    inline static const QString entrySelectionDidChangedExternally
        = QStringLiteral("org.quorvex.osx.velloran.notification.entry-selection-changed");
    // An entry was deleted.
    inline static const QString entryDidRemove = QStringLiteral("org.quorvex.osx.velloran.notification.entry-remove");
    // The search field was submitted: the sidebar takes over. The object is the window's document.
    inline static const QString navigateInTree = QStringLiteral("org.quorvex.osx.velloran.notification.jump-to-tree");
    // The text of the entry filter changed. The object is the document whose window filters (a search
    // in one window never filters another); the text is under "text", a row to select under "selection".
    inline static const QString entryFilterChanged
        = QStringLiteral("org.quorvex.osx.velloran.notification.filter-changed");
};
