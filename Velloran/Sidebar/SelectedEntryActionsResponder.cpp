/*
 * Registers the sidebar's commands on the selected entry as named actions on a Responder. Each
 * command reads the selection at the moment it runs. Edits go through UserEdit::submitReported
 * with a closure that finds the entry again by its object ID, so an entry removed in the meantime
 * yields an empty EntryEdit::Result instead of a dangling pointer. validate decides, per selector,
 * whether an item is enabled, and also retitles or hides shared items. Connecting may first save
 * the document or ask to; deleting runs a trial edit, then a confirmation, then the real removal,
 * and finally posts entryDidRemove with the document as object.
 */
#include "Sidebar/SelectedEntryActionsResponder.h"

#include "App/Alert.h"
#include "App/InterfaceIdentifier.h"
#include "App/UserEdit.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigValue.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

// Counts the group itself plus every nested group into groups, and every non-group member at any
// depth into configurations. Both are only added to, so callers start them at zero. Example: a
// group holding two hosts and a subgroup with one host ends with groups 2 and configurations 3.
void count(const ConfigEntryGroup& group, int& groups, int& configurations)
{
    ++groups;
    for (const ConfigEntry* member : group.unorderedEntries()) {
        if (const auto* inner = dynamic_cast<const ConfigEntryGroup*>(member)) {
            count(*inner, groups, configurations);
        } else {
            ++configurations;
        }
    }
}

} // namespace

