#pragma once

#include "MainWindow/MainWindowContext.h"

#include "Platform/Foundation/AnyCancellable.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ConfigEntriesOutlineView;
class ConfigEntry;
class ConfigEntryTreeController;
class QMenu;
class Responder;
class SearchField;

// The left pane of the main window: the window's own search field above the entry tree. It follows
// the window's context: its selection is the window's selected entry; a new entry of the document is
// selected once the search is cleared; after a removal the row above the remembered one is selected,
// after a revert the remembered row; another view can ask it to select an entry. While the tree has
// the focus it answers Delete (the entry) and Copy (its alias, or its configuration text).
class SidebarView : public QWidget, public MainWindowContextConsumer {
    Q_OBJECT

public:
    // How long the search text must rest before the tree is filtered.
    static constexpr int filterDelayMs = 300;

    explicit SidebarView(QWidget* parent = nullptr);
    ~SidebarView() override;

    void setContext(const MainWindowContext& context) override;

    ConfigEntriesOutlineView* outlineView() const { return m_outline; }
    SearchField* searchField() const { return m_search; }
    ConfigEntryTreeController* treeController() const;
    ConfigEntry* selectedEntry() const;

    // Builds the row menus (the entry menus install it).
    std::function<QMenu*(ConfigEntry* entry, QWidget* parent)> menuProvider;

    // Sets the search text and filters at once; with a row, that row is selected afterwards.
    void setFilterText(const QString& text, std::optional<qint64> row = std::nullopt);
    // The search field takes the focus.
    void focusSearchField();
    // Clears the search, then (on the next turn, after the tree followed the store) selects the entry.
    void showNewEntry(const ObjectID& entry);
    // Selects the entry's row, expanding its parents; nothing when it has none.
    void revealEntry(const ObjectID& entry);
    // After a deletion: the row above the remembered one.
    void selectAfterRemoval();
    // Submitting the search: the first row, and the tree takes the focus.
    void navigateInTree();

private:
    void selectionDidChange();
    void afterRevert();
    void applyFilter();
    void copyEntry(bool wholeConfiguration);

    MainWindowContext m_context;
    SearchField* m_search = nullptr;
    ConfigEntriesOutlineView* m_outline = nullptr;
    Responder* m_focusResponder = nullptr;
    Responder* m_windowResponder = nullptr;
    QTimer m_filterTimer;
    std::optional<ObjectID> m_published;
    std::vector<AnyCancellable> m_cancellables;
    std::vector<NotificationCenter::Token> m_tokens;
};
