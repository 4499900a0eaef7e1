#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"

#include <QPointer>

class QMenu;

// The window's commands that create entries: a new host (empty, from a template, or for a host and
// port handed to the application), a duplicate of the selected entry, a new group, and the two
// creation dialogs (an ssh command line, an Include pattern). New entries land after the selected
// one (see ConfigFile::createConfigEntry); the sidebar then selects them.
class CreateEntryResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    explicit CreateEntryResponder(ConfigFile* document, QObject* parent = nullptr);

    bool validate(const QString& selector, QAction* item) const override;

    // Replaces the template items at the end of the "Create" menu: a heading and one item per
    // template, the first nine on the digits 1 to 9 and the tenth on 0 (keys of the open menu only).
    void populateTemplates(QMenu* menu) const;

private:
    QPointer<ConfigFile> m_document;
};
