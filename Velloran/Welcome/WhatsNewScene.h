#pragma once

#include "Welcome/NewFeatureItem.h"

#include <QList>
#include <QWidget>

class PageSlideView;

// The What's New window's content: one page per record, each drawn in the layout it names, in a
// paged view of 550 x 300 points.
class WhatsNewScene : public QWidget {
    Q_OBJECT

public:
    explicit WhatsNewScene(const QList<NewFeatureItem>& newsContent, QWidget* parent = nullptr);

    PageSlideView* pages() const { return m_pages; }
    // The page layout of a record.
    static QWidget* makePage(const NewFeatureItem& item, QWidget* parent);
    // Shows the records in a window of their own, titled with the version, in front of the others;
    // Ctrl+W and Escape close it.
    static QWidget* showWindow(const QList<NewFeatureItem>& newsContent);

private:
    PageSlideView* m_pages = nullptr;
};
