#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"

#include <QPointer>
#include <QStringList>

// The window's commands that add options to the selected entry (or edit one, when the value is an
// option's URI): the identity-file chooser, the forwarding editor, the option editor (with a keyword
// to preselect when the value is a keyword name), the application-options menu and the key-pair
// sheet of the keys manager.
class AddOptionMenuResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    AddOptionMenuResponder(ConfigFile* document, QWidget* window, QObject* parent = nullptr);

    // Shows the key-pair sheet for an entry; the keys manager installs it.
    using KeyPairSheet = std::function<void(QWidget* window, ConfigFile* document, const ObjectID& entry)>;
    static void setKeyPairSheet(KeyPairSheet sheet);

    // Adds identity files to the entry (editing: sets the option's file to the first path), asking
    // first about public-key files; one undo step.
    void addIdentityFiles(const QStringList& paths, const std::optional<ObjectID>& editing);

private:
    void chooseIdentityFile(const std::optional<ObjectID>& editing);

    QPointer<ConfigFile> m_document;
    QPointer<QWidget> m_window;
};
