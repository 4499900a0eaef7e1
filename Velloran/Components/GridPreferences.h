#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

// A grid's layout: the frame of each placed child (with the child's id) and the size of the content,
// with the grid's top-leading corner as origin.
class GridPreferences {
public:
    struct Item {
        QVariant id;
        QRectF bounds;

        friend bool operator==(const Item& a, const Item& b) { return a.id == b.id && a.bounds == b.bounds; }
    };

    QList<Item> items;
    QSizeF size { 0, 0 };

    // Appends the items and recomputes the size from all items: the far edges, rounded to whole
    // numbers (halves away from zero).
    void merge(const QList<Item>& newItems);

    friend bool operator==(const GridPreferences& a, const GridPreferences& b)
    {
        return a.items == b.items && a.size == b.size;
    }
};
