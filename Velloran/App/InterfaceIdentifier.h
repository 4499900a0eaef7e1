#pragma once

#include <QString>

class QObject;

// The fixed identifiers of menu items, table columns, cells and windows. Menu validation, table
// delegates and window look-ups tell items apart by these (plain string equality), never by title or
// position. An item without an identifier has the empty one, which matches none of the names.
namespace InterfaceIdentifier {

inline const QString empty;
inline const QString typeLocal = QStringLiteral("type_local");
inline const QString typeRemote = QStringLiteral("type_remote");
inline const QString bindAddress = QStringLiteral("bind_address");
inline const QString port = QStringLiteral("port");
inline const QString host = QStringLiteral("host");
inline const QString hostPort = QStringLiteral("host_port");
inline const QString connect = QStringLiteral("connect");
inline const QString connectAlt = QStringLiteral("connectAlt");
inline const QString duplicate = QStringLiteral("duplicate");
inline const QString checkAvailability = QStringLiteral("check_availability");
inline const QString checkAvailabilityAll = QStringLiteral("check_availability_all");
inline const QString checkAvailabilityAllHosts = QStringLiteral("check_availability_all_hosts");
inline const QString openInKnownHosts = QStringLiteral("open_in_known_hosts");
inline const QString disableConfiguration = QStringLiteral("disable_configuration");
inline const QString forwarding = QStringLiteral("forwarding");
inline const QString configOption = QStringLiteral("configOption");
inline const QString appOption = QStringLiteral("appOption");
inline const QString identityKey = QStringLiteral("identityKey");
inline const QString tagsLabel = QStringLiteral("tags_label");
inline const QString entryDelete = QStringLiteral("entryDelete");
inline const QString deleteItem = QStringLiteral("delete");
inline const QString copy = QStringLiteral("copy");
inline const QString copyAlt = QStringLiteral("copyAlt");
inline const QString shortcutMenuItem = QStringLiteral("shortcut_menu_item");
inline const QString sshCopyId = QStringLiteral("ssh_copy_id");
inline const QString copyPublicKey = QStringLiteral("copy_public_key");
inline const QString entryContextNew = QStringLiteral("entry_context_new");
inline const QString autoSort = QStringLiteral("autoSort");
inline const QString enableAll = QStringLiteral("enableAll");
inline const QString disableAll = QStringLiteral("disableAll");
inline const QString open = QStringLiteral("open");
inline const QString close = QStringLiteral("close");
inline const QString portKnockingConnect = QStringLiteral("port_knocking_connect");
inline const QString sshd = QStringLiteral("sshd");
inline const QString identitySshCopyId = QStringLiteral("identity_ssh_copy_id");
inline const QString identityKeyItem = QStringLiteral("identity_key");
inline const QString appOptionsTemplate = QStringLiteral("app_options_template");
inline const QString appOptionsTerminal = QStringLiteral("app_options_terminal");
inline const QString appOptionsConnectionCommand = QStringLiteral("app_options_connection_command");
inline const QString appOptionsAuthentication = QStringLiteral("app_options_authentication");
inline const QString headerCell = QStringLiteral("HeaderCell");
inline const QString keysManagerWindow = QStringLiteral("KeysManagerWindow");
inline const QString tagsWindow = QStringLiteral("TagsWindow");

// The identifier of an object: its objectName, the empty identifier when it has none.
QString of(const QObject* object);

} // namespace InterfaceIdentifier
