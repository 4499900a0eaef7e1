/*
 * Answers the option commands for one document window. Most commands carry an option's URI text as
 * their value; withOption finds the live KeyValue through OptionLookup and does nothing when it is
 * missing. Most commands are enabled only while an entry is selected. Changes go through
 * UserEdit::submitReported with a closure that finds the object again by id in the document it is
 * given. Some edits add a second closure for work after the edit, such as posting a change or
 * releasing a keyring item. Editing opens a dialog or forwards the command through the window's
 * router, and ssh-copy-id runs through the terminal runner.
 */
#include "Options/OptionsResponder.h"

#include "App/ActionRouter.h"
#include "App/Alert.h"
#include "App/FileManager.h"
#include "App/UserEdit.h"
#include "Connect/HostConnector.h"
#include "KeysManager/IdentityFilesMenu.h"
#include "MainWindow/SidebarServices.h"
#include "Options/CustomOptionDialog.h"
#include "Options/Forwarding.h"
#include "Options/ForwardingDialog.h"
#include "Options/OptionLookup.h"
#include "Options/PasswordAccess.h"

#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/ModelSupport.h"

#include <QAction>
#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("OptionsResponder", text);
}

} // namespace

OptionsResponder::OptionsResponder(ConfigFile* document, QWidget* window, OptionsServices services, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_window(window)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("optionsResponder"));
    // The validator shared by the commands that need a selected entry.
    const auto hasEntry = [this](QAction*) { return selectedEntry() != nullptr; };
    // A stale URI, or a value that is not a string, finds no option, and the wrapped action is
    // skipped.
    const auto withOption = [this](std::function<void(KeyValue&)> act) {
        return [this, act](const ActionSender& sender) {
            if (KeyValue* found = option(sender)) {
                act(*found);
            }
        };
    };

    addAction(
        QStringLiteral("addTemplateOption:"),
        [this](const ActionSender&) {
            if (ConfigEntry* entry = selectedEntry(); entry && !entry->isTemplate()) {
                // The closure captures the entry's id rather than a pointer; if the entry is
                // missing from the document, an empty Result is returned.
                UserEdit::submitReported(m_document, this, [id = entry->objectID()](ConfigFile& document) {
                    ConfigEntry* edited = document.configEntry(id);
                    return edited ? EntryEdit::setTemplate(*edited, true) : EntryEdit::Result();
                });
            }
        },
        [this](QAction*) { return selectedEntry() && !selectedEntry()->isTemplate(); });
    addAction(QStringLiteral("removeOption:"), withOption([this](KeyValue& found) { removeOption(found); }), hasEntry);
    addAction(QStringLiteral("editOption:"), withOption([this](KeyValue& found) { editOption(found); }), hasEntry);
    addAction(QStringLiteral("disableOrEnableOption:"), withOption([this](KeyValue& found) {
        UserEdit::submitReported(
            m_document, this,
            [id = found.objectID(), disabled = !found.disabled()](ConfigFile& document) {
                auto* edited = document.object<KeyValue>(id);
                return edited ? EntryEdit::setOptionDisabled(*edited, disabled) : EntryEdit::Result();
            },
            [document = m_document, id = found.objectID()] {
                if (KeyValue* edited = document ? document->object<KeyValue>(id) : nullptr) {
                    ModelSupport::postEntryChangedKeyValue(edited);
                }
            });
    }),
        hasEntry);
    addAction(QStringLiteral("performSSHCopyId:"), withOption([this](KeyValue& found) { copyIdentity(found); }),
        [this](QAction* item) {
            if (!selectedEntry()) {
                return false;
            }
            const KeyValue* found = item ? OptionLookup::option(m_document, item->data()) : nullptr;
            return !item || (found && identityHost(*found));
        });
    addAction(QStringLiteral("showKeyInFinder:"), withOption([](KeyValue& found) {
        // Only an IdentityFile option with a value is shown in the file manager.
        if (found.keyword() != Keyword::IdentityFile || !found.value()) {
            return;
        }
        FileManager::showItem(IdentityFilesMenu::resolvedPath(*found.value()));
    }),
        hasEntry);
    addAction(QStringLiteral("copyForwardingCommand:"), withOption([this](KeyValue& found) {
        const ConfigEntry* entry = selectedEntry();
        if (!entry || !found.value()) {
            return;
        }
        const QString alias = Utils::normalizeAlias(entry->alias());
        // A LocalForward option gives a local command, and any other keyword gives a remote one.
        // When no command can be built, nothing is copied and no notice is shown.
        const auto command = Forwarding::command(
            found.keyword() == Keyword::LocalForward ? ForwardingType::local : ForwardingType::remote,
            ConfigValue(found.keyword(), *found.value()).word(), alias);
        if (!command) {
            return;
        }
        Utils::copyToClipboard(*command, false);
        Notifier::notify(translated("Copied forwarding command"), std::nullopt,
            translated("A forwarding command to '%1' has been copied to your clipboard.").arg(alias));
    }),
        hasEntry);
    // Both app-option commands take their text from the sender's value; setAppOption() ignores a
    // value that is not a string.
    addAction(
        QStringLiteral("editTerminalOption:"),
        [this](const ActionSender& sender) { setAppOption(Keyword::VELLORANTerminal, sender.value); }, hasEntry);
    addAction(
        QStringLiteral("editConnectionCommandOption:"),
        [this](const ActionSender& sender) { setAppOption(Keyword::VELLORANConnectionCommand, sender.value); },
        hasEntry);
    addAction(QStringLiteral("copyPasswordToClipboard:"), withOption([this](KeyValue& found) {
        const ConfigEntry* entry = found.group() ? found.group()->entry() : nullptr;
        PasswordAccess::readItem(this, found.value(), true, PasswordAccess::reason(entry ? entry->alias() : QString()),
            [](const std::optional<KeychainItem>& item, const std::optional<AppError>&) {
                // A missing item or an empty password copies nothing; errors are dropped.
                if (item && !item->password.isEmpty()) {
                    Utils::copyToClipboard(item->password, true);
                }
            });
    }),
        hasEntry);
}

