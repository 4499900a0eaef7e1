#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"
#include "Options/OptionsServices.h"

#include <QPointer>
#include <QStringList>

// The window's commands that add options to the selected entry (or edit one, when the value is an
// option's URI): the identity-file chooser, the forwarding editor, the option editor (with a keyword
// to preselect when the value is a keyword name), the application-options menu and the key-pair
// sheet of the keys manager.
class AddOptionMenuResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    // window: where sheets and menus open. Of the services: the key-pair sheet (without it the command
    // is disabled), the terminals and tags menu of the application-options menu, and the manual-page
    // runner of the option editor's help.
    AddOptionMenuResponder(ConfigFile* document, QWidget* window, OptionsServices services, QObject* parent = nullptr);

    // Adds identity files to the entry (editing: sets the option's file to the first path), asking
    // first about public-key files; one undo step.
    void addIdentityFiles(const QStringList& paths, const std::optional<ObjectID>& editing);

private:
    void chooseIdentityFile(const std::optional<ObjectID>& editing);

    QPointer<ConfigFile> m_document;
    QPointer<QWidget> m_window;
    OptionsServices m_services;
};
