/*
 * Carries out the add-option selectors for the entry selected in the window. Each command reads
 * the selected entry when it runs and gives the edit the entry's id, not a pointer. When the
 * sender's value resolves to an option of the document, the command edits that option instead of
 * adding one. Identity files go through a file chooser and then an optional ".pub" question per
 * file, asked one after another. Only then is a single edit submitted through UserEdit.
 */
#include "Options/AddOptionMenuResponder.h"

#include "App/UserEdit.h"
#include "Options/CustomOptionDialog.h"
#include "Options/ForwardingDialog.h"
#include "Options/OptionContextMenu.h"
#include "Options/OptionLookup.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("AddOptionMenuResponder", text);
}

} // namespace

AddOptionMenuResponder::AddOptionMenuResponder(
    ConfigFile* document, QWidget* window, OptionsServices services, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_window(window)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("addOptionMenuResponder"));
    // This is the validator of most commands: they are enabled only while an entry is selected.
    const auto hasEntry = [this](QAction*) { return selectedEntry() != nullptr; };
    // The value is whatever the menu item carries. A value that OptionLookup resolves to an option
    // means that option is edited; any other value means a new option is added.
    const auto editedOption = [this](const QVariant& value) -> std::optional<ObjectID> {
        if (const KeyValue* option = OptionLookup::option(m_document, value)) {
            return option->objectID();
        }
        return std::nullopt;
    };

    addAction(
        QStringLiteral("showIdentitiesMenu:"),
        [this, editedOption](const ActionSender& sender) {
            // A popped-up identities menu is offered only when adding with a filler. It is
            // parented to the window and deleted on close. Editing, or having no filler, falls
            // back to the file chooser.
            if (m_services.identityMenuFiller && !editedOption(sender.value)) {
                auto* menu = new RoutedMenu(m_window, m_window);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                m_services.identityMenuFiller(menu);
                menu->popup(QCursor::pos());
                return;
            }
            chooseIdentityFile(editedOption(sender.value));
        },
        hasEntry);
    addAction(
        QStringLiteral("findIdentityFile:"),
        [this, editedOption](const ActionSender& sender) { chooseIdentityFile(editedOption(sender.value)); }, hasEntry);
    addAction(
        QStringLiteral("addIdentityFileWithPath:"),
        [this](const ActionSender& sender) {
            ConfigEntry* entry = selectedEntry();
            // Only a non-empty string value counts as a path; any other value is ignored with no
            // message.
            if (!entry || sender.value.typeId() != QMetaType::QString || sender.value.toString().isEmpty()) {
                return;
            }
            // The keys menus offer private key files and the key store's public-key files, which ssh
            // takes as they are: no question about ".pub" here.
            const QString path = Utils::path(QUrl::fromLocalFile(sender.value.toString()));
            // The edit looks the entry up again by id in the document it runs on. An entry that
            // has gone yields a default Result and changes nothing.
            UserEdit::submitReported(m_document, this, [id = entry->objectID(), path](ConfigFile& document) {
                ConfigEntry* target = document.configEntry(id);
                return target ? EntryEdit::addLiteralOption(*target, Keyword::IdentityFile, path) : EntryEdit::Result();
            });
        },
        hasEntry);
    addAction(
        QStringLiteral("showGenerateKeyPairDialog:"),
        [this](const ActionSender&) {
            if (ConfigEntry* entry = selectedEntry(); entry && m_services.keyPairSheet) {
                m_services.keyPairSheet(m_window, m_document, entry->objectID());
            }
        },
        [this](QAction*) { return selectedEntry() && m_services.keyPairSheet; });
    addAction(
        QStringLiteral("addForwardingOption:"),
        [this, editedOption](const ActionSender& sender) {
            ConfigEntry* entry = selectedEntry();
            if (!entry) {
                return;
            }
            // The dialog is parented to the window and opened without blocking; it is set up
            // either to edit the resolved option or to add one to the entry.
            auto* dialog = new ForwardingDialog(m_window);
            if (const auto option = editedOption(sender.value)) {
                dialog->configureForEditing(m_document, *option);
            } else {
                dialog->configureForAdding(m_document, entry->objectID());
            }
            dialog->open();
        },
        hasEntry);
    addAction(
        QStringLiteral("addCustomKeyword:"),
        [this, editedOption](const ActionSender& sender) {
            ConfigEntry* entry = selectedEntry();
            if (!entry) {
                return;
            }
            auto* dialog = new CustomOptionDialog(m_services.manPageRunner, m_window);
            if (const auto option = editedOption(sender.value)) {
                dialog->configureForEditing(m_document, *option);
            } else {
                std::optional<Keyword> keyword;
                // A keyword name comes from the menu's most-used items. A non-string value, or a
                // name that Keyword::forKey maps to Unknown, leaves the editor with no keyword
                // chosen.
                if (sender.value.typeId() == QMetaType::QString && !sender.value.toString().isEmpty()) {
                    const Keyword named = Keyword::forKey(sender.value.toString());
                    if (named != Keyword::Unknown) {
                        keyword = named;
                    }
                }
                dialog->configureForAdding(m_document, entry->objectID(), keyword);
            }
            dialog->open();
        },
        hasEntry);
    addAction(
        QStringLiteral("addAppOption:"),
        [this](const ActionSender&) {
            auto* menu = new AppOptionsContextMenu(m_window, m_services, m_window);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(QCursor::pos());
        },
        [this](QAction*) { return selectedEntry() && !selectedEntry()->hasFeature(ConfigEntryFeature::global); });
    addAction(
        QStringLiteral("addOptionMenuValidate:"), [](const ActionSender&) {},
        [this](QAction* item) {
            if (!selectedEntry()) {
                return false;
            }
            return !(item && item->objectName() == QLatin1String("appOption"))
                || !selectedEntry()->hasFeature(ConfigEntryFeature::global);
        });
}

