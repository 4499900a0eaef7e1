#pragma once

#include "App/Responder.h"

#include <QPointer>

class QAbstractItemView;
class QWidget;

// What an item view does with the editing keys by itself, as a command: Ctrl+C copies the current
// item's text and Ctrl+A selects every item where the view selects more than one. The router asks it
// after every other responder, so a view's own commands come first; the menu items are enabled where
// the keys work.
class ItemViewResponder : public Responder {
    Q_OBJECT

public:
    explicit ItemViewResponder(QObject* parent = nullptr);

    // Answers for the focused widget when it is an item view; returns whether it is one.
    bool follow(QWidget* focus);

private:
    QPointer<QAbstractItemView> m_view;
};
