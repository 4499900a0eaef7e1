/*
 * Handles the sidebar's create actions for one document: new entries (plain, from a template, or
 * from an outside host request), duplicates, new groups, and the dialogs for SSH command import
 * and include patterns. Each edit captures the selected entry's ID rather than the pointer and
 * looks it up again in its own turn, so an entry gone by then is passed as null. validate decides
 * which items are enabled. populateTemplates rebuilds the template section of a menu each time,
 * giving the first ten templates digit keys that TemplateKeys makes work inside the open popup.
 */
#include "Sidebar/CreateEntryResponder.h"

#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/InterfaceIdentifier.h"
#include "App/UserEdit.h"
#include "Components/PlainText.h"
#include "Sidebar/AddIncludePatternDialog.h"
#include "Sidebar/SSHCommandImportDialog.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// This property value marks the menu actions of the template section, so they can be removed on
// the next rebuild and matched by key.
constexpr int templateSectionTag = 1;

// Runs a template item of the open menu when its digit is pressed. The items show their digits as
// shortcuts, but Qt matches no shortcut of the items of a popup menu itself.
class TemplateKeys : public QObject {
public:
    explicit TemplateKeys(QMenu* menu)
        : QObject(menu)
    {
        setObjectName(QStringLiteral("templateKeys"));
        // The filter is a child of the menu and is destroyed with it.
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the digits of the main keyboard, without any modifier.
        if (key->modifiers() != Qt::NoModifier || key->key() < Qt::Key_0 || key->key() > Qt::Key_9) {
            return false;
        }
        auto* menu = static_cast<QMenu*>(watched);
        // The bare key code matches the shortcut set in populateTemplates; for example, Key_1
        // matches the first template.
        const QKeySequence digit(key->key());
        for (QAction* action : menu->actions()) {
            if (action->property("templateSection").toInt() == templateSectionTag && action->shortcut() == digit
                && action->isEnabled()) {
                // As a click does: the menu closes first, then the item runs.
                menu->hide();
                action->trigger();
                return true;
            }
        }
        // When no enabled template item has this digit, the menu handles the key itself.
        return false;
    }
};

} // namespace

CreateEntryResponder::CreateEntryResponder(ConfigFile* document, QObject* parent)
    : Responder(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("createEntryResponder"));
    addAction(QStringLiteral("createEntry:"), [this](const ActionSender& sender) {
        if (!m_document) {
            return;
        }
        // The entries the edit starts from, found again in its turn.
        const std::optional<ObjectID> after = selectedEntry() ? selectedEntryID() : std::nullopt;
        if (sender.value.metaType() == QMetaType::fromType<AppDelegate::HostRequest>()) {
            // A host asked for from outside: its name is a literal word, never config syntax.
            const auto request = sender.value.value<AppDelegate::HostRequest>();
            UserEdit::submitReported(m_document, this, [request, after](ConfigFile& document) {
                return EntryEdit::createHost(
                    document, UserEdit::entryOf(document, after), request.host, request.host, request.port);
            });
            return;
        }
        // A string value is the URI of a template entry (set by populateTemplates). An unknown
        // URI, or any other value, creates a plain entry.
        const std::optional<ObjectID> templateID = sender.value.metaType() == QMetaType::fromType<QString>()
                && m_document->object<ConfigEntry>(sender.value.toString())
            ? std::optional(m_document->object<ConfigEntry>(sender.value.toString())->objectID())
            : std::nullopt;
        UserEdit::submitReported(m_document, this, [after, templateID](ConfigFile& document) {
            return EntryEdit::createEntry(
                document, UserEdit::entryOf(document, after), UserEdit::entryOf(document, templateID));
        });
    });
    addAction(QStringLiteral("duplicateEntry:"), [this](const ActionSender&) {
        // The ID is read even when nothing is selected, but it is used only when an entry is
        // selected.
        if (const std::optional<ObjectID> entry = selectedEntryID(); selectedEntry() && m_document) {
            UserEdit::submitReported(m_document, this, [entry](ConfigFile& document) -> EntryEdit::Result {
                ConfigEntry* original = UserEdit::entryOf(document, entry);
                // The original serves both as the placement and as the template.
                return original ? EntryEdit::createEntry(document, original, original) : EntryEdit::Result();
            });
        }
    });
    addAction(QStringLiteral("createGroup:"), [this](const ActionSender&) {
        if (m_document) {
            UserEdit::submitReported(
                m_document, this, [after = selectedEntry() ? selectedEntryID() : std::nullopt](ConfigFile& document) {
                    return EntryEdit::createGroup(document, UserEdit::entryOf(document, after));
                });
        }
    });
    addAction(QStringLiteral("showImportSSHCommand:"), [this](const ActionSender&) {
        if (!m_document) {
            return;
        }
        auto* dialog = new SSHCommandImportDialog(m_document, UserEdit::windowOf(m_document));
        QPointer<CreateEntryResponder> self(this);
        // placeAfter is called later, when the dialog asks for it; the guard makes it return null
        // once the responder is gone.
        dialog->placeAfter = [self]() -> ConfigEntry* { return self ? self->selectedEntry() : nullptr; };
        dialog->open();
    });
    addAction(QStringLiteral("showAddIncludePattern:"), [this](const ActionSender&) {
        if (!m_document) {
            return;
        }
        auto* dialog = new AddIncludePatternDialog(m_document, UserEdit::windowOf(m_document));
        dialog->open();
    });
}

