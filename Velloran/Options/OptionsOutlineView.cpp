/*
 * Shows the options of one entry as a tree. Group rows are at the top level and option rows under
 * them, drawn by a cell delegate whose button clicks are handled in buttonClicked(). Commands are
 * sent through the window's ActionRouter, with the option's URI text from OptionLookup as the
 * value. The Responder answers edit-menu commands for the current row. Which groups are collapsed
 * is kept in Settings. restoreExpandedGroups() applies that set, and groupExpanded() records the
 * user's changes, with m_restoring keeping the two apart. Help popups, context menus and password
 * details are made for an option found again by its ObjectID.
 */
#include "Options/OptionsOutlineView.h"

#include "App/ActionRouter.h"
#include "App/Responder.h"
#include "Options/AppOptionPresentation.h"
#include "Options/OptionCellDelegate.h"
#include "Options/OptionContextMenu.h"
#include "Options/OptionHelp.h"
#include "Options/OptionLookup.h"
#include "Options/OptionsTreeModel.h"
#include "Options/PasswordAccess.h"

#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {

// A password shown by showDetails() is cleared after 60,000 ms, one minute.
constexpr int passwordShownMilliseconds = 60'000;

} // namespace

OptionsOutlineView::OptionsOutlineView(OptionsServices services, QWidget* parent)
    : QTreeView(parent)
    , m_model(new OptionsTreeModel(this))
    , m_delegate(new OptionCellDelegate(this))
    , m_responder(new Responder(this))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("optionsOutlineView"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    m_delegate->watch(m_model);
    setHeaderHidden(true);
    setIndentation(0);
    setRootIsDecorated(false);
    setUniformRowHeights(false);
    setMouseTracking(true);
    // Mouse tracking and hover events on the viewport let the delegate react to the pointer
    // without a button being pressed.
    viewport()->setAttribute(Qt::WA_Hover);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setExpandsOnDoubleClick(true);
    setAccessibleName(tr("Options"));

    // The expansion state is applied again after each rebuild and after top-level rows are
    // inserted; inserted option rows (a valid parent) are ignored.
    connect(m_model, &OptionsTreeModel::rebuilt, this, &OptionsOutlineView::restoreExpandedGroups);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (!parent.isValid()) {
            restoreExpandedGroups();
        }
    });
    // These signals also fire during restoreExpandedGroups(); groupExpanded() ignores them then.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { groupExpanded(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { groupExpanded(index, false); });
    connect(m_delegate, &OptionCellDelegate::buttonClicked, this,
        [this](const QModelIndex& index, OptionCellDelegate::Button button, const QRect& rect) {
            buttonClicked(index, int(button), rect);
        });

    // Gives the current row's URI text, or an invalid QVariant when the current row is a group row
    // rather than an option.
    const auto currentOption = [this]() -> QVariant {
        const KeyValue* option = m_model->keyValue(currentIndex());
        return option ? OptionLookup::value(*option) : QVariant();
    };
    // delete: does not remove anything here; it sends removeOption: to the router. It is enabled
    // only while the current row is an option.
    m_responder->addAction(
        QStringLiteral("delete:"),
        [this, currentOption](const ActionSender&) { send(QStringLiteral("removeOption:"), currentOption()); },
        [this](QAction*) { return m_model->keyValue(currentIndex()) != nullptr; });
    m_responder->addAction(
        QStringLiteral("copy:"),
        [this](const ActionSender&) {
            if (const KeyValue* option = m_model->keyValue(currentIndex())) {
                // Copies "key value"; an option without a value gives the key followed by a space.
                Utils::copyToClipboard(option->key() + u' ' + option->value().value_or(QString()), false);
            }
        },
        [this](QAction*) { return m_model->keyValue(currentIndex()) != nullptr; });
    m_responder->addAction(QStringLiteral("showDetails:"), [this](const ActionSender& sender) {
        // showDetails: acts only on the option named by the sender's value, never on the current
        // row.
        if (const KeyValue* option = OptionLookup::option(m_model->document(), sender.value)) {
            showDetails(option->objectID());
        }
    });
    m_responder->addAction(QStringLiteral("showOptionHelp:"), [this, currentOption](const ActionSender& sender) {
        // With no value from the sender, help is shown for the current option, next to that
        // option's row.
        const QVariant value = sender.value.isValid() ? sender.value : currentOption();
        if (const KeyValue* option = OptionLookup::option(m_model->document(), value)) {
            const QModelIndex index = m_model->indexOf(option->objectID());
            showHelp(option->objectID(), visualRect(index));
        }
    });
}

void OptionsOutlineView::setEntry(ConfigFile* document, const std::optional<ObjectID>& entry)
{
    m_model->setEntry(document, entry);
}

void OptionsOutlineView::restoreExpandedGroups()
{
    // The collapsed set is read once. m_restoring is held while setExpanded() fires expanded and
    // collapsed, so those signals do not write the set back.
    const QSet<QString> collapsed = Settings::manager().collapsedKeyValueGroups();
    m_restoring = true;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // Groups are matched by their KeyRole text; a group that is not in the set is expanded.
        setExpanded(index, !collapsed.contains(index.data(OptionsTreeModel::KeyRole).toString()));
    }
    m_restoring = false;
}

void OptionsOutlineView::groupExpanded(const QModelIndex& index, bool expanded)
{
    // Only top-level group rows are recorded; option rows are ignored.
    if (m_restoring || index.parent().isValid()) {
        return;
    }
    const QString name = index.data(OptionsTreeModel::KeyRole).toString();
    QSet<QString> collapsed = Settings::manager().collapsedKeyValueGroups();
    // The setting is written only when the set disagrees with the new state. For example,
    // expanding a group that is in the set removes it, and collapsing a group already in the set
    // changes nothing.
    if (expanded == collapsed.contains(name)) {
        if (expanded) {
            collapsed.remove(name);
        } else {
            collapsed.insert(name);
        }
        Settings::manager().setCollapsedKeyValueGroups(collapsed);
    }
}