// The three service callables are moved in and may be empty; each command checks its own callable
// before using it. Each action is registered under the selector string that validate matches on.
SelectedEntryActionsResponder::SelectedEntryActionsResponder(ConfigFile* document, SidebarServices::Connector connector,
    SidebarServices::AuthenticationPresenter presenter, SidebarServices::KnownHostsOpener knownHosts, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_connector(std::move(connector))
    , m_authenticationPresenter(std::move(presenter))
    , m_knownHosts(std::move(knownHosts))
{
    setObjectName(QStringLiteral("selectedEntryActionsResponder"));
    addAction(QStringLiteral("connectToServer:"), [this](const ActionSender& sender) { connectToServer(sender); });
    addAction(QStringLiteral("openInKnownHosts:"), [this](const ActionSender&) {
        const ConfigEntry* entry = selectedEntry();
        if (entry && m_knownHosts) {
            // Does nothing without a selection or without a known-hosts opener. The host is passed
            // as the word form of a Hostname value built from the entry's ssh host.
            m_knownHosts(ConfigValue(Keyword::Hostname, entry->sshHost()).word());
        }
    });
    addAction(QStringLiteral("deleteConfigEntry:"), [this](const ActionSender&) {
        // The delete flow takes the ID, not the entry, and looks the entry up again itself, so it
        // is safe if the entry changes before the question is answered.
        if (selectedEntryID()) {
            deleteWithConfirmation(m_document, *selectedEntryID(), window());
        }
    });
    addAction(QStringLiteral("disableOrEnableConfiguration:"), [this](const ActionSender& sender) {
        ConfigEntry* entry = selectedEntry();
        if (!entry) {
            return;
        }
        // A group has separate Enable All and Disable All items, so the item's identifier picks
        // the new state. A host toggles instead: an active host becomes inactive, and an inactive
        // one active.
        const bool inactive = entry->isGroup() ? InterfaceIdentifier::of(sender.item) == InterfaceIdentifier::disableAll
                                               : !entry->isInactive();
        // Only the ID and the chosen flag are captured. The closure finds the entry again in the
        // document it is given, and an entry gone by then gives an empty result.
        UserEdit::submitReported(m_document, this, [id = entry->objectID(), inactive](ConfigFile& document) {
            ConfigEntry* edited = document.configEntry(id);
            return edited ? EntryEdit::setInactive(*edited, inactive) : EntryEdit::Result();
        });
    });
    addAction(QStringLiteral("setShortcut:"), [this](const ActionSender& sender) { setShortcut(sender); });
    addAction(QStringLiteral("showHostAuthentication:"), [this](const ActionSender&) {
        if (!selectedEntryID()) {
            return;
        }
        if (m_authenticationPresenter) {
            m_authenticationPresenter(m_document, *selectedEntryID(), window());
        } else {
            Alert::inform(window(), QStringLiteral("authenticationUnavailable"),
                tr("The authentication settings cannot be opened."), tr("This part of the program is not installed."));
        }
    });
    addAction(QStringLiteral("setEntryIconWithIconName:"), [this](const ActionSender& sender) {
        ConfigEntry* entry = selectedEntry();
        if (!entry) {
            return;
        }
        // An empty icon name becomes std::nullopt below, so it is passed to setIcon as no icon
        // rather than as an empty name.
        const QString name = sender.value.toString();
        UserEdit::submitReported(m_document, this, [id = entry->objectID(), name](ConfigFile& document) {
            ConfigEntry* edited = document.configEntry(id);
            return edited ? EntryEdit::setIcon(*edited, name.isEmpty() ? std::nullopt : std::optional(name))
                          : EntryEdit::Result();
        });
    });
    // Its own command, not "copy:": a focused text field answers "copy:" first, with its selected text.
    addAction(QStringLiteral("copyConfiguration:"), [this](const ActionSender&) {
        if (const ConfigEntry* entry = selectedEntry(); entry && m_document) {
            Utils::copyToClipboard(m_document->entryText(*entry), false);
        }
    });
    addAction(QStringLiteral("shareConfiguration:"), [this](const ActionSender&) {
        const ConfigEntry* entry = selectedEntry();
        if (!entry || !m_document) {
            return;
        }
        // Same text as copyConfiguration: with a leading comment line, followed by a notification
        // so the user sees the copy happened.
        Utils::copyToClipboard(QStringLiteral("# Export from Velloran\n") + m_document->entryText(*entry), false);
        Notifier::notify(
            tr("Copied configuration"), std::nullopt, tr("The selected configuration has been copied to clipboard."));
    });
}

QWidget* SelectedEntryActionsResponder::window() const
{
    return UserEdit::windowOf(m_document);
}

bool SelectedEntryActionsResponder::validate(const QString& selector, QAction* item) const
{
    // Answers false for selectors this responder never registered; every registered selector below
    // requires a selection to be enabled.
    if (!respondsTo(selector)) {
        return false;
    }
    const ConfigEntry* entry = selectedEntry();
    const QString id = InterfaceIdentifier::of(item);
    // Global entries cannot be deleted, toggled, given a shortcut, opened in authentication or
    // looked up in known_hosts.
    const bool global = entry && entry->hasFeature(ConfigEntryFeature::global);
    if (selector == QLatin1String("shareConfiguration:") || selector == QLatin1String("copyConfiguration:")
        || selector == QLatin1String("setEntryIconWithIconName:")) {
        return entry != nullptr;
    }
    if (selector == QLatin1String("connectToServer:")) {
        return entry && entry->canBeUsedForConnection();
    }
    if (selector == QLatin1String("openInKnownHosts:")) {
        return entry && !global && !entry->isGroup() && !entry->isTemplate();
    }
    if (selector == QLatin1String("deleteConfigEntry:")) {
        // One item serves the Host menu and the row menus: it names what it would delete.
        if (item) {
            // No selection or a host reads Delete Host; a group in include mode reads Delete
            // Include; any other group reads Delete Group.
            item->setText(!entry || !entry->isGroup() ? tr("Delete Host")
                    : entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))
                    ? tr("Delete Include")
                    : tr("Delete Group"));
        }
        return entry && !global;
    }
    if (selector == QLatin1String("disableOrEnableConfiguration:")) {
        const bool group = entry && entry->isGroup();
        // The All items show only for a group, and the single toggle item only for a non-group, so
        // a menu shows one form or the other. The single item's title follows the entry's current
        // state.
        if (id == InterfaceIdentifier::enableAll || id == InterfaceIdentifier::disableAll) {
            if (item) {
                item->setVisible(group);
            }
            return group;
        }
        if (item) {
            item->setVisible(!group);
            item->setText(entry && entry->isInactive() ? tr("Enable") : tr("Disable"));
        }
        return entry && !group && !global && !entry->isTemplate();
    }
    if (selector == QLatin1String("setShortcut:") || selector == QLatin1String("showHostAuthentication:")) {
        return entry && !global && !entry->isGroup();
    }
    // Any other registered selector stays disabled.
    return false;
}

