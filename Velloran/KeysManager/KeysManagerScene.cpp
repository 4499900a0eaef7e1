/*
 * Builds the keys manager's content: a sidebar tree of key sections beside a stacked pane that
 * holds either the help view or the selected key's details. The context owns the selection. A
 * click in the sidebar becomes setSelectedKey, and the context's selectedKeyChanged is mirrored
 * back into the tree and the pane. m_rebuilding is raised whenever this code changes the tree's
 * selection itself, so those changes are not sent back to the context. The action methods open
 * window-modal sheets or a confirmation, and these call back into the context only if it still
 * exists.
 */
#include "KeysManager/KeysManagerScene.h"

#include "App/Alert.h"
#include "Components/PlainText.h"
#include "Components/TextFieldCells.h"
#include "KeysManager/GenerateKeyPairView.h"
#include "KeysManager/HelpView.h"
#include "KeysManager/HostListView.h"
#include "KeysManager/KeyInfoDetailView.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/SSHCopyIdController.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each key row carries its storage type and public key URL under these roles. The pair identifies
// the key when matching the context's selection and when mapping a click back to a KeyEntry.
constexpr int storageRole = Qt::UserRole + 1;
constexpr int publicKeyRole = Qt::UserRole + 2;

// The sidebar's rows: a section header (a top-level row) is indented as the keys under it, not drawn
// against the window's edge.
class SidebarCell : public VerticallyCenteredTextFieldCell {
public:
    using VerticallyCenteredTextFieldCell::VerticallyCenteredTextFieldCell;

    // Shifts only top-level rows (invalid parent index) right by the tree's indentation. Root
    // decoration is off, so this lines headers up with the key rows under them; child rows and
    // other views paint unchanged.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row(option);
        if (const auto* tree = qobject_cast<const QTreeView*>(option.widget); tree && !index.parent().isValid()) {
            row.rect.setLeft(row.rect.left() + tree->indentation());
        }
        VerticallyCenteredTextFieldCell::paint(painter, row, index);
    }
};

} // namespace

