#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"
#include "Options/OptionsServices.h"

#include <QPointer>

class KeyValue;
class QWidget;

// The window's commands on one option of the selected entry (the option's URI is the command's
// value): remove, edit, disable or enable, copy a forwarding command or a stored password, show an
// identity file or copy it to its host with ssh-copy-id in the terminal, choose a terminal or connection command, mark
// as template. Edit opens the forwarding editor only for LocalForward and RemoteForward lines whose value the fields
// can hold, the identity-file chooser only for IdentityFile, and the option editor for every other option. Each command
// is one undo step; what the model refuses is shown.
class OptionsResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    // window: where sheets and failures are shown. Of the services: the terminal runner runs
    // ssh-copy-id (without it the command says no terminal is available); the manual-page runner opens
    // the pages the option editor's help links to.
    OptionsResponder(ConfigFile* document, QWidget* window, OptionsServices services, QObject* parent = nullptr);

    // Opens the editor that fits the option (see above).
    void editOption(KeyValue& option);

private:
    KeyValue* option(const ActionSender& sender) const;
    // The host an identity option's key can be copied to with ssh-copy-id: the option's own entry,
    // when it is an IdentityFile with a value and the entry can be connected to.
    static ConfigEntry* identityHost(const KeyValue& option);
    void copyIdentity(const KeyValue& option);
    void setAppOption(Keyword keyword, const QVariant& value);
    void removeOption(KeyValue& option);

    QPointer<ConfigFile> m_document;
    QPointer<QWidget> m_window;
    OptionsServices m_services;
};
