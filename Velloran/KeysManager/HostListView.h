#pragma once

#include "KeysManager/KeysManagerContext.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class SearchField;

// The sheet in which the user picks the host that receives the selected public key: the hosts by
// alias, filtered by a search text, one selectable; "Copy Key" hands the chosen host to the action.
class HostListView : public QDialog {
    Q_OBJECT

public:
    using CopyAction = std::function<void(const QList<ObjectID>& hosts)>;

    HostListView(const QString& keyTitle, const QList<KeysManagerContext::Host>& allEntries, CopyAction copyAction,
        QWidget* parent = nullptr);

    void filter(const QString& text);
    QListWidget* list() const { return m_list; }
    SearchField* searchField() const { return m_search; }
    QPushButton* copyButton() const { return m_copy; }
    void copyKey();

private:
    QList<KeysManagerContext::Host> m_entries;
    CopyAction m_copyAction;
    SearchField* m_search;
    QListWidget* m_list;
    QPushButton* m_copy;
};