KeysManagerScene::KeysManagerScene(
    KeysManagerContext* context, SshCopyIdLauncher::TerminalStarter startTerminal, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_startTerminal(std::move(startTerminal))
    , m_sidebar(new QTreeWidget(this))
    , m_loading(new QLabel(tr("Loading keys…"), this))
    , m_detailStack(new QStackedWidget(this))
    , m_help(new HelpView(context, m_detailStack))
    , m_detail(new KeyInfoDetailView(m_detailStack))
{
    setObjectName(QStringLiteral("keysManagerScene"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(this);
    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sidebar->setObjectName(QStringLiteral("keysSidebar"));
    m_sidebar->setHeaderHidden(true);
    m_sidebar->setRootIsDecorated(false);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setAccessibleName(tr("Keys"));
    m_sidebar->setItemDelegate(new SidebarCell(m_sidebar));
    sideLayout->addWidget(m_sidebar);
    m_loading->setObjectName(QStringLiteral("loadingLabel"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setForegroundRole(QPalette::PlaceholderText);
    sideLayout->addWidget(m_loading);
    // The sidebar keeps a fixed 200-pixel width and the detail stack has stretch factor 1, so
    // resizing the window only changes the detail side. Neither side can collapse.
    side->setFixedWidth(200);
    m_detailStack->addWidget(m_help);
    m_detailStack->addWidget(m_detail);
    m_detailStack->setMinimumWidth(500);
    splitter->addWidget(side);
    splitter->addWidget(m_detailStack);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({ 200, 700 });
    layout->addWidget(splitter);
    setMinimumHeight(400);

    connect(m_sidebar, &QTreeWidget::itemSelectionChanged, this, &KeysManagerScene::sidebarSelectionChanged);
    // Without a context no signals are connected and rebuildSidebar returns at once, while
    // selectionChanged still shows the help view.
    if (context) {
        connect(context, &KeysManagerContext::keysChanged, this, &KeysManagerScene::rebuildSidebar);
        connect(context, &KeysManagerContext::selectedKeyChanged, this, &KeysManagerScene::selectionChanged);
        // While listing, the label follows the busy state; rebuildSidebar also keeps it visible
        // until the first listing has loaded.
        connect(context, &KeysManagerContext::busyChanged, this, [this] {
            m_loading->setText(tr("Loading keys…"));
            m_loading->setVisible(m_context->isBusy());
        });
        connect(context, &KeysManagerContext::errorOccurred, this, [this](const QString& message, const QString& text) {
            Alert::inform(window(), QStringLiteral("keysManagerErrorAlert"), message, text);
        });
        connect(context, &KeysManagerContext::copyCommandReady, this,
            [this](const QString& command) { SSHCopyIdController::present(window(), command, m_startTerminal); });
    }
    // Fills the tree and applies any selection the context already holds, so a scene built over a
    // loaded context starts in step with it.
    rebuildSidebar();
    selectionChanged();
}

void KeysManagerScene::rebuildSidebar()
{
    if (!m_context) {
        return;
    }
    // clear() emits itemSelectionChanged. Without the flag, sidebarSelectionChanged would find
    // nothing selected and clear the context's selected key on every rebuild.
    m_rebuilding = true;
    m_sidebar->clear();
    m_loading->setVisible(m_context->isBusy() || !m_context->isLoaded());
    const auto section = [this](const QString& title, const QList<KeyEntry>& keys) {
        auto* header = new QTreeWidgetItem(m_sidebar, { title });
        // Headers are enabled but not selectable, so only key rows can become the selection.
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = header->font(0);
        font.setBold(true);
        header->setFont(0, font);
        header->setForeground(0, palette().brush(QPalette::PlaceholderText));
        for (const KeyEntry& key : keys) {
            auto* item = new QTreeWidgetItem(header, { key.info.title() });
            item->setData(0, storageRole, int(key.info.storageType()));
            item->setData(0, publicKeyRole, key.info.publicKeyURL());
            item->setToolTip(0, PlainText::toolTip(key.keyFilePath()));
        }
        header->setExpanded(true);
    };
    // The key store section appears only where the key store is available. The identity keys
    // section is always added; with no keys it is a bare header.
    if (m_context->isKeyStoreAvailable()) {
        section(tr("Key Store"), m_context->keyStoreKeys());
    }
    section(tr("Identity Keys"), m_context->fileSystemKeys());
    m_rebuilding = false;
    // Reapplies the context's selection to the new rows, since clear() removed the previously
    // selected item.
    selectionChanged();
}

void KeysManagerScene::selectionChanged()
{
    const std::optional<KeyEntry> key = m_context ? m_context->selectedKey() : std::nullopt;
    // Clearing and reselecting both emit itemSelectionChanged; the flag keeps those echoes from
    // being written back to the context.
    m_rebuilding = true;
    m_sidebar->clearSelection();
    if (key) {
        for (int s = 0; s < m_sidebar->topLevelItemCount(); ++s) {
            QTreeWidgetItem* header = m_sidebar->topLevelItem(s);
            for (int i = 0; i < header->childCount(); ++i) {
                QTreeWidgetItem* item = header->child(i);
                // A row matches when both its storage type and its public key URL equal the
                // selected key's. If no row matches, the tree shows no selection while the detail
                // pane still shows the key.
                if (item->data(0, storageRole).toInt() == int(key->info.storageType())
                    && item->data(0, publicKeyRole).toUrl() == key->info.publicKeyURL()) {
                    item->setSelected(true);
                    m_sidebar->setCurrentItem(item);
                }
            }
        }
    }
    m_rebuilding = false;
    // With no selected key the detail view is emptied and the help view takes the pane.
    if (key) {
        m_detail->setKey(key);
        m_detailStack->setCurrentWidget(m_detail);
    } else {
        m_detail->setKey(std::nullopt);
        m_detailStack->setCurrentWidget(m_help);
    }
}

void KeysManagerScene::sidebarSelectionChanged()
{
    if (m_rebuilding || !m_context) {
        return;
    }
    const QList<QTreeWidgetItem*> items = m_sidebar->selectedItems();
    // An empty selection, or a top-level header row, clears the context's selection, which
    // switches the pane to help.
    if (items.isEmpty() || !items.first()->parent()) {
        m_context->setSelectedKey(std::nullopt);
        return;
    }
    const auto storage = KeyInfo::StorageType(items.first()->data(0, storageRole).toInt());
    const QUrl publicKey = items.first()->data(0, publicKeyRole).toUrl();
    // Looks the key up by URL only within the list for its own storage type, so equal URLs in the
    // two sections stay distinct. If the key is no longer in that list, the selection is left
    // unchanged.
    const QList<KeyEntry>& keys
        = storage == KeyInfo::StorageType::keyStore ? m_context->keyStoreKeys() : m_context->fileSystemKeys();
    for (const KeyEntry& key : keys) {
        if (key.info.publicKeyURL() == publicKey) {
            m_context->setSelectedKey(key.info);
            return;
        }
    }
}

void KeysManagerScene::showCreateKeyDialog()
{
    // The sheet is created with the keyStore generator whatever the sidebar shows, is
    // window-modal, and is deleted when closed.
    auto* sheet = new GenerateKeyPairView(m_context, GenerateKeyPairView::Generator::keyStore, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void KeysManagerScene::deleteSelectedKey()
{
    const std::optional<KeyEntry> key = m_context ? m_context->selectedKey() : std::nullopt;
    if (!key) {
        return;
    }
    // The informative text states what deleting means for each storage type: removal from the key
    // store, or trashing the files and dropping IdentityFile options.
    const QString message = key->info.storageType() == KeyInfo::StorageType::keyStore
        ? tr("Key will be removed from the key store and cannot be used anymore.")
        : tr("Public and private key files will be moved to the trash. IdentityFile options with this key will be "
             "removed from all host configurations.");
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), tr("Delete the key \"%1\"").arg(key->info.title()),
        QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("deleteKeyAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* remove = box->addButton(tr("Delete Key"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteKey"));
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel is both the default and the escape button, so neither Return nor Escape deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The context is held through a QPointer and the key info is copied now. The answer therefore
    // deletes the key that was asked about even if the selection changes meanwhile, and does
    // nothing if the context is gone.
    QPointer<KeysManagerContext> context(m_context);
    const KeyInfo asked = key->info;
    connect(box, &QMessageBox::finished, box, [box, remove, context, asked](int) {
        if (context && box->clickedButton() == remove) {
            context->deleteKey(asked);
        }
    });
    box->open();
}

void KeysManagerScene::copySelectedKeyToClipboard()
{
    // Delegates to the detail view, which holds the key last set by selectionChanged.
    m_detail->copyPublicKey();
}

void KeysManagerScene::showSSHCopyID()
{
    const std::optional<KeyEntry> key = m_context ? m_context->selectedKey() : std::nullopt;
    if (!key) {
        return;
    }
    QPointer<KeysManagerContext> context(m_context);
    // The picker lists the context's ssh-copy-id hosts. The chosen ObjectIDs reach
    // context->sshCopyId only if the context still exists and at least one host was chosen.
    auto* sheet = new HostListView(
        key->info.title(), m_context->sshCopyIdHosts(),
        [context](const QList<ObjectID>& hosts) {
            if (context && !hosts.isEmpty()) {
                context->sshCopyId(hosts);
            }
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}
