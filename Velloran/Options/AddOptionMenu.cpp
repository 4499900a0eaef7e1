/*
 * Builds the add-option menu, whose items name selectors that the window's responders carry out.
 * It holds an identity-key submenu filled by the services (or one chooser command when there is no
 * filler), the forwarding and custom-option commands, the application-options submenu, and one
 * command per most-used keyword. Each keyword command sends "addCustomKeyword:" with the keyword's
 * name as its value, so the option editor opens with that keyword chosen.
 */
#include "Options/AddOptionMenu.h"

#include "Options/OptionContextMenu.h"

#include "VelloranCore/Files/ConfigFile.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("AddOptionMenu", text);
}

} // namespace

AddOptionMenu::AddOptionMenu(QWidget* anchor, const OptionsServices& services, QWidget* parent)
    : RoutedMenu(anchor, parent)
{
    setObjectName(QStringLiteral("addOptionMenu"));
    if (services.identityMenuFiller) {
        RoutedMenu* identities = addRoutedMenu(translated("Add Identity Key"), QStringLiteral("identityKey"));
        services.identityMenuFiller(identities);
    } else {
        addCommand(translated("Add Identity Key…"), QStringLiteral("findIdentityFile:"), QStringLiteral("identityKey"));
    }
    addCommand(translated("Add Forwarding…"), QStringLiteral("addForwardingOption:"), QStringLiteral("forwarding"));
    addCommand(translated("Add Config Option…"), QStringLiteral("addCustomKeyword:"), QStringLiteral("configOption"));
    auto* appOptions = new AppOptionsContextMenu(anchor, services, this);
    appOptions->setTitle(translated("Add App Option"));
    appOptions->menuAction()->setObjectName(QStringLiteral("appOption"));
    // The submenu's action carries a selector only so that the responder's
    // "addOptionMenuValidate:" check can disable it for the global entry.
    appOptions->menuAction()->setProperty("selector", QStringLiteral("addOptionMenuValidate:"));
    addMenu(appOptions);
    const QList<Keyword> top = ConfigFile::topKeywords();
    // The separator is added only when keyword items follow it, so the menu never ends in one.
    if (!top.isEmpty()) {
        addSeparator();
    }
    for (const Keyword& keyword : top) {
        addCommand(keyword.name(), QStringLiteral("addCustomKeyword:"), QStringLiteral("configOption"), keyword.name());
    }
}
