#include "Options/AddOptionMenu.h"

#include "Options/OptionContextMenu.h"

#include "VelloranCore/Files/ConfigFile.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("AddOptionMenu", text);
}

AddOptionMenu::IdentityMenuFiller& filler()
{
    static AddOptionMenu::IdentityMenuFiller value;
    return value;
}

} // namespace

void AddOptionMenu::setIdentityMenuFiller(IdentityMenuFiller value)
{
    filler() = std::move(value);
}

const AddOptionMenu::IdentityMenuFiller& AddOptionMenu::identityMenuFiller()
{
    return filler();
}

AddOptionMenu::AddOptionMenu(QWidget* anchor, QWidget* parent)
    : RoutedMenu(anchor, parent)
{
    setObjectName(QStringLiteral("addOptionMenu"));
    if (filler()) {
        RoutedMenu* identities = addRoutedMenu(translated("Add Identity Key"), QStringLiteral("identityKey"));
        filler()(identities);
    } else {
        addCommand(translated("Add Identity Key…"), QStringLiteral("findIdentityFile:"), QStringLiteral("identityKey"));
    }
    addCommand(translated("Add Forwarding…"), QStringLiteral("addForwardingOption:"), QStringLiteral("forwarding"));
    addCommand(translated("Add Config Option…"), QStringLiteral("addCustomKeyword:"), QStringLiteral("configOption"));
    auto* appOptions = new AppOptionsContextMenu(anchor, this);
    appOptions->setTitle(translated("Add App Option"));
    appOptions->menuAction()->setObjectName(QStringLiteral("appOption"));
    appOptions->menuAction()->setProperty("selector", QStringLiteral("addOptionMenuValidate:"));
    addMenu(appOptions);
    const QList<Keyword> top = ConfigFile::topKeywords();
    if (!top.isEmpty()) {
        addSeparator();
    }
    for (const Keyword& keyword : top) {
        addCommand(keyword.name(), QStringLiteral("addCustomKeyword:"), QStringLiteral("configOption"), keyword.name());
    }
}
