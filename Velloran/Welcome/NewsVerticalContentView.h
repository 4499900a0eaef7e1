#pragma once

#include "Welcome/NewFeatureItem.h"

#include <QWidget>

// A What's New page in one column: the title (when there is one), the image, then the text.
class NewsVerticalContentView : public QWidget {
    Q_OBJECT

public:
    explicit NewsVerticalContentView(const NewFeatureItem& item, QWidget* parent = nullptr);
};
