/*
 * Draws the tags menu row as one dot button per favourite, rebuilt each time the manager emits
 * changed(). Entering or leaving a dot marks the hovered button and asks the manager to retitle
 * the label line. A click sends "toggleTag:" through the window routing and then closes the whole
 * chain of menus.
 */
#include "Tags/TagsMenuItemView.h"

#include "Components/PlainText.h"
#include "Tags/TagIconButton.h"
#include "Tags/TagsMenuManager.h"
#include "Tags/WindowRouting.h"

#include <QHBoxLayout>
#include <QMenu>

TagsMenuItemView::TagsMenuItemView(TagsMenuManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("tagsMenuRow"));
    auto* layout = new QHBoxLayout(this);
    // The stretch is added first; the dots are later inserted in front of it, so they sit at the
    // left with the spare width on the right.
    layout->setContentsMargins(12, 4, 20, 8);
    layout->setSpacing(0);
    layout->addStretch(1);
    connect(manager, &TagsMenuManager::changed, this, &TagsMenuItemView::rebuild);
    rebuild();
}

void TagsMenuItemView::rebuild()
{
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // Every rebuild deletes the old buttons and resets the hover state, since indexes may now
    // point at different tags.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_hoverIndex = -1;
    if (!m_manager) {
        return;
    }
    const QList<ConfigEntryTag>& tags = m_manager->tags();
    for (int i = 0; i < tags.size(); ++i) {
        // Each button carries its own index, which it reports back in the hover signals.
        auto* button = new TagIconButton(tags.at(i).color, m_manager->isSelected(i), i, 16, this);
        button->setObjectName(QStringLiteral("tagDot%1").arg(i));
        button->setToolTip(PlainText::toolTip(tags.at(i).label));
        button->setAccessibleName(tags.at(i).label);
        connect(button, &TagIconButton::hoverEntered, this, &TagsMenuItemView::hoverEntered);
        connect(button, &TagIconButton::hoverLeft, this, &TagsMenuItemView::hoverLeft);
        // The index is captured by value, so a click refers to the position the dot had when the
        // row was built.
        connect(button, &QAbstractButton::clicked, this, [this, i] { clicked(i); });
        layout->insertWidget(i, button);
        m_buttons.append(button);
    }
}

void TagsMenuItemView::hoverEntered(int index)
{
    // A greyed row names no action under the pointer.
    if (!isEnabled()) {
        return;
    }
    m_hoverIndex = index;
    for (TagIconButton* button : std::as_const(m_buttons)) {
        // Only the button whose index matches is marked, and every other button is unmarked.
        button->setHovered(button->index() == index);
    }
    m_manager->hover(index, false);
}

void TagsMenuItemView::hoverLeft(int index)
{
    // Leaving a dot that is no longer the hovered one changes nothing.
    if (m_hoverIndex != index) {
        return;
    }
    m_hoverIndex = -1;
    for (TagIconButton* button : std::as_const(m_buttons)) {
        button->setHovered(false);
    }
    // Passing ended=true restores the default "Tags..." title; the index 0 is ignored in that
    // case.
    m_manager->hover(0, true);
}

void TagsMenuItemView::clicked(int index)
{
    // The index is checked against the current tags, so a click on a stale index does nothing.
    if (!m_manager || index >= m_manager->tags().size()) {
        return;
    }
    const ConfigEntryTag tag = m_manager->tags().at(index);
    WindowRouting::send(this, QStringLiteral("toggleTag:"), QVariant::fromValue(tag));
    // Close the whole menu, submenus' parents included.
    for (QWidget* widget = window(); auto* menu = qobject_cast<QMenu*>(widget);
         widget = menu->parentWidget() ? menu->parentWidget()->window() : nullptr) {
        // Each pass moves to the window of the closed menu's parent widget, and the loop stops at
        // the first window that is not a QMenu.
        menu->close();
    }
}
