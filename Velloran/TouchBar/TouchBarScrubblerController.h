#pragma once

#include "TouchBar/ScrubblerItemDefinition.h"

#include <QList>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

struct TouchBarItem;

// The entries of one scrubber and what choosing one does. Made only with its popover item and its
// entries, which are fixed from then on.
class TouchBarScrubblerController {
public:
    // The height of every entry, in points.
    static constexpr qreal itemHeight = 30.0;
    // The registered view of an entry.
    static inline const char* const itemIdentifier = "TouchBarScrubblerControllerItemIdentifier";

    TouchBarScrubblerController(const std::shared_ptr<TouchBarItem>& touchItem, QList<ScrubblerItemDefinition> items);

    const QList<ScrubblerItemDefinition>& items() const { return m_items; }
    std::shared_ptr<TouchBarItem> touchItem() const { return m_touchItem.lock(); }

    // The scrubber item itself.
    std::shared_ptr<TouchBarItem> makeScrubberItem(
        const QString& identifier, const std::shared_ptr<TouchBarScrubblerController>& self) const;

    // An entry's size: 44 wide for a picture, the title's width in the system font plus 20 for a
    // titled entry, 20 for a gap; none for an index outside the list.
    std::optional<QSizeF> sizeForItem(qsizetype index, const std::function<qreal(const QString&)>& textWidth) const;
    // Whether an entry can be chosen: headers (a title, no action) show as disabled labels.
    bool isEnabled(qsizetype index) const;

    // Choosing an entry: one with an action sends it with its represented object and closes the
    // popover; headers and gaps do nothing and the popover stays open. Returns whether a command was
    // sent.
    bool select(qsizetype index) const;

private:
    QList<ScrubblerItemDefinition> m_items;
    std::weak_ptr<TouchBarItem> m_touchItem;
};
