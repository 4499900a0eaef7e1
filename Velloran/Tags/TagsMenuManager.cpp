/*
 * Holds the tags menu's data: the favourite tags, the selected entry's tags, and the "Tags..."
 * QAction, whose text follows the hovered dot. update() reloads the favourites from the default
 * repository and emits changed(), which the row view uses to rebuild itself. Hover changes are
 * applied through a queued call to updateLabelItem().
 */
#include "Tags/TagsMenuManager.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "Components/PlainText.h"
#include "Tags/TagsManagerWindow.h"
#include "Tags/WindowRouting.h"

#include "VelloranCore/Model/TagsRepository.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

TagsMenuManager::TagsMenuManager(
    const QList<ConfigEntryTag>& tags, const QList<ConfigEntryTag>& selectedTags, QObject* parent)
    : QObject(parent)
    , m_tags(tags)
    , m_selectedTags(selectedTags)
{
    m_labelItem = new QAction(this);
    m_labelItem->setObjectName(InterfaceIdentifier::tagsLabel);
    // Its selector lets a router validate "showTagsManager:" for this action.
    m_labelItem->setProperty(ActionRouter::selectorProperty, QStringLiteral("showTagsManager:"));
    // The window's own command owns the shortcut; here it is only shown beside the line.
    m_labelItem->setShortcutContext(Qt::WidgetShortcut);
    // The action starts with the default title and the Ctrl+Shift+T shortcut.
    updateLabelItem(-1, true);
    connect(m_labelItem, &QAction::triggered, this, [this] {
        QWidget* menu = nullptr;
        // The action can sit in several menus; the last QMenu found is the one used as the routing
        // start. With none found, send() falls back to the active window or the application.
        for (QObject* object : m_labelItem->associatedObjects()) {
            if (auto* widget = qobject_cast<QMenu*>(object)) {
                menu = widget;
            }
        }
        WindowRouting::send(menu, QStringLiteral("showTagsManager:"));
    });
}

TagsMenuManager::~TagsMenuManager() = default;

void TagsMenuManager::update(const QList<ConfigEntryTag>& selectedTags)
{
    m_selectedTags = selectedTags;
    // The favourites come from the repository on every update, not from the list the constructor
    // was given.
    m_tags = TagsRepository::defaultRepository().favouriteTags();
    // The row is made again with no dot under the pointer: the line names no dot's action either.
    updateLabelItem(-1, true);
    emit changed();
}

bool TagsMenuManager::isSelected(qsizetype index) const
{
    // Out-of-range indexes count as not selected; matching relies on ConfigEntryTag equality.
    return index >= 0 && index < m_tags.size() && m_selectedTags.contains(m_tags.at(index));
}

void TagsMenuManager::hover(qsizetype index, bool ended)
{
    // Index and ended are captured by value. When the queued call runs, updateLabelItem checks the
    // index against m_tags again, so after a rebuild in between an invalid index falls back to
    // "Tags...".
    QTimer::singleShot(0, this, [this, index, ended] { updateLabelItem(index, ended); });
}

void TagsMenuManager::updateLabelItem(qsizetype index, bool ended)
{
    // The default title and shortcut are used when the hover has ended or the index is outside the
    // favourites.
    if (ended || index < 0 || index >= m_tags.size()) {
        m_labelItem->setText(QCoreApplication::translate("TagsMenuManager", "Tags..."));
        m_labelItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
        return;
    }
    // For example, hovering index 2 whose tag the entry already has gives Remove "label" with no
    // shortcut shown, and an untagged one gives Add "label".
    const QString format = isSelected(index) ? QCoreApplication::translate("TagsMenuManager", "Remove \"%1\"")
                                             : QCoreApplication::translate("TagsMenuManager", "Add \"%1\"");
    m_labelItem->setText(PlainText::actionText(format.arg(m_tags.at(index).label)));
    m_labelItem->setShortcut(QKeySequence());
}

void TagsMenuManager::openTagsManagerWindow(QWidget* sender, const TagsManager::Documents& documents)
{
    TagsManagerWindow::open(sender, documents);
}