void AddOptionMenuResponder::chooseIdentityFile(const std::optional<ObjectID>& editing)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry || !m_window) {
        return;
    }
    auto* dialog = new QFileDialog(m_window, translated("Select file with identity private key."), Utils::sshDir());
    dialog->setObjectName(QStringLiteral("identityFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Editing replaces one option's path, so only one file may be picked; adding accepts several.
    dialog->setFileMode(editing ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    dialog->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The chosen path stays the link's own path instead of its target.
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    dialog->setLabelText(QFileDialog::Accept, translated("Select Key"));
    // The responder may be destroyed while the dialog is open; the guard then turns the selection
    // into a no-op.
    QPointer<AddOptionMenuResponder> guard(this);
    connect(dialog, &QFileDialog::filesSelected, this, [guard, editing](const QStringList& files) {
        if (guard) {
            guard->addIdentityFiles(files, editing);
        }
    });
    dialog->open();
}

void AddOptionMenuResponder::addIdentityFiles(const QStringList& paths, const std::optional<ObjectID>& editing)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry || paths.isEmpty()) {
        return;
    }
    // The id and the QPointers are captured because the questions below are asynchronous. The
    // document or window can go away between answers.
    const ObjectID entryID = entry->objectID();
    QPointer<ConfigFile> document(m_document);
    QPointer<QWidget> window(m_window);
    // Asks about the ".pub" files one after another, then adds every file in one edit.
    auto chosen = std::make_shared<QStringList>();
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [=](int index) {
        // If the document is gone, the chain stops and nothing is added.
        if (!document) {
            return;
        }
        // Every file has been asked about, so the collected paths become one edit.
        if (index == paths.size()) {
            // One edit, made in its turn among the application's edits.
            UserEdit::submitReported(
                document, document, [entryID, editing, files = *chosen](ConfigFile& current) -> EntryEdit::Result {
                    ConfigEntry* target = current.configEntry(entryID);
                    if (!target) {
                        return {};
                    }
                    // When editing and the option still exists, only the first chosen path is
                    // used. If the option is gone, the paths are added as new options instead.
                    KeyValue* edited = editing ? current.object<KeyValue>(*editing) : nullptr;
                    if (edited && !files.isEmpty()) {
                        // The chosen file is a literal path: spelled so that ssh reads exactly it.
                        return EntryEdit::changeOptionValue(*edited, ConfigValue::spelled(files.first()));
                    }
                    EntryEdit::Result result;
                    for (const QString& path : files) {
                        // Each path is added only while the previous addition reported done(), so
                        // the first one that does not ends the adding.
                        if (!edited && result.done()) {
                            result = EntryEdit::addLiteralOption(*target, Keyword::IdentityFile, path);
                        }
                    }
                    return result;
                });
            *next = nullptr;
            return;
        }
        const QString path = Utils::path(QUrl::fromLocalFile(paths[index]));
        const QFileInfo file(paths[index]);
        // No question is asked for a name without ".pub", when the warning is switched off, or
        // when the window is gone; the path is kept as it is. For example "id_ed25519.pub" is
        // asked about, "id_ed25519" is not.
        if (!file.fileName().endsWith(QLatin1String(".pub")) || Settings::manager().doNotShowPubExtWarning()
            || !window) {
            chosen->append(path);
            (*next)(index + 1);
            return;
        }
        // This drops the last four characters, the ".pub" of the file name, for the answer that
        // uses the name without the extension.
        const QString withoutExtension = path.chopped(4);
        auto* box = new QMessageBox(QMessageBox::Warning, translated("Public key selected"),
            translated("Public key selected"), QMessageBox::NoButton, window);
        box->setObjectName(QStringLiteral("publicKeySelectedAlert"));
        box->setInformativeText(translated(
            "You selected a file with the .pub extension. Do you want to use this file name or the file name "
            "without the extension?"));
        box->setTextFormat(Qt::PlainText);
        // The default button names completeBaseName: "id.pub" gives "id", and "a.b.pub" gives
        // "a.b". Choosing it keeps the path without ".pub".
        QPushButton* first = box->addButton(translated("Use %1").arg(file.completeBaseName()), QMessageBox::AcceptRole);
        box->addButton(translated("Use %1").arg(file.fileName()), QMessageBox::RejectRole);
        box->setDefaultButton(first);
        auto* suppress = new QCheckBox(translated("Don't show again"), box);
        box->setCheckBox(suppress);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // finished comes with any answer. Anything but the first button, including no button at
        // all, keeps the ".pub" path. The checkbox is saved whichever way the box closes.
        QObject::connect(box, &QMessageBox::finished, box, [=] {
            if (suppress->isChecked()) {
                Settings::manager().setDoNotShowPubExtWarning(true);
            }
            // The chain goes on from inside the box's handler, so the next question opens only
            // after this one is answered.
            chosen->append(box->clickedButton() == first ? withoutExtension : path);
            (*next)(index + 1);
        });
        box->open();
    };
    (*next)(0);
}
