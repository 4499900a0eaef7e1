#pragma once

#include "Welcome/NewFeatureItem.h"

#include <QWidget>

// A What's New page with the image on the left and the title and text on the right. An element
// that begins with "<" stands flush left without that sign; the others are centred.
class NewsSideImageContentView : public QWidget {
    Q_OBJECT

public:
    explicit NewsSideImageContentView(const NewFeatureItem& item, QWidget* parent = nullptr);
};