bool OptionsOutlineView::send(const QString& selector, const QVariant& value)
{
    ActionRouter* router = ActionRouter::forWindow(this);
    // With no router, the command is not sent and false is returned.
    return router && router->send(selector, value);
}

void OptionsOutlineView::buttonClicked(const QModelIndex& index, int button, const QRect& rect)
{
    const KeyValue* option = m_model->keyValue(index);
    switch (OptionCellDelegate::Button(button)) {
    case OptionCellDelegate::Button::disclosure:
        setExpanded(index, !isExpanded(index));
        return;
    case OptionCellDelegate::Button::remove:
        if (option) {
            send(QStringLiteral("removeOption:"), OptionLookup::value(*option));
        }
        return;
    case OptionCellDelegate::Button::edit:
        if (option) {
            send(QStringLiteral("editOption:"), OptionLookup::value(*option));
        }
        return;
    case OptionCellDelegate::Button::help:
        if (option) {
            showHelp(option->objectID(), rect);
        }
        return;
    case OptionCellDelegate::Button::add: {
        // A group row whose KeywordGroupRole text names no known group does nothing.
        const auto group = KeywordGroup::fromRawValue(index.data(OptionsTreeModel::KeywordGroupRole).toString());
        if (!group) {
            return;
        }
        if (*group == KeywordGroup::appOptions) {
            // The menu opens below the add button's bottom-left corner and deletes itself when it
            // closes.
            auto* menu = new AppOptionsContextMenu(this, m_services, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(viewport()->mapToGlobal(rect.bottomLeft()));
            return;
        }
        const QString selector = *group == KeywordGroup::identities ? QStringLiteral("showIdentitiesMenu:")
            : *group == KeywordGroup::forwarding                    ? QStringLiteral("addForwardingOption:")
                                                                    : QStringLiteral("addCustomKeyword:");
        // Adding sends no value; the receiver works out the entry on its own.
        send(selector, {});
        return;
    }
    }
}

void OptionsOutlineView::showHelp(const ObjectID& id, const QRect& anchor)
{
    // The option is found again by its id, so a stale id shows nothing.
    const QModelIndex index = m_model->indexOf(id);
    const KeyValue* option = m_model->keyValue(index);
    if (!option) {
        return;
    }
    auto* help = new OptionHelp(option->keyword(), m_services.manPageRunner, this);
    // The anchor is in viewport coordinates; the popup opens at its top-right corner, mapped to
    // global coordinates.
    help->popup(viewport()->mapToGlobal(QPoint(anchor.right(), anchor.top())));
}

void OptionsOutlineView::showDetails(const ObjectID& id)
{
    const KeyValue* option = m_model->keyValue(m_model->indexOf(id));
    if (!option) {
        return;
    }
    // A port-knocking option gets its summary only when it has a value, and the summary is never
    // cleared by a timer.
    if (option->keyword() == Keyword::VELLORANPortKnocking) {
        if (option->value()) {
            m_model->setDetail(id, AppOptionPresentation::portKnockingSummary(*option->value()));
        }
        return;
    }
    if (option->keyword() != Keyword::VELLORANPassword) {
        return;
    }
    const ConfigEntry* entry = option->group() ? option->group()->entry() : nullptr;
    // The callback checks this guarded pointer, so it does nothing if the model is gone by the
    // time it runs.
    QPointer<OptionsTreeModel> model(m_model);
    PasswordAccess::readItem(this, option->value(), true, PasswordAccess::reason(entry ? entry->alias() : QString()),
        [model, id](const std::optional<KeychainItem>& item, const std::optional<AppError>&) {
            // An error, or no item, leaves the detail unchanged.
            if (!model || !item) {
                return;
            }
            model->setDetail(id, item->password);
            // With the model as context object, the timer is dropped if the model is destroyed.
            // Otherwise it clears the detail after a minute.
            QTimer::singleShot(passwordShownMilliseconds, model, [model, id] {
                if (model) {
                    model->setDetail(id, std::nullopt);
                }
            });
        });
}

QMenu* OptionsOutlineView::makeContextMenu(const QModelIndex& index)
{
    const KeyValue* option = m_model->keyValue(index);
    // Group rows get no menu.
    return option ? new OptionContextMenu(*option, this, this) : nullptr;
}

void OptionsOutlineView::openContextMenu(const QModelIndex& index, const QPoint& globalPosition)
{
    QMenu* menu = makeContextMenu(index);
    if (!menu) {
        return;
    }
    // The clicked row becomes current first, so menu items that act on the current option act on
    // this row.
    setCurrentIndex(index);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void OptionsOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard, the menu opens below the current row's bottom-left corner; from the
    // mouse, it opens for the row under the pointer.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect rect = visualRect(currentIndex());
        openContextMenu(currentIndex(), viewport()->mapToGlobal(rect.bottomLeft()));
    } else {
        openContextMenu(indexAt(event->pos()), event->globalPos());
    }
    // The event is accepted even when no menu opened, so it does not reach the parent widget.
    event->accept();
}

void OptionsOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) {
        const QRect rect = visualRect(currentIndex());
        openContextMenu(currentIndex(), viewport()->mapToGlobal(rect.bottomLeft()));
        return;
    }
    // Enter or Return on an option row sends editOption:; on a group row, the key goes to
    // QTreeView's default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_model->keyValue(currentIndex())) {
        send(QStringLiteral("editOption:"), OptionLookup::value(*m_model->keyValue(currentIndex())));
        return;
    }
    QTreeView::keyPressEvent(event);
}
