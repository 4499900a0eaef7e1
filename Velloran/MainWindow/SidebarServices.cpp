/*
 * Keeps one process-wide function per service type, which the setters replace and the getters
 * return by reference. A getter called before its setter returns an empty std::function.
 */
#include "MainWindow/SidebarServices.h"

namespace {

template <class T> T& slot()
{
    // Created on the first call for each T and kept until the program exits. Two services of the
    // same function type would share this one slot.
    static T installed;
    return installed;
}

} // namespace

namespace SidebarServices {

void setConnector(Connector connector)
{
    slot<Connector>() = std::move(connector);
}

const Connector& connector()
{
    return slot<Connector>();
}

void setTerminalRunner(TerminalRunner runner)
{
    slot<TerminalRunner>() = std::move(runner);
}

const TerminalRunner& terminalRunner()
{
    return slot<TerminalRunner>();
}

void setAuthenticationPresenter(AuthenticationPresenter presenter)
{
    slot<AuthenticationPresenter>() = std::move(presenter);
}

const AuthenticationPresenter& authenticationPresenter()
{
    return slot<AuthenticationPresenter>();
}

void setIdentityKeysMenuFiller(IdentityKeysMenuFiller filler)
{
    slot<IdentityKeysMenuFiller>() = std::move(filler);
}

const IdentityKeysMenuFiller& identityKeysMenuFiller()
{
    return slot<IdentityKeysMenuFiller>();
}

void setTagsMenuItemFiller(TagsMenuItemFiller filler)
{
    slot<TagsMenuItemFiller>() = std::move(filler);
}

const TagsMenuItemFiller& tagsMenuItemFiller()
{
    return slot<TagsMenuItemFiller>();
}

void setAppOptionsMenuMaker(AppOptionsMenuMaker maker)
{
    slot<AppOptionsMenuMaker>() = std::move(maker);
}

const AppOptionsMenuMaker& appOptionsMenuMaker()
{
    return slot<AppOptionsMenuMaker>();
}

void setIconPicker(IconPicker picker)
{
    slot<IconPicker>() = std::move(picker);
}

const IconPicker& iconPicker()
{
    return slot<IconPicker>();
}

} // namespace SidebarServices