KeyValue* OptionsResponder::option(const ActionSender& sender) const
{
    return OptionLookup::option(m_document, sender.value);
}

ConfigEntry* OptionsResponder::identityHost(const KeyValue& found)
{
    // Gives null for a keyword other than IdentityFile, for a missing or empty value, for an
    // option with no entry, and for an entry that cannot be used for a connection.
    if (found.keyword() != Keyword::IdentityFile || !found.value() || found.value()->isEmpty()) {
        return nullptr;
    }
    ConfigEntry* entry = found.group() ? found.group()->entry() : nullptr;
    return entry && entry->canBeUsedForConnection() ? entry : nullptr;
}

void OptionsResponder::copyIdentity(const KeyValue& found)
{
    const ConfigEntry* entry = identityHost(found);
    if (!entry) {
        return;
    }
    // ssh reads a relative identity file below the home folder; ssh-copy-id must get that same file.
    const std::optional<QString> command
        = HostConnector::sshCopyId(*entry, IdentityFilesMenu::resolvedPath(*found.value()));
    // A null command means the entry or path was refused, and the user is told why.
    if (!command) {
        Alert::inform(m_window, QStringLiteral("sshCopyIdRefused"), translated("ssh-copy-id could not be started."),
            translated("A value of the host or the key path begins with “-” or holds a character that a command "
                       "line cannot carry."));
        return;
    }
    // The terminal runner is optional; without one, the user is told that no terminal is
    // available.
    if (m_services.terminalRunner) {
        m_services.terminalRunner(*command, entry->alias());
    } else {
        Alert::inform(m_window, QStringLiteral("terminalUnavailable"), translated("ssh-copy-id could not be started."),
            translated("No terminal is available to run it in."));
    }
}

void OptionsResponder::removeOption(KeyValue& found)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    // The entry is the option's own group entry, or the selected entry when the option has no
    // group.
    ConfigEntry* owner = found.group() ? found.group()->entry() : entry;
    const Keyword keyword = found.keyword();
    // Removing a tags option removes every tag of that entry, not just this one option.
    if (keyword == Keyword::VELLORANTags) {
        UserEdit::submitReported(m_document, this, [id = owner->objectID()](ConfigFile& document) {
            ConfigEntry* edited = document.configEntry(id);
            return edited ? EntryEdit::removeAllTags(*edited) : EntryEdit::Result();
        });
        return;
    }
    // The value is copied before the edit, because after removal the option may no longer exist.
    const std::optional<QString> account = found.value();
    UserEdit::submitReported(
        m_document, this,
        [id = found.objectID()](ConfigFile& document) {
            auto* removed = document.object<KeyValue>(id);
            return removed ? EntryEdit::removeOption(*removed) : EntryEdit::Result();
        },
        [keyword, account] {
            if (keyword == Keyword::VELLORANPassword) {
                // The keyring item goes after the next save, unless an entry still names it then.
                KeychainAccessor::defaultAccessor().prepareForRemove(account);
            }
        });
}

void OptionsResponder::setAppOption(Keyword keyword, const QVariant& value)
{
    ConfigEntry* entry = selectedEntry();
    // A value that is not a string is ignored.
    if (!entry || value.typeId() != QMetaType::QString) {
        return;
    }
    UserEdit::submitReported(
        m_document, this, [id = entry->objectID(), keyword, text = value.toString()](ConfigFile& document) {
            ConfigEntry* edited = document.configEntry(id);
            return edited ? EntryEdit::setAppOption(*edited, keyword, text) : EntryEdit::Result();
        });
}

void OptionsResponder::editOption(KeyValue& found)
{
    const Keyword keyword = found.keyword();
    // Options of the app-options group are not edited here.
    if (found.group() && found.group()->keywordGroup() == KeywordGroup::appOptions) {
        return;
    }
    if (keyword == Keyword::IdentityFile) {
        if (ActionRouter* router = ActionRouter::forWindow(m_window)) {
            // An identity file is edited by sending findIdentityFile: through the window's router;
            // without a router, nothing happens.
            router->send(QStringLiteral("findIdentityFile:"), OptionLookup::value(found));
        }
        return;
    }
    if (keyword == Keyword::LocalForward || keyword == Keyword::RemoteForward) {
        const ForwardingType type = keyword == Keyword::LocalForward ? ForwardingType::local : ForwardingType::remote;
        // The forwarding dialog is used only for a value that Forwarding::parse accepts.
        if (Forwarding::parse(found.value().value_or(QString()), type)) {
            auto* dialog = new ForwardingDialog(m_window);
            dialog->configureForEditing(m_document, found.objectID());
            dialog->open();
            return;
        }
    }
    // Every other option, and a forwarding the fields cannot hold, is edited as text under its own key.
    auto* dialog = new CustomOptionDialog(m_services.manPageRunner, m_window);
    dialog->configureForEditing(m_document, found.objectID());
    dialog->open();
}
