#pragma once

#include "Keyword.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class KeyValue;

// What the model takes from the foundation (settings, notifications, paths, distribution variant),
// in one place.
namespace ModelSupport {

// Throws AppError::genericError with the message.
[[noreturn]] void refuse(const QString& message);

void postEntryChangedKeyValue(KeyValue* keyValue);
void postSidebarTreeNeedRefresh();
// Delivers the "Group update" user notification with the text.
void notifyGroupUpdate(const QString& body);

QSet<QString> collapsedGroups();
void setCollapsedGroups(const QSet<QString>& keys);
QString sshTerminal();
QStringList favoriteTags();

QString homeDir();
bool isAppStore();
// The terminal whose stricter rules the connection checks apply.
QString konsoleDesktopId();

// A translated text (the key itself without a translation).
QString localized(const QString& key);

} // namespace ModelSupport