void SelectedEntryActionsResponder::connectToServer(const ActionSender& sender)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    // An invalid entry stops here. The alert appears only when the check gave reasons; with no
    // reasons the command silently does nothing.
    const ConfigEntry::ValidationResult validation = entry->validateForConnection();
    if (!validation.isValid) {
        if (!validation.errors.isEmpty()) {
            Alert::inform(window(), QStringLiteral("cannotConnect"),
                tr("This configuration can't be used for direct ssh connection."),
                validation.errors.join(QLatin1Char('\n')));
        }
        return;
    }
    // A new window is chosen either by the alternate item or by holding Alt while invoking any
    // connect item.
    const bool newWindow = InterfaceIdentifier::of(sender.item) == InterfaceIdentifier::connectAlt
        || QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    // The entry chosen now is the one connected after a save, whatever is selected by then; an edit
    // of one of its options marks only the document, so the document is asked.
    const ObjectID captured = entry->objectID();
    // With no document, or no unsaved edits, there is nothing to save, so the connection opens at
    // once.
    if (!m_document || !m_document->isDocumentEdited()) {
        connect(captured, newWindow);
        return;
    }
    // The responder may be destroyed while the save or the alert is pending; the QPointer lets
    // every later step return early.
    QPointer<SelectedEntryActionsResponder> self(this);
    auto saveThenConnect = [self, captured, newWindow] {
        if (!self) {
            return;
        }
        // Connects only when the save reports success; a cancelled or failed save leaves the
        // connection unopened.
        UserEdit::save(self->m_document, self->window(), [self, captured, newWindow](bool saved) {
            if (self && saved) {
                self->connect(captured, newWindow);
            }
        });
    };
    // With auto-save on, no question is asked.
    if (Settings::manager().autoSaveForConnections()) {
        saveThenConnect();
        return;
    }
    QMessageBox* box = Alert::show(
        window(), QMessageBox::Warning, QStringLiteral("saveBeforeConnect"), tr("Save host configuration?"),
        tr("Host configuration has changed. Do you want to save these changes to take effect for new connection?"),
        { { tr("Save"), QStringLiteral("save"), QMessageBox::AcceptRole },
            { tr("Cancel"), QStringLiteral("cancel"), QMessageBox::RejectRole },
            { tr("Don't Save"), QStringLiteral("dontSave"), QMessageBox::DestructiveRole } },
        [self, captured, newWindow, saveThenConnect](const QString& answer) {
            // Cancel, or any other answer, does nothing. Don't Save connects with the
            // configuration as last saved.
            if (answer == QLatin1String("save")) {
                saveThenConnect();
            } else if (answer == QLatin1String("dontSave") && self) {
                self->connect(captured, newWindow);
            }
        },
        Alert::Extras::withCheckBox(tr("Save changes automatically"), QStringLiteral("suppressionButton")));
    QCheckBox* check = box->checkBox();
    // Whichever button is clicked, a ticked box turns auto-save on for later connections.
    QObject::connect(box, &QMessageBox::buttonClicked, check, [check] {
        if (check->isChecked()) {
            Settings::manager().setAutoSaveForConnections(true);
        }
    });
}

void SelectedEntryActionsResponder::connect(const ObjectID& id, bool newWindow)
{
    // The entry is looked up again by ID, so an entry removed while the save or alert was pending
    // is not connected.
    const ConfigEntry* entry = m_document ? m_document->configEntry(id) : nullptr;
    if (!entry) {
        return;
    }
    if (m_connector) {
        m_connector(*entry, newWindow);
        return;
    }
    Alert::inform(window(), QStringLiteral("connectUnavailable"), tr("The connection could not be opened."),
        tr("No terminal connector is installed."));
}

void SelectedEntryActionsResponder::setShortcut(const ActionSender& sender)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry || !m_document) {
        return;
    }
    bool ok = false;
    const int number = sender.value.toInt(&ok);
    // Only a value parsed as an integer from 0 to 9 becomes a shortcut. Anything else, such as 12
    // or text that is not a number, gives std::nullopt, which is passed to setShortcutNumber as no
    // number.
    const std::optional<int> shortcut = ok && number >= 0 && number <= 9 ? std::optional(number) : std::nullopt;
    UserEdit::submitReported(m_document, this, [id = entry->objectID(), shortcut](ConfigFile& document) {
        ConfigEntry* edited = document.configEntry(id);
        return edited ? EntryEdit::setShortcutNumber(*edited, shortcut) : EntryEdit::Result();
    });
}

SelectedEntryActionsResponder::DeleteConfirmation SelectedEntryActionsResponder::deleteConfirmation(
    const ConfigEntry& entry)
{
    DeleteConfirmation question;
    // Include groups are checked first, so they get the include wording and not the group counts.
    if (entry.hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
        question.text = tr("Delete include configuration?");
        question.informativeText = tr("Are you sure you want to delete the include for pattern “%1”?\n\n"
                                      "Only the Include keyword will be removed from main config file. The "
                                      "configuration files will not be removed.")
                                       .arg(entry.alias());
        return question;
    }
    if (const auto* group = dynamic_cast<const ConfigEntryGroup*>(&entry)) {
        int groups = 0;
        int configurations = 0;
        count(*group, groups, configurations);
        QString c;
        QString w;
        // With zero configurations both phrases stay empty, so an empty group reads "Delete 1
        // group?". A group with 2 hosts reads "Delete 2 configurations in 1 group?".
        if (configurations == 1) {
            c = tr("1 configuration in ");
            w = tr(" with 1 configuration in it");
        } else if (configurations > 1) {
            c = tr("%1 configurations in ").arg(configurations);
            w = tr(" with %1 configurations in it").arg(configurations);
        }
        // groups is never below 1, because count includes the group itself.
        const QString g = groups == 1 ? tr("1 group") : tr("%1 groups").arg(groups);
        question.text = tr("Delete %1%2?").arg(c, g);
        question.informativeText = tr("Are you sure you want to delete the group “%1”%2?").arg(entry.alias(), w);
        return question;
    }
    question.text = tr("Delete host configuration?");
    question.informativeText = tr("Are you sure you want to delete the configuration for “%1”?").arg(entry.alias());
    // Only the host question sets suppressible, so only it offers Don't show again and only it can
    // be skipped by the setting.
    question.suppressible = true;
    return question;
}

