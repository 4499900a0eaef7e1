#pragma once

#include <QMenu>
#include <QPointer>
#include <QVariant>

// A menu whose items are commands of the window's ActionRouter: each item carries its selector
// (property "selector"), its identifier (objectName) and the value it acts on (data()). Items are
// validated by the router each time the menu is about to show, and a triggered item is sent through
// the router of the anchor widget's window, so the menu works wherever it pops up.
class RoutedMenu : public QMenu {
    Q_OBJECT

public:
    explicit RoutedMenu(QWidget* anchor, QWidget* parent = nullptr);

    QWidget* anchor() const { return m_anchor; }

    QAction* addCommand(
        const QString& title, const QString& selector, const QString& identifier = {}, const QVariant& value = {});
    // A submenu that routes through the same anchor.
    RoutedMenu* addRoutedMenu(const QString& title, const QString& identifier = {});

    // Validates every command item now (as opening the menu does).
    void validate();

private:
    QPointer<QWidget> m_anchor;
};
