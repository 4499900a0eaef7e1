#pragma once

#include <QLayout>
#include <QWidget>

// Empties a panel's layout before it is built anew. The panels are rebuilt also from their own buttons'
// signals, so a widget is hidden and taken out of the panel at once but deleted later.
inline void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
            delete item;
        } else if (QLayout* child = item->layout()) {
            // A nested layout is its own item.
            clearLayout(child);
            delete child;
        } else {
            delete item;
        }
    }
}
