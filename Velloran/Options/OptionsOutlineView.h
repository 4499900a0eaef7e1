#pragma once

#include "Options/OptionsServices.h"

#include "Platform/Store/ObjectID.h"

#include <QTreeView>

#include <optional>

class ConfigFile;
class OptionCellDelegate;
class OptionsTreeModel;
class Responder;

// The outline of an entry's options: group rows with their add buttons, option rows with buttons that
// show under the pointer, a context menu per option (Menu key and Shift+F10 too), and the groups the
// user collapsed kept collapsed for every entry and across launches (setting "collapsedOptions").
// Buttons and menu items send their commands through the window's ActionRouter with the option's URI
// as value. While the outline has the focus it answers "delete:" and "copy:" for the current option,
// and "showDetails:" and "showOptionHelp:".
class OptionsOutlineView : public QTreeView {
    Q_OBJECT

public:
    // Of the services: the application-options menu's terminals and tags, and the manual pages of the
    // help.
    explicit OptionsOutlineView(OptionsServices services = {}, QWidget* parent = nullptr);

    void setEntry(ConfigFile* document, const std::optional<ObjectID>& entry);
    OptionsTreeModel* optionsModel() const { return m_model; }
    OptionCellDelegate* cellDelegate() const { return m_delegate; }

    // Expands every group that the user did not collapse.
    void restoreExpandedGroups();
    // The password in clear for a minute (after the owner's authentication), or the summary of a
    // port-knocking option; nothing for other options.
    void showDetails(const ObjectID& option);
    // The documentation of the option's keyword, next to a rectangle of the viewport.
    void showHelp(const ObjectID& option, const QRect& anchor);
    // Sends a command through the window's router; false when there is none or it is disabled.
    bool send(const QString& selector, const QVariant& value);

    QMenu* makeContextMenu(const QModelIndex& index);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buttonClicked(const QModelIndex& index, int button, const QRect& rect);
    void groupExpanded(const QModelIndex& index, bool expanded);
    void openContextMenu(const QModelIndex& index, const QPoint& globalPosition);

    OptionsTreeModel* m_model;
    OptionCellDelegate* m_delegate;
    Responder* m_responder;
    bool m_restoring = false;
    OptionsServices m_services;
};
