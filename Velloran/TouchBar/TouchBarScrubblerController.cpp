/*
 * Holds a fixed list of scrubber entries and answers for them: how big each entry is, whether it
 * can be chosen, and what choosing it does. makeScrubberItem wraps a controller in a scrubber-kind
 * TouchBarItem that owns the controller through the shared pointer passed in. The controller holds
 * its popover item only weakly. select sends an enabled entry's action and then hides that popover
 * if it still exists.
 */
#include "TouchBar/TouchBarScrubblerController.h"

#include "TouchBar/TouchBarBuilder.h"
#include "TouchBar/TouchBarItem.h"

// The popover item is kept as a weak pointer, so select must check that it still exists before
// touching it.
TouchBarScrubblerController::TouchBarScrubblerController(
    const std::shared_ptr<TouchBarItem>& touchItem, QList<ScrubblerItemDefinition> items)
    : m_items(std::move(items))
    , m_touchItem(touchItem)
{
}

std::shared_ptr<TouchBarItem> TouchBarScrubblerController::makeScrubberItem(
    const QString& identifier, const std::shared_ptr<TouchBarScrubblerController>& self) const
{
    auto item = std::make_shared<TouchBarItem>();
    item->identifier = identifier;
    item->kind = TouchBarItem::Kind::scrubber;
    // The caller passes the shared pointer that owns this controller, because a const member
    // function cannot make one from this.
    item->scrubber = self;
    return item;
}

std::optional<QSizeF> TouchBarScrubblerController::sizeForItem(
    qsizetype index, const std::function<qreal(const QString&)>& textWidth) const
{
    // An index outside the list gives no size, so nothing is read past the list.
    if (index < 0 || index >= m_items.size()) {
        return std::nullopt;
    }
    const ScrubblerItemDefinition& entry = m_items.at(index);
    // An entry with an image name takes the picture width even when it also has a title.
    if (entry.imageName) {
        return QSizeF(44, itemHeight);
    }
    if (!entry.title.isEmpty()) {
        // With no measuring function the title counts as zero wide and the entry is 20 wide. For
        // example, a title measured at 60 gives 80 by 30.
        return QSizeF((textWidth ? textWidth(entry.title) : 0) + 20, itemHeight);
    }
    return QSizeF(20, itemHeight);
}

bool TouchBarScrubblerController::isEnabled(qsizetype index) const
{
    // An index outside the list is never enabled. An entry with an empty action is disabled,
    // whether it has a title or not.
    return index >= 0 && index < m_items.size() && !m_items.at(index).action.isEmpty();
}

bool TouchBarScrubblerController::select(qsizetype index) const
{
    if (!isEnabled(index)) {
        return false;
    }
    const ScrubblerItemDefinition& entry = m_items.at(index);
    TouchBarBuilder::sendAction(entry.action, entry.representedObject);
    // The action has already been sent at this point; only the popover's state depends on the item
    // still being alive.
    if (std::shared_ptr<TouchBarItem> popover = m_touchItem.lock()) {
        popover->popoverShown = false;
    }
    return true;
}
