#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"
#include "MainWindow/SidebarServices.h"

#include <QPointer>

class ConfigEntry;
class ConfigFile;
class QWidget;

// The window's commands on the entry selected in the sidebar: connect (saving unsaved edits first,
// when the user agrees), find the host in known_hosts, delete (with a confirmation by kind of entry),
// disable or enable, assign a keyboard shortcut, open the authentication sheet, set the icon and copy
// the entry's configuration. Its validation enables, retitles and hides the items by identifier.
class SelectedEntryActionsResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    struct DeleteConfirmation {
        QString text;
        QString informativeText;
        // Only the host question has "Don't show again".
        bool suppressible = false;
    };

    // connector: opens the connections; presenter: the authentication sheet. Without one the command
    // says it cannot act. knownHosts: finds the host in the known_hosts window (none: the command does
    // nothing).
    SelectedEntryActionsResponder(ConfigFile* document, SidebarServices::Connector connector,
        SidebarServices::AuthenticationPresenter presenter, SidebarServices::KnownHostsOpener knownHosts = {},
        QObject* parent = nullptr);

    // The question asked before the entry is deleted.
    static DeleteConfirmation deleteConfirmation(const ConfigEntry& entry);
    // Deletes the entry after the confirmation (at once for hosts once "Don't show again" was ticked),
    // then posts that an entry was removed (with the document as object) on the next turn. A delete that
    // would be refused is refused without a question. The delete is tried, then made, in its turns among
    // the application's edits, judged off the GUI thread.
    static void deleteWithConfirmation(ConfigFile* document, const ObjectID& entry, QWidget* window);

    bool validate(const QString& selector, QAction* item) const override;

private:
    // Asks before the delete a trial found would be made, then deletes.
    static void confirmDelete(ConfigFile* document, const ObjectID& entry, QWidget* window);
    // Deletes the entry in its turn among the application's edits, reporting a refusal.
    static void removeInTurn(ConfigFile* document, const ObjectID& entry);
    void connectToServer(const ActionSender& sender);
    void connect(const ObjectID& entry, bool newWindow);
    void setShortcut(const ActionSender& sender);
    QWidget* window() const;

    QPointer<ConfigFile> m_document;
    SidebarServices::Connector m_connector;
    SidebarServices::AuthenticationPresenter m_authenticationPresenter;
    SidebarServices::KnownHostsOpener m_knownHosts;
};
