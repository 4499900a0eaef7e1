#pragma once

#include "Components/ImageSymbol.h"
#include "Components/SearchField.h"
#include "MainWindow/MainWindowContext.h"
#include "MainWindow/MainWindowServices.h"

#include "Platform/Foundation/AnyCancellable.h"
#include "Platform/Store/ObservationToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class ActionRouter;
class ConfigEntry;
class QMenu;
class QToolBar;
class QToolButton;

// The toolbar of a main window ("toolbar.main", icons only): the sidebar toggle, the Create, Add Option
// and More Actions pull-downs, the authentication, keys manager and connect buttons, and the search
// field that filters the window's sidebar. Plain buttons trigger the window's commands and are enabled
// exactly when their command can run; Add Option, More Actions and the connect image follow the
// selected entry and its edits.
//
// Filtering: what the user types reaches the sidebar 300 ms after the last keystroke, as
// entryFilterChanged posted with the window's document as object and the text under "text"; Return
// filters at once and sends entryFilterSubmitted: through the window's commands.
class MainWindowToolbarHandler : public QObject {
    Q_OBJECT

public:
    static constexpr int filterDebounceMs = 300;

    using MenuFactory = MainWindowServices::MenuFactory;

    // The items in order.
    static QStringList itemIdentifiers();
    // More Actions is for a selected entry that is not a group.
    static bool moreActionsEnabled(const ConfigEntry* entry);

    // menus: those of the pull-down items ("addHost", "addOption", "moreActions"), made by the parts of
    // the program that own them; an item without one opens no menu.
    explicit MainWindowToolbarHandler(QHash<QString, MenuFactory> menus = {}, QObject* parent = nullptr);
    ~MainWindowToolbarHandler() override;

    // Made on first use with the window's commands, and kept.
    QToolBar* toolbar(ActionRouter& router);
    SearchField* filterField() const { return m_filterField; }
    // The widget of an item; none for an identifier the toolbar does not show.
    QWidget* item(const QString& identifier) const { return m_items.value(identifier); }
    // The image the connect item shows now.
    ImageSymbol openConnectionImage() const { return m_openConnectionImage; }

    // Keeps the items before the sidebar tracking separator above the sidebar.
    void trackSidebar(QWidget* sidebar);

    // From the window's context on: the items follow its selected entry, the filter reaches its sidebar.
    void bindToolbarItems(const MainWindowContext& context);
    // When the window closes: nothing is followed or posted any more.
    void unbindToolbarItems();
    // Enables the items for the selected entry and whether the document can be edited.
    void refreshItems();

    // Ctrl+F and searches handed to the window. An empty text clears the filter at once; no text
    // focuses the field; a text focuses the field, shows the text and filters by it at once, selecting
    // the first row.
    void activateSearchField(QWidget* window, const std::optional<QString>& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(const QString& identifier, const QString& label, const QString& toolTip, ImageSymbol image,
        const QString& selector, const QString& commandIdentifier = {});
    QToolButton* addPullDown(
        const QString& identifier, const QString& label, const QString& toolTip, ImageSymbol image);
    void addSpace(bool flexible);
    void setSelectedEntry(const std::optional<ObjectID>& entry);
    ConfigEntry* selectedEntry() const;
    void scheduleRefresh();
    void postFilter(const QString& text, std::optional<int> selection);
    void filterSubmitted();
    void updateSidebarSpace();
    QToolBar* bar() const;

    // Held as a widget: its events still arrive while it is being destroyed.
    QPointer<QWidget> m_toolbar;
    QPointer<SearchField> m_filterField;
    QPointer<ActionRouter> m_router;
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_sidebarSpace;
    QHash<QString, QPointer<QWidget>> m_items;
    QHash<QString, MenuFactory> m_menus;
    ImageSymbol m_openConnectionImage = ImageSymbol::terminal;

    QPointer<ConfigFile> m_document;
    std::optional<ObjectID> m_selectedEntry;
    std::vector<AnyCancellable> m_cancellables;
    ObservationToken m_observation;
    bool m_refreshScheduled = false;
    bool m_bound = false;
    QTimer m_filterTimer;
};
