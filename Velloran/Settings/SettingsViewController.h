#pragma once

#include "Components/ImageSymbol.h"
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SSHSettingsViewController.h"

#include <QList>
#include <QString>
#include <QWidget>

class ActionRouter;
class QActionGroup;
class QStackedWidget;
class QToolBar;

// The settings window: a toolbar of exclusive pane buttons (General, SSH, Scripting, Update) over a
// stack of the panes. Showing a pane moves the keyboard focus to the pane's first control
// (SettingsTabViewController). The window's "selectTab:" command selects a pane by its index. Ctrl+W
// and Escape close the window.
class SettingsViewController : public QWidget {
    Q_OBJECT

public:
    struct PaneItem {
        QString identifier;
        ImageSymbol image;
        QString label;
    };

    // The panes in tab order: identifier, image and label of each.
    static const QList<PaneItem>& paneItems();

    // The window with the application's four panes; the SSH pane edits connection commands with
    // `editCommand` (none: they can only be chosen and removed), the General pane switches the tray
    // icon with `showTrayIcon`.
    static SettingsViewController* create(const SSHSettingsViewController::CommandEditor& editCommand,
        const GeneralSettingsViewController::TrayIconSwitch& showTrayIcon);
    // The window over the given panes, in the order of paneItems(); it takes them over. A pane
    // without an item keeps an empty button.
    explicit SettingsViewController(const QList<QWidget*>& panes, QWidget* parent = nullptr);

    int selectedIndex() const;
    QWidget* pane(int index) const;
    QToolBar* toolbar() const { return m_toolbar; }
    ActionRouter* router() const { return m_router; }

public slots:
    // Shows the pane at the index; an index out of range does nothing.
    void selectTab(int index);

signals:
    void selectedTabChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void focusPane(int index);

    QToolBar* m_toolbar = nullptr;
    QActionGroup* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    ActionRouter* m_router = nullptr;
};
