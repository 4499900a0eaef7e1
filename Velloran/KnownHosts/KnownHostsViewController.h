#pragma once

#include "Platform/Store/ObjectID.h"

#include <QList>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>

class HostConnection;
class KnownHost;
class KnownHostsFile;
class KnownHostsFilterModel;
class KnownHostsModel;
class KnownHostsViewController;
class QMenu;
class Responder;

// The table of the known_hosts window. A right click (or the Menu key) selects the row under it and
// opens the line's context menu.
class KnownHostsTableView : public QTableView {
    Q_OBJECT

public:
    explicit KnownHostsTableView(KnownHostsViewController* controller, QWidget* parent = nullptr);

    // The context menu of a line: for each of its hosts a heading, "Open Connection", "Open Connection
    // in New Window", "Find Host Configuration" and "Create Host Configuration" (patterns such as
    // "*.example.org" or "!host" get only the heading and the find item). Empty for hashed, revoked
    // and certification-authority lines. Each item carries its command in the property "selector" and
    // its value in data(): an AppDelegate::HostRequest or the host text.
    static QMenu* contextMenu(const KnownHost& host, QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KnownHostsViewController* m_controller;
};

// The content of the known_hosts window: the table of the document's lines with its search filter,
// and the commands on the selected lines (markers, comment, delete, copy) and on a line's hosts
// (connect, find or create the host in the main configuration). Every command first collects the
// selected lines themselves, so it acts on exactly the lines the user sees selected, whatever the
// order and filter of the table.
class KnownHostsViewController : public QWidget {
    Q_OBJECT

public:
    // Opens a connection to a host of a line; optionKey asks for a new window instead of a tab.
    using Connector = std::function<void(const HostConnection& connection, bool optionKey)>;
    // Shows the main configuration's window for a line's host: an AppDelegate::HostRequest creates
    // the host there, a text searches for it.
    using MainEditor = std::function<void(const QVariant& request)>;
    // Without a connector the connect items say that connecting is not available; without a main
    // editor the find and create items do nothing.
    explicit KnownHostsViewController(Connector connector = {}, MainEditor mainEditor = {}, QWidget* parent = nullptr);
    ~KnownHostsViewController() override;

    KnownHostsFile* document() const;
    void setDocument(KnownHostsFile* document);
    void reloadHosts();

    KnownHostsTableView* tableView() const { return m_table; }
    KnownHostsModel* model() const { return m_model; }
    KnownHostsFilterModel* filterModel() const { return m_filter; }
    // The commands of this controller; the window puts it into its command routing.
    Responder* responder() const { return m_responder; }

    // The selected lines, in the order of the table; valid until the next event-loop turn.
    QList<KnownHost*> selectedHosts() const;

    // Whether the command can run on the current selection.
    bool validate(const QString& selector) const;

    void changeCertAuthorityMarker();
    void changeRevokedMarker();
    void changeComment();
    // Deletes the selected lines, after the confirmation unless the user turned it off.
    void deleteSelected();
    void copySelected() const;
    void filterChanged(const QString& text);
    void openConnection(const QVariant& hostRequest, bool optionKey);
    void createOrFilterConfigEntryInMainEditor(const QVariant& value);
    // Runs a context-menu item.
    void performMenuItem(const QAction* item);

signals:
    // The selection or what the selection allows changed (after an edit or a revert).
    void selectionChanged();

private:
    // Deletes the lines of the ids that still exist, as one undo step.
    void deleteHosts(const QList<ObjectID>& ids);

    Connector m_connector;
    MainEditor m_mainEditor;
    QPointer<KnownHostsFile> m_document;
    KnownHostsModel* m_model;
    KnownHostsFilterModel* m_filter;
    KnownHostsTableView* m_table;
    Responder* m_responder;
};