void SelectedEntryActionsResponder::deleteWithConfirmation(ConfigFile* document, const ObjectID& id, QWidget* window)
{
    const ConfigEntry* entry = document ? document->configEntry(id) : nullptr;
    if (!entry) {
        return;
    }
    const DeleteConfirmation question = deleteConfirmation(*entry);
    // A host whose warning was turned off is removed without a trial or a question.
    if (question.suppressible && Settings::manager().doNotShowEntryDeleteWarning()) {
        removeInTurn(document, id);
        return;
    }
    // A delete that would be refused is refused before the user is asked to confirm it: it is tried in its
    // turn among the application's edits and taken back, then asked about, then made in a turn of its own.
    UserEdit::submitTrial(
        document, document,
        [document, id] {
            // Looks the entry up again when the trial runs; a missing entry yields an empty
            // result.
            ConfigEntry* current = document->configEntry(id);
            return current ? EntryEdit::remove(*current) : EntryEdit::Result();
        },
        [guarded = QPointer(document), id, window = QPointer(window)](const EntryEdit::Result& trial) {
            // The document or the entry may have gone while the trial ran; in that case nothing is
            // shown.
            if (!guarded || !guarded->configEntry(id)) {
                return;
            }
            // A refusal is reported without asking, so the user is never asked to confirm a delete
            // that cannot happen.
            if (trial.refused()) {
                UserEdit::report(window, trial);
                return;
            }
            confirmDelete(guarded, id, window);
        });
}

void SelectedEntryActionsResponder::removeInTurn(ConfigFile* document, const ObjectID& id)
{
    // The completion posts entryDidRemove through a queued invocation on the document. The sidebar
    // therefore handles it on a later event-loop turn, and only if the document still exists.
    UserEdit::submitReported(
        document, document,
        [id](ConfigFile& current) {
            ConfigEntry* removed = current.configEntry(id);
            return removed ? EntryEdit::remove(*removed) : EntryEdit::Result();
        },
        [guarded = QPointer(document)] {
            QMetaObject::invokeMethod(
                guarded.data(),
                [guarded] {
                    if (guarded) {
                        NotificationCenter::defaultCenter().post(NotificationName::entryDidRemove, guarded.data());
                    }
                },
                Qt::QueuedConnection);
        });
}

void SelectedEntryActionsResponder::confirmDelete(ConfigFile* document, const ObjectID& id, QWidget* window)
{
    // Precondition: the entry for id exists in document. The caller checks this just before
    // calling, and the result is dereferenced here without a check.
    const DeleteConfirmation question = deleteConfirmation(*document->configEntry(id));
    auto remove = [guarded = QPointer(document), id] {
        if (guarded) {
            removeInTurn(guarded, id);
        }
    };
    QMessageBox* box = Alert::show(
        window, QMessageBox::Warning, QStringLiteral("deleteEntry"), question.text, question.informativeText,
        { { tr("Delete"), QStringLiteral("delete"), QMessageBox::AcceptRole },
            { tr("Cancel"), QStringLiteral("cancel"), QMessageBox::RejectRole } },
        [remove](const QString& answer) {
            if (answer == QLatin1String("delete")) {
                remove();
            }
        },
        question.suppressible ? Alert::Extras::withCheckBox(tr("Don't show again"), QStringLiteral("suppressionButton"))
                              : Alert::Extras());
    // Only the suppressible host question has a check box. The setting is turned on only when the
    // box is ticked and Delete was the button pressed.
    if (QCheckBox* check = box->checkBox()) {
        QObject::connect(box, &QMessageBox::buttonClicked, check, [check](QAbstractButton* button) {
            if (check->isChecked() && button && button->objectName() == QLatin1String("delete")) {
                Settings::manager().setDoNotShowEntryDeleteWarning(true);
            }
        });
    }
}
