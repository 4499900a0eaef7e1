#pragma once

#include "MainWindow/MainWindowContext.h"

#include "Platform/Foundation/AnyCancellable.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ConfigEntriesOutlineView;
class ConfigEntry;
class ConfigEntryTreeController;
class QMenu;
class Responder;

// The left pane of the main window: the entry tree, filtered by the search field of the window's
// toolbar (entryFilterChanged posted with the window's document; a search in one window never filters
// another). It follows the window's context: its selection is the window's selected entry; a new entry
// of the document is selected once the search is cleared; after a removal the row above the remembered
// one is selected, after a revert the remembered row; another view can ask it to select an entry.
// Submitting the search moves the focus into the tree. While the tree has the focus it answers Delete
// (the entry) and Copy (its alias, or its configuration text).
class SidebarView : public QWidget, public MainWindowContextConsumer {
    Q_OBJECT

public:
    explicit SidebarView(QWidget* parent = nullptr);
    ~SidebarView() override;

    void setContext(const MainWindowContext& context) override;

    ConfigEntriesOutlineView* outlineView() const { return m_outline; }
    const QString& filterText() const { return m_filterText; }
    ConfigEntryTreeController* treeController() const;
    ConfigEntry* selectedEntry() const;

    // Builds the row menus (the entry menus install it).
    std::function<QMenu*(ConfigEntry* entry, QWidget* parent)> menuProvider;

    // Filters by the text at once; with a row, that row is selected afterwards.
    void setFilterText(const QString& text, std::optional<qint64> row = std::nullopt);
    // Clears the search and selects the entry.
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
    // Clears the window's search field and the filter.
    void clearSearch();
    // Copies the selected entry's alias.
    void copyAlias();

    MainWindowContext m_context;
    ConfigEntriesOutlineView* m_outline = nullptr;
    Responder* m_focusResponder = nullptr;
    QString m_filterText;
    std::optional<ObjectID> m_published;
    std::vector<AnyCancellable> m_cancellables;
    std::vector<NotificationCenter::Token> m_tokens;
};
