/*
 * Gives every builder its shared machinery: makeTouchBar asks the subclass for its name,
 * identifiers and items, and keeps the result so later updates can find items through touchBar().
 * Static helpers fill TouchBarItem fields for buttons, dialog groups and popovers. All builders
 * send commands through one process-wide sender, which falls back to ActionRouter when none is
 * set.
 */
#include "TouchBar/TouchBarBuilder.h"

#include "App/ActionRouter.h"
#include "TouchBar/TouchBarItemIdentifier.h"
#include "TouchBar/TouchBarScrubblerController.h"

#include <QCoreApplication>
#include <QWidget>

namespace Id = TouchBarItemIdentifier;

namespace {

TouchBarBuilder::ActionSender& actionSender()
{
    // A function-local static: one sender shared by all builders, empty until setActionSender
    // stores one.
    static TouchBarBuilder::ActionSender sender;
    return sender;
}

} // namespace

std::shared_ptr<TouchBar> TouchBarBuilder::makeTouchBar()
{
    // Each call replaces the kept bar, so update methods afterwards reach only the newest bar's
    // items.
    m_touchBar = std::make_shared<TouchBar>(customizationIdentifier(builderName()), defaultItemIdentifiers(),
        [this](const QString& identifier) { return makeItem(identifier); });
    return m_touchBar;
}

QString TouchBarBuilder::customizationIdentifier(const QString& builderName)
{
    // The prefix ends with a dot, so the builder name is appended directly after it.
    return Id::prefix + builderName;
}

QStringList TouchBarBuilder::dialogItemIdentifiers()
{
    return { Id::flexibleSpace, Id::actionGroup };
}

std::shared_ptr<TouchBarItem> TouchBarBuilder::makeButtonItem(
    const QString& identifier, const QString& title, const QString& action, const QString& keyEquivalent, qreal width)
{
    auto item = std::make_shared<TouchBarItem>();
    item->identifier = identifier;
    item->title = title;
    item->action = action;
    item->keyEquivalent = keyEquivalent;
    item->width = width;
    return item;
}

std::shared_ptr<TouchBarItem> TouchBarBuilder::makeImageButtonItem(
    const QString& identifier, ImageSymbol image, const QString& action, const QString& title)
{
    std::shared_ptr<TouchBarItem> item = makeButtonItem(identifier, title, action);
    item->image = image;
    return item;
}

std::shared_ptr<TouchBarItem> TouchBarBuilder::makeActionGroupItem(const QString& identifier, const QString& title,
    const QString& defaultAction, const QString& cancelAction, qreal width)
{
    // Cancel comes first, then the default button, then the gap. The lambda builds a spacer for
    // any identifier it does not name, which here is only actionGroupSpace.
    const QStringList order = { Id::cancelAction, Id::defaultAction, Id::actionGroupSpace };
    auto group = std::make_shared<TouchBarItem>();
    group->identifier = identifier;
    group->kind = TouchBarItem::Kind::group;
    group->touchBar
        = std::make_shared<TouchBar>(QString(), order, [&](const QString& id) -> std::shared_ptr<TouchBarItem> {
              if (id == Id::defaultAction) {
                  // A carriage return as the key equivalent makes Return press this button; Cancel
                  // gets no key but the same width.
                  return makeButtonItem(id, title, defaultAction, QStringLiteral("\r"), width);
              }
              if (id == Id::cancelAction) {
                  return makeButtonItem(
                      id, QCoreApplication::translate("TouchBarBuilder", "Cancel"), cancelAction, {}, width);
              }
              auto space = std::make_shared<TouchBarItem>();
              space->identifier = id;
              space->kind = TouchBarItem::Kind::spacer;
              space->width = 40;
              return space;
          });
    return group;
}

std::shared_ptr<TouchBarItem> TouchBarBuilder::makePopoverItem(const QString& identifier, ImageSymbol image,
    const QString& scrubberIdentifier, const QList<ScrubblerItemDefinition>& entries)
{
    auto popover = std::make_shared<TouchBarItem>();
    popover->identifier = identifier;
    popover->kind = TouchBarItem::Kind::popover;
    popover->image = image;
    popover->showsCloseButton = true;
    // The scrubber item is made by the controller, which receives the popover and the entries and
    // is also passed to makeScrubberItem.
    auto controller = std::make_shared<TouchBarScrubblerController>(popover, entries);
    popover->touchBar = std::make_shared<TouchBar>(QString(), QStringList { scrubberIdentifier },
        [&](const QString& id) { return controller->makeScrubberItem(id, controller); });
    return popover;
}

void TouchBarBuilder::setActionSender(ActionSender sender)
{
    actionSender() = std::move(sender);
}

void TouchBarBuilder::sendAction(const QString& action, const QVariant& sender)
{
    // A stored sender takes over every command; storing an empty function restores routing through
    // ActionRouter.
    if (actionSender()) {
        actionSender()(action, sender);
    } else {
        ActionRouter::sendAction(action, sender);
    }
}

void setDefaultActionEnabled(bool enabled, const TouchBar* touchBar)
{
    // The default button sits one level down, inside the group's own bar.
    const std::shared_ptr<TouchBarItem> group = touchBar ? touchBar->item(Id::actionGroup) : nullptr;
    if (!group || !group->touchBar) {
        return;
    }
    if (const std::shared_ptr<TouchBarItem> button = group->touchBar->item(Id::defaultAction)) {
        button->enabled = enabled;
    }
}
