/*
 * Builds the known_hosts editor: a table view over a KnownHostsFilterModel over a KnownHostsModel,
 * plus a responder mapping selectors to the marker, comment, delete, copy, search and connection
 * commands. Commands act on the selected lines, mapped back through the filter to the model's
 * KnownHost objects, which they change directly, then emit selectionChanged. The row context menu
 * offers, per host name of the line, opening a connection or finding or creating a host
 * configuration, passed to the connector and main-editor callbacks. Deletion works by object ids,
 * so a confirmation left open across a revert or undo still names the right lines.
 */
#include "KnownHosts/KnownHostsViewController.h"

#include "App/Alert.h"
#include "App/AppDelegate.h"
#include "App/Responder.h"
#include "Components/PlainText.h"
#include "Components/TextFieldCells.h"
#include "KnownHosts/KnownHostsFilterModel.h"
#include "KnownHosts/KnownHostsModel.h"

#include "VelloranCore/Files/KnownHost.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names that ssh reads as patterns: nothing to connect to or to create a host for.
bool isPattern(const QString& host)
{
    // For example "!bad.example", "*.lan" and "h?st" are patterns; "[h]:22" is not.
    return host.startsWith(QLatin1Char('!')) || host.contains(QLatin1Char('*')) || host.contains(QLatin1Char('?'));
}

// Menu items carry their selector as a property and their argument as data; performMenuItem reads
// both back when the item is triggered.
QAction* addItem(QMenu* menu, const QString& title, const QString& selector, const QString& name, const QVariant& value)
{
    QAction* item = menu->addAction(title);
    item->setObjectName(name);
    item->setProperty("selector", selector);
    item->setData(value);
    return item;
}

} // namespace

KnownHostsTableView::KnownHostsTableView(KnownHostsViewController* controller, QWidget* parent)
    : QTableView(parent)
    , m_controller(controller)
{
}

QMenu* KnownHostsTableView::contextMenu(const KnownHost& host, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("knownHostContextMenu"));
    // Each host of the line gets its own group: a disabled heading with the name, then its
    // commands, separated from the next group.
    const QList<KnownHost::HostWithPort> hosts = host.hostsWithPort();
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const KnownHost::HostWithPort& pair = hosts.at(i);
        if (i > 0) {
            menu->addSeparator();
        }
        QAction* heading = menu->addAction(PlainText::actionText(pair.host));
        heading->setEnabled(false);
        heading->setObjectName(QStringLiteral("hostHeading"));
        // Connecting and creating get host and port; finding a configuration gets the host name
        // alone.
        const QVariant request = QVariant::fromValue(AppDelegate::HostRequest { pair.host, pair.port });
        const bool pattern = isPattern(pair.host);
        // A pattern cannot be connected to or turned into a host entry, so only its find item
        // remains.
        if (!pattern) {
            addItem(menu, QStringLiteral("    ") + tr("Open Connection"), QStringLiteral("openConnection:"),
                QStringLiteral("openConnection"), request);
            QAction* alternate = addItem(menu, QStringLiteral("    ") + tr("Open Connection in New Window"),
                QStringLiteral("openConnection:"), QStringLiteral("openConnectionInNewWindow"), request);
            // "alternate" marks the new-window variant; openConnection receives it as its second
            // argument.
            alternate->setProperty("alternate", true);
        }
        addItem(menu, QStringLiteral("    ") + tr("Find Host Configuration"),
            QStringLiteral("createOrFilterConfigEntryInMainEditor:"), QStringLiteral("findHostConfiguration"),
            pair.host);
        if (!pattern) {
            addItem(menu, QStringLiteral("    ") + tr("Create Host Configuration"),
                QStringLiteral("createOrFilterConfigEntryInMainEditor:"), QStringLiteral("createHostConfiguration"),
                request);
        }
    }
    return menu;
}

void KnownHostsTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index;
    QPoint at = event->globalPos();
    // A mouse request needs a row under the pointer; a keyboard request uses the current row, only
    // when it is selected, and places the menu at its cell's centre.
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(event->pos());
        if (!index.isValid()) {
            return;
        }
        // The menu is about the row under the pointer. A row outside the selection becomes the one
        // selected row; a click into the selection keeps it, so that the rows chosen stay chosen for
        // Delete and the marker commands.
        if (!selectionModel()->isRowSelected(index.row(), index.parent())) {
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else {
        index = currentIndex();
        if (!index.isValid() || !selectionModel()->isRowSelected(index.row(), index.parent())) {
            return;
        }
        at = viewport()->mapToGlobal(visualRect(index).center());
    }
    auto* filter = qobject_cast<KnownHostsFilterModel*>(model());
    // The view's rows are filter rows and are mapped to the source row before the line is looked
    // up; without the filter model there is no menu.
    const QModelIndex source = filter ? filter->mapToSource(index) : QModelIndex();
    const KnownHost* host = filter ? filter->knownHostsModel()->knownHost(source.row()) : nullptr;
    if (!host) {
        return;
    }
    QMenu* menu = contextMenu(*host, this);
    // The menu deletes itself on close; an empty one, as for a line with no host names, is deleted
    // at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // The controller may be gone when an item fires; the guard skips the item then.
    QPointer<KnownHostsViewController> controller(m_controller);
    connect(menu, &QMenu::triggered, this, [controller](QAction* item) {
        if (controller) {
            controller->performMenuItem(item);
        }
    });
    menu->popup(at);
}

