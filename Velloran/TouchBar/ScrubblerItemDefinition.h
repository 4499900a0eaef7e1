#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One entry of a scrubber: a titled button, a picture, a header (a title without an action) or a gap
// (neither title nor picture).
struct ScrubblerItemDefinition {
    QString title;
    // The image shown instead of a title.
    std::optional<QString> imageName;
    // The command sent when the entry is chosen; empty for headers and gaps.
    QString action;
    // Sent with the command.
    QVariant representedObject;

    bool operator==(const ScrubblerItemDefinition&) const = default;
};
