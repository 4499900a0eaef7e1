/*
 * Builds the sidebar widget around a ConfigEntriesOutlineView and a focus-scoped Responder, then,
 * in setContext, binds them to a window's document and tree controller. Selection changes flow out
 * through the context's selectEntry, with repeats of the same object ID dropped. Notifications
 * posted with the document flow in and select rows after removals, filter changes, navigation and
 * external selection. New entries and reverts clear the search through the window's router before
 * selecting.
 */
#include "Sidebar/SidebarView.h"

#include "App/ActionRouter.h"
#include "App/Responder.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

SidebarView::SidebarView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 0, 0);
    layout->setSpacing(6);

    m_outline = new ConfigEntriesOutlineView(this);
    layout->addWidget(m_outline, 1);
    // Focus given to the sidebar goes to the outline, which is also the parent of the focus
    // responder.
    setFocusProxy(m_outline);

    // Commands that act on the sidebar only while it has the focus: Delete in a text field elsewhere
    // never deletes a host.
    m_focusResponder = new Responder(m_outline);
    m_focusResponder->setObjectName(QStringLiteral("sidebarResponder"));
    m_focusResponder->addAction(
        QStringLiteral("delete:"),
        [](const ActionSender& sender) {
            // The key command is forwarded as deleteConfigEntry:, so the same delete flow and
            // confirmation run as from the menus.
            Q_UNUSED(sender)
            ActionRouter::sendAction(QStringLiteral("deleteConfigEntry:"));
        },
        [this](QAction*) {
            // Enabled only with a non-global selection, matching the delete command's own
            // validation.
            const ConfigEntry* entry = selectedEntry();
            return entry && !entry->hasFeature(ConfigEntryFeature::global);
        });
    m_focusResponder->addAction(
        QStringLiteral("copy:"), [this](const ActionSender&) { copyAlias(); },
        [this](QAction*) { return selectedEntry() != nullptr; });
}

SidebarView::~SidebarView() = default;

ConfigEntryTreeController* SidebarView::treeController() const
{
    return m_outline->treeController();
}

ConfigEntry* SidebarView::selectedEntry() const
{
    return m_outline->selectedEntry();
}

void SidebarView::setContext(const MainWindowContext& context)
{
    m_context = context;
    // A tree controller from the context is reused. Otherwise one is created for the document,
    // owned by this view, and written back into the stored context.
    auto* model = qobject_cast<ConfigEntryTreeController*>(context.treeController.data());
    if (!model && context.document) {
        model = new ConfigEntryTreeController(context.document, this);
        m_context.treeController = model;
    }
    if (!model) {
        return;
    }
    m_outline->setTreeController(model);
    // The outline asks through this view's menuProvider, passing the view as the menu's owner;
    // with no provider there is no menu.
    m_outline->menuProvider = [this](ConfigEntry* entry) { return menuProvider ? menuProvider(entry, this) : nullptr; };
    // Activating a row sends connectToServer: through the action routing, which acts on the
    // current selection, not on the activated entry argument.
    m_outline->activated = [](ConfigEntry*) { ActionRouter::sendAction(QStringLiteral("connectToServer:")); };
    connect(
        m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::selectionDidChange);
    // A reset or a row removal can change the selection, so both publish it too.
    connect(model, &QAbstractItemModel::modelReset, this, &SidebarView::selectionDidChange);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SidebarView::selectionDidChange);

    ConfigFile* document = context.document;
    if (document) {
        QPointer<SidebarView> self(this);
        document->newEntryPublisher()
            .sink([self](ConfigEntry* const& entry) {
                if (self && entry) {
                    self->showNewEntry(entry->objectID());
                }
            })
            .store(m_cancellables);
        connect(document, &InMemoryDocument::didRevert, this, &SidebarView::afterRevert);
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            NotificationName::entrySelectionDidChangedExternally, nullptr, [this](const Notification& notification) {
                auto* entry = notification.objectAs<ConfigEntry>();
                ConfigFile* own = m_context.document;
                // This observer is registered for every sender, so the entry's store is compared
                // with this document's context to ignore entries of other documents.
                if (entry && own && entry->store() == own->managedObjectContext()) {
                    revealEntry(entry->objectID());
                }
            }));
        // Deletions are posted with the document they happened in.
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            NotificationName::entryDidRemove, document, [this](const Notification&) { selectAfterRemoval(); }));
        // The filter and the hand-over of the window's search field, posted with the window's document.
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            NotificationName::entryFilterChanged, document, [this](const Notification& notification) {
                // The selection key is optional; when present, its value is passed on as the row
                // to select after filtering.
                const QVariant selection = notification.userInfo.value(QStringLiteral("selection"));
                setFilterText(notification.userInfo.value(QStringLiteral("text")).toString(),
                    selection.isValid() ? std::optional<qint64>(selection.toLongLong()) : std::nullopt);
            }));
        m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            NotificationName::navigateInTree, document, [this](const Notification&) { navigateInTree(); }));
    }
    // Fetched only after every connection above is made, so any signal the fetch emits reaches
    // them.
    model->fetch();
}