// The connector and main-editor callbacks may be empty; openConnection then tells the user, and
// configuration requests do nothing.
KnownHostsViewController::KnownHostsViewController(Connector connector, MainEditor mainEditor, QWidget* parent)
    : QWidget(parent)
    , m_connector(std::move(connector))
    , m_mainEditor(std::move(mainEditor))
    , m_model(new KnownHostsModel(this))
    , m_filter(new KnownHostsFilterModel(m_model, this))
    , m_table(new KnownHostsTableView(this, this))
    , m_responder(new Responder(this))
{
    setObjectName(QStringLiteral("knownHostsViewController"));
    m_responder->setObjectName(QStringLiteral("knownHostsResponder"));
    m_table->setObjectName(QStringLiteral("knownHostsTable"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Enabling sorting sorts by the header's current section at once; the next call undoes that.
    m_table->setSortingEnabled(true);
    // File order until the user clicks a header.
    m_table->sortByColumn(-1, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // The marker column holds one icon and stays narrow; the last column, the comment, stretches
    // to fill the width.
    m_table->horizontalHeader()->setSectionResizeMode(KnownHostsModel::markerColumn, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(KnownHostsModel::markerColumn, 28);
    m_table->horizontalHeader()->resizeSection(KnownHostsModel::hostNamesColumn, 260);
    m_table->horizontalHeader()->resizeSection(KnownHostsModel::keyTypeColumn, 160);
    m_table->horizontalHeader()->resizeSection(KnownHostsModel::keyColumn, 240);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    // The texts read from the file keep a little distance from the column edges.
    auto* padded = new TextFieldWithPaddingCell(m_table);
    padded->leadingPadding = 4;
    padded->trailingPadding = 4;
    for (const int column : { KnownHostsModel::hostNamesColumn, KnownHostsModel::keyTypeColumn,
             KnownHostsModel::keyColumn, KnownHostsModel::commentColumn }) {
        m_table->setItemDelegateForColumn(column, padded);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &KnownHostsViewController::selectionChanged);
    // A reset or changed data re-emits selectionChanged, so listeners re-check the commands as
    // after a selection change.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &KnownHostsViewController::selectionChanged);
    connect(m_filter, &QAbstractItemModel::dataChanged, this, &KnownHostsViewController::selectionChanged);

    // Comment, delete and copy need only some selected line, which validate for "delete:" checks.
    const auto hasSelection = [this](QAction*) { return validate(QStringLiteral("delete:")); };
    m_responder->addAction(
        QStringLiteral("changeCertAuthorityMarker:"), [this](const ActionSender&) { changeCertAuthorityMarker(); },
        [this](QAction*) { return validate(QStringLiteral("changeCertAuthorityMarker:")); });
    m_responder->addAction(
        QStringLiteral("changeRevokedMarker:"), [this](const ActionSender&) { changeRevokedMarker(); },
        [this](QAction*) { return validate(QStringLiteral("changeRevokedMarker:")); });
    m_responder->addAction(
        QStringLiteral("changeComment:"), [this](const ActionSender&) { changeComment(); }, hasSelection);
    m_responder->addAction(
        QStringLiteral("delete:"), [this](const ActionSender&) { deleteSelected(); }, hasSelection);
    m_responder->addAction(
        QStringLiteral("copy:"), [this](const ActionSender&) { copySelected(); }, hasSelection);
    m_responder->addAction(QStringLiteral("selectAll:"), [this](const ActionSender&) { m_table->selectAll(); });
    m_responder->addAction(QStringLiteral("filterChanged:"),
        [this](const ActionSender& sender) { filterChanged(sender.value.toString()); });
    // From the responder, "alternate" comes from the sending action, as it does in the menu.
    m_responder->addAction(QStringLiteral("openConnection:"), [this](const ActionSender& sender) {
        openConnection(sender.value, sender.item && sender.item->property("alternate").toBool());
    });
    m_responder->addAction(QStringLiteral("createOrFilterConfigEntryInMainEditor:"),
        [this](const ActionSender& sender) { createOrFilterConfigEntryInMainEditor(sender.value); });
}

KnownHostsViewController::~KnownHostsViewController() = default;

KnownHostsFile* KnownHostsViewController::document() const
{
    return m_document;
}

void KnownHostsViewController::setDocument(KnownHostsFile* document)
{
    // Passing null empties the table, since the model then has no store to fetch from.
    m_document = document;
    reloadHosts();
}

void KnownHostsViewController::reloadHosts()
{
    m_model->setDocument(m_document);
}

QList<KnownHost*> KnownHostsViewController::selectedHosts() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Selected rows come in selection order; sorting by view row gives commands and copying the
    // order the table shows.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<KnownHost*> hosts;
    hosts.reserve(rows.size());
    for (const QModelIndex& row : std::as_const(rows)) {
        // Rows whose line is gone from the model are skipped rather than returned as null.
        if (KnownHost* host = m_model->knownHost(m_filter->mapToSource(row).row())) {
            hosts.append(host);
        }
    }
    return hosts;
}

bool KnownHostsViewController::validate(const QString& selector) const
{
    const QList<KnownHost*> hosts = selectedHosts();
    if (hosts.isEmpty()) {
        return false;
    }
    if (selector == QLatin1String("changeCertAuthorityMarker:") || selector == QLatin1String("changeRevokedMarker:")) {
        // Only the first selected line decides: a hashed first line disables the markers, while
        // the commands themselves skip every hashed line.
        return !hosts.first()->hashed();
    }
    return true;
}

void KnownHostsViewController::changeCertAuthorityMarker()
{
    // The two markers exclude each other; for example a revoked line becomes a CA line, and a CA
    // line loses its marker.
    for (KnownHost* host : selectedHosts()) {
        if (!host->hashed()) {
            host->setRevoked(false);
            host->setCertAuthority(!host->certAuthority());
        }
    }
    emit selectionChanged();
}

void KnownHostsViewController::changeRevokedMarker()
{
    // Toggling revoked clears the CA marker either way, so a line can lose both markers but never
    // carry both.
    for (KnownHost* host : selectedHosts()) {
        if (!host->hashed()) {
            host->setRevoked(!host->revoked());
            host->setCertAuthority(false);
        }
    }
    emit selectionChanged();
}

void KnownHostsViewController::changeComment()
{
    // Each selected line flips on its own, so a mixed selection swaps states rather than all
    // ending the same.
    for (KnownHost* host : selectedHosts()) {
        host->setComment(!host->comment());
    }
    emit selectionChanged();
}

void KnownHostsViewController::deleteSelected()
{
    const QList<KnownHost*> hosts = selectedHosts();
    if (hosts.isEmpty()) {
        return;
    }
    // The question may stay open while the table changes (a revert, an undo): keep the lines' ids and
    // find them again when the answer comes.
    QList<ObjectID> ids;
    for (const KnownHost* host : hosts) {
        ids.append(host->objectID());
    }
    // With the warning turned off the lines go at once, without a question.
    if (Settings::manager().doNotShowKhownHostDeleteWarning()) {
        deleteHosts(ids);
        return;
    }
    // A single line is named in the question by its host field; several are counted.
    const QString text = hosts.size() == 1
        ? tr("Do you want to remove \"%1\" from known hosts?").arg(hosts.first()->hostNames())
        : tr("Do you want to remove %1 entries from known hosts?").arg(hosts.size());
    // Window-modal and opened asynchronously, the box leaves the event loop running; it deletes
    // itself on close.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("knownHostsDeleteAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("remove"));
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    box->setDefaultButton(remove);
    box->setEscapeButton(cancel);
    auto* suppression = new QCheckBox(tr("Don't show again"), box);
    suppression->setObjectName(QStringLiteral("suppression"));
    box->setCheckBox(suppression);
    QPointer<KnownHostsViewController> self(this);
    connect(box, &QMessageBox::finished, box, [self, box, remove, suppression, ids](int) {
        // Nothing is deleted when the controller is gone or any button other than Remove ended the
        // dialog, including Escape; only then does the checkbox count.
        if (!self || box->clickedButton() != remove) {
            return;
        }
        if (suppression->isChecked()) {
            Settings::manager().setDoNotShowKhownHostDeleteWarning(true);
        }
        self->deleteHosts(ids);
    });
    box->open();
}

void KnownHostsViewController::deleteHosts(const QList<ObjectID>& ids)
{
    // Without a document there is nothing to delete from; the ids go to it as found when the
    // question was asked.
    if (!m_document) {
        return;
    }
    m_document->deleteHosts(ids);
    emit selectionChanged();
}

void KnownHostsViewController::copySelected() const
{
    QStringList names;
    for (const KnownHost* host : selectedHosts()) {
        names.append(host->hostNames());
    }
    if (!names.isEmpty()) {
        // One host field per line in table order; nothing is copied when no line is selected.
        Utils::copyToClipboard(names.join(QLatin1Char('\n')), false);
    }
}

void KnownHostsViewController::filterChanged(const QString& text)
{
    m_filter->setSearchText(text);
    // The filter can hide or reveal selected rows, so the command state is re-checked.
    emit selectionChanged();
}

void KnownHostsViewController::openConnection(const QVariant& hostRequest, bool optionKey)
{
    // Only a HostRequest value, as the context menu sets, opens a connection; anything else is
    // ignored.
    if (hostRequest.metaType() != QMetaType::fromType<AppDelegate::HostRequest>()) {
        return;
    }
    const auto request = hostRequest.value<AppDelegate::HostRequest>();
    if (!m_connector) {
        Alert::inform(window(), QStringLiteral("cannotConnectAlert"), tr("Cannot open the connection"),
            tr("No terminal is set up to open connections."));
        return;
    }
    // The request's port is converted to the int64 form HostConnection takes; no port stays
    // absent.
    const std::optional<int64_t> port = request.port ? std::optional<int64_t>(*request.port) : std::nullopt;
    m_connector(HostConnection(request.host, port), optionKey);
}

void KnownHostsViewController::createOrFilterConfigEntryInMainEditor(const QVariant& value)
{
    // Without a main editor the request is dropped silently.
    if (m_mainEditor) {
        m_mainEditor(value);
    }
}

void KnownHostsViewController::performMenuItem(const QAction* item)
{
    if (!item) {
        return;
    }
    const QString selector = item->property("selector").toString();
    // Only connection and configuration items are handled; headings are disabled and other
    // selectors are ignored.
    if (selector == QLatin1String("openConnection:")) {
        openConnection(item->data(), item->property("alternate").toBool());
    } else if (selector == QLatin1String("createOrFilterConfigEntryInMainEditor:")) {
        createOrFilterConfigEntryInMainEditor(item->data());
    }
}