bool CreateEntryResponder::validate(const QString& selector, QAction* item) const
{
    if (!respondsTo(selector)) {
        return false;
    }
    const ConfigEntry* entry = selectedEntry();
    const QString id = InterfaceIdentifier::of(item);
    // The duplicate item, found by identifier or by selector, needs a selected entry of the main
    // file that is neither a group nor the global entry.
    if (id == InterfaceIdentifier::duplicate || selector == QLatin1String("duplicateEntry:")) {
        return entry && entry->hasFeature(ConfigEntryFeature::mainConfigContent) && !entry->isGroup()
            && !entry->hasFeature(ConfigEntryFeature::global);
    }
    // The entry context menu's New item needs a selected entry of the main file.
    if (id == InterfaceIdentifier::entryContextNew) {
        return entry && entry->hasFeature(ConfigEntryFeature::mainConfigContent);
    }
    // Every other selector this responder handles needs only a document.
    return m_document != nullptr;
}

void CreateEntryResponder::populateTemplates(QMenu* menu) const
{
    // Template items from an earlier call are removed first, so a menu populated again does not
    // grow; deleteLater defers each deletion to the event loop.
    for (QAction* action : menu->actions()) {
        if (action->property("templateSection").toInt() == templateSectionTag) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    if (!m_document) {
        return;
    }
    const QList<ConfigEntry*> templates = m_document->fetch(FetchConfiguration<>::templateEntries().fetchRequest);
    if (templates.isEmpty()) {
        return;
    }
    auto mark = [](QAction* action) {
        action->setProperty("templateSection", templateSectionTag);
        return action;
    };
    // A menu gets only one key filter, found by its object name.
    if (!menu->findChild<QObject*>(QStringLiteral("templateKeys"), Qt::FindDirectChildrenOnly)) {
        new TemplateKeys(menu);
    }
    mark(menu->addSeparator());
    QAction* heading = mark(menu->addAction(QCoreApplication::translate("Sidebar", "Create Host from Template")));
    heading->setEnabled(false);
    QPointer<QMenu> guardedMenu(menu);
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const ConfigEntry* entry = templates[i];
        // The item text is indented under the disabled heading.
        auto* action = mark(menu->addAction(QStringLiteral("    ") + PlainText::actionText(entry->alias())));
        action->setObjectName(QStringLiteral("templateItem"));
        action->setData(entry->objectID().uriRepresentation());
        if (i < 10) {
            // Keys of this menu only (TemplateKeys): the action belongs to the menu, not to the window.
            action->setShortcut(QKeySequence(Qt::Key_1 + int(i == 9 ? -1 : i)));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        // The item's data (the template's URI) goes to createEntry: through the router of the
        // menu's parent window; when the menu is gone, or no router is found, the global sender is
        // used instead.
        QObject::connect(action, &QAction::triggered, menu, [guardedMenu, action] {
            if (ActionRouter* router = ActionRouter::forWindow(guardedMenu ? guardedMenu->parentWidget() : nullptr)) {
                router->send(QStringLiteral("createEntry:"), action->data());
            } else {
                ActionRouter::sendAction(QStringLiteral("createEntry:"), action->data());
            }
        });
    }
}
