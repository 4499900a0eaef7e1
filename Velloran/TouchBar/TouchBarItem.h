#pragma once

#include "Components/ImageSymbol.h"
#include "TouchBar/ScrubblerItemDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TouchBar;
class TouchBarScrubblerController;

// One item of a Touch Bar, as data: what it shows, what it sends and whether it can be used. Nothing
// draws it.
struct TouchBarItem {
    enum class Kind {
        button,
        // Holds a Touch Bar of its own (a dialog's Cancel and default buttons).
        group,
        // Opens a popover Touch Bar with one scrubber.
        popover,
        scrubber,
        sharingPicker,
        segmentedControl,
        // A view that only takes room.
        spacer,
    };

    struct Segment {
        QString label;
        ImageSymbol image;
    };

    QString identifier;
    Kind kind = Kind::button;
    QString title;
    std::optional<ImageSymbol> image;
    // Sent with no target through the window's commands.
    QString action;
    QString keyEquivalent;
    // The fixed width, in points; 0 when the item takes its natural width.
    qreal width = 0;
    bool enabled = true;

    // group: its items; popover: the popover's Touch Bar.
    std::shared_ptr<TouchBar> touchBar;
    bool showsCloseButton = false;
    bool popoverShown = false;
    // scrubber: the entries and their choosing.
    std::shared_ptr<TouchBarScrubblerController> scrubber;
    // segmentedControl: one segment per entry, equal widths.
    QList<Segment> segments;
    int selectedSegment = -1;
};