void SidebarView::selectionDidChange()
{
    ConfigEntry* entry = selectedEntry();
    const std::optional<ObjectID> id = entry ? std::optional(entry->objectID()) : std::nullopt;
    // A repeated signal for the same entry, or for no entry twice, publishes nothing.
    if (id == m_published) {
        return;
    }
    m_published = id;
    // Publishes only if the context has a selected-entry subject.
    if (m_context.selectedEntrySubject) {
        m_context.selectEntry(id);
    }
}

void SidebarView::setFilterText(const QString& text, std::optional<qint64> row)
{
    m_filterText = text;
    ConfigEntryTreeController* model = treeController();
    if (!model) {
        return;
    }
    const ConfigEntry* selected = selectedEntry();
    // The current selection's ID is passed along with the text and the optional row.
    model->filterChanged(text, row, selected ? std::optional(selected->objectID()) : std::nullopt);
}

void SidebarView::clearSearch()
{
    // The window's search field clears itself and posts the empty filter; a sidebar on its own (no
    // window commands) clears its filter directly.
    ActionRouter* router = ActionRouter::forWindow(this);
    // send returning false means no responder took activateSearchField:, so the filter is cleared
    // here directly.
    if (!router || !router->send(QStringLiteral("activateSearchField:"), QString())) {
        setFilterText({});
    }
}

void SidebarView::showNewEntry(const ObjectID& entry)
{
    clearSearch();
    // At once, in the turn of the edit that made it: the detail pane then gives a new host's alias the
    // focus before the window's title marks the edit, so that the first key typed after it names the host.
    revealEntry(entry);
}

void SidebarView::revealEntry(const ObjectID& id)
{
    ConfigEntryTreeController* model = treeController();
    if (!model || !m_context.document) {
        return;
    }
    // The tree follows the store at the end of a turn: bring it up to date before looking.
    model->flush();
    if (const ConfigEntry* entry = m_context.document->configEntry(id)) {
        m_outline->reveal(entry);
    }
}

void SidebarView::selectAfterRemoval()
{
    ConfigEntryTreeController* model = treeController();
    if (!model) {
        return;
    }
    // The remembered row is flushed first, then the model, so the removed row is gone before
    // lookup. Example: a stored 5 selects visual row 4, and a stored 0 stays at row 0.
    m_outline->flushRememberedRow();
    const qint64 stored = Settings::manager().lastSelectedEntry();
    model->flush();
    const int row = int(std::max<qint64>(stored - 1, 0));
    m_outline->selectIndex(m_outline->indexAtVisualRow(row), false);
}

void SidebarView::afterRevert()
{
    m_outline->flushRememberedRow();
    const qint64 stored = Settings::manager().lastSelectedEntry();
    clearSearch();
    // After a revert the stored row itself is selected, once the search has been cleared.
    m_outline->selectIndex(m_outline->indexAtVisualRow(int(stored)), true);
}

void SidebarView::navigateInTree()
{
    // Row 0 is the first visible row under the current filter.
    m_outline->selectIndex(m_outline->indexAtVisualRow(0), false);
    m_outline->setFocus(Qt::OtherFocusReason);
}

void SidebarView::copyAlias()
{
    if (const ConfigEntry* entry = selectedEntry()) {
        Utils::copyToClipboard(entry->alias(), false);
    }
}
