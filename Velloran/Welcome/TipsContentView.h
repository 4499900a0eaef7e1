#pragma once

#include "Welcome/NewFeatureItem.h"

#include <QStringList>
#include <QWidget>

// The tips page of the What's New window: the heading "Tip of the Version" and one tip per element.
// A tip of two or more lines shows its first line in bold above the second; other tips are one
// centred text. The item's title and image are not shown.
class TipsContentView : public QWidget {
    Q_OBJECT

public:
    explicit TipsContentView(const NewFeatureItem& item, QWidget* parent = nullptr);

    // The element split at each line break, empty pieces dropped.
    static QStringList pieces(const QString& element);
};
