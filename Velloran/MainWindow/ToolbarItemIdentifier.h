#pragma once

#include <QString>

// The identifiers of the items of the application's toolbars (the main window, the known_hosts
// window, the keys manager and the settings window). Each toolbar item widget carries its identifier
// as its object name.
namespace ToolbarItemIdentifier {

inline const QString khCA = QStringLiteral("khCA");
inline const QString khRevoked = QStringLiteral("khRevoked");
inline const QString khComment = QStringLiteral("khComment");
inline const QString khDelete = QStringLiteral("khDelete");
inline const QString toggleSidebar = QStringLiteral("toggleSidebar");
inline const QString addHost = QStringLiteral("addHost");
inline const QString authentication = QStringLiteral("authentication");
inline const QString moreActions = QStringLiteral("moreActions");
inline const QString openConnection = QStringLiteral("openConnection");
inline const QString addOption = QStringLiteral("addOption");
inline const QString search = QStringLiteral("search");
inline const QString keysManager = QStringLiteral("keysManager");
inline const QString keysManagerCreate = QStringLiteral("keysManagerCreate");
inline const QString keysManagerInfoView = QStringLiteral("keysManagerInfoView");
inline const QString keysManagerDelete = QStringLiteral("keysManagerDelete");
inline const QString keysManagerCopyPK = QStringLiteral("keysManagerCopyPK");
inline const QString keysManagerSSHCopyID = QStringLiteral("keysManagerSSHCopyID");
inline const QString preferencesGeneralItem = QStringLiteral("PreferencesGeneralItem");
inline const QString preferencesSSHItem = QStringLiteral("PreferencesSSHItem");
inline const QString preferencesScriptingItem = QStringLiteral("PreferencesScriptingItem");
inline const QString preferencesUpdateItem = QStringLiteral("PreferencesUpdateItem");

// Layout items of a toolbar: a gap that takes the free width, a fixed gap, and the gap that keeps the
// items before it above the sidebar.
inline const QString flexibleSpace = QStringLiteral("flexibleSpace");
inline const QString space = QStringLiteral("space");
inline const QString sidebarTrackingSeparator = QStringLiteral("sidebarTrackingSeparator");

} // namespace ToolbarItemIdentifier
