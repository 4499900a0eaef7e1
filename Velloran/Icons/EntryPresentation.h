#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

class ConfigEntry;

// How an entry is shown wherever entries are listed: its title, the first line of its notes (the
// tooltip) and its icon.
namespace EntryPresentation {

// The alias; the global entry's title; for an unnamed entry the placeholder "Add group name ➤" or
// "Add host alias ➤".
QString title(const ConfigEntry& entry);
// True when the title is a placeholder (drawn in the accent colour).
bool isPlaceholderTitle(const ConfigEntry& entry);
// The notes trimmed and cut at their first line feed; none when nothing is left.
std::optional<QString> commentFirstLine(const ConfigEntry& entry);

// An icon name from a config file is a name, never a path: letters, digits, "-", "_" and "." (not
// first), at most 64 characters.
bool isSafeIconName(const QString& name);
// The image of an entry's own icon name: the icons module's, else a tile with the name's initials.
// None for an unsafe name.
QIcon customIcon(const QString& name, const QPalette& palette);
// The entry's icon: its own, else a folder for groups, a locked document for disabled hosts and a
// document with a gear for the others.
QIcon icon(const ConfigEntry& entry, const QPalette& palette);
// The entry's own icon at 16 by 16, for menus; none without an icon of its own.
QIcon menuIconImage(const ConfigEntry& entry, const QPalette& palette);

} // namespace EntryPresentation
