#pragma once

#include "App/ActionRouter.h"
#include "Components/SearchField.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QToolBar;
class QWidget;

// The toolbar of the known_hosts window ("toolbar.kh"): the marker, comment and delete buttons and
// the search field, made once and kept for the window's life. The buttons are the window's commands,
// so they are enabled exactly when their command can run.
class KnownHostsToolbarHandler : public QObject {
    Q_OBJECT

public:
    explicit KnownHostsToolbarHandler(QObject* parent = nullptr);

    // The items in order: "flexibleSpace", "khCA", "khRevoked", "khComment", "khDelete", "space", "search".
    static QStringList itemIdentifiers();

    // Made on first use with the window's commands; the search field sends "filterChanged:" through
    // the router with its text after each edit.
    QToolBar* toolbar(ActionRouter& router);
    SearchField* searchField() const { return m_searchField; }

    // Focuses the search field and, with a text, searches for it at once.
    void activateSearchField(QWidget* window, const std::optional<QString>& text);

private:
    QPointer<QToolBar> m_toolbar;
    QPointer<SearchField> m_searchField;
    QPointer<ActionRouter> m_router;
};
