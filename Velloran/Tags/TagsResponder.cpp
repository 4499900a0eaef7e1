/*
 * Registers the tag commands on a main window's responder chain. "toggleTag:" is enabled only
 * while an entry is selected. "populateTagsMenuItem:" does nothing when sent; its validator is
 * what refreshes a TagsMenuItem with the selected entry's tags. Tag changes are submitted as one
 * reported edit of the entry's document.
 */
#include "Tags/TagsResponder.h"

#include "App/UserEdit.h"
#include "Tags/TagsMenuItem.h"
#include "Tags/TagsMenuManager.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QAction>

TagsResponder::TagsResponder(std::function<QWidget*()> window, TagsManager::Documents documents, QObject* parent)
    : Responder(parent)
    , m_window(std::move(window))
    , m_documents(std::move(documents))
{
    setObjectName(QStringLiteral("tagsResponder"));
    addAction(QStringLiteral("showTagsManager:"), [this](const ActionSender&) { showTagsManager(); });
    addAction(
        QStringLiteral("toggleTag:"),
        [this](const ActionSender& sender) {
            // Values that are not a ConfigEntryTag are ignored.
            if (sender.value.metaType() == QMetaType::fromType<ConfigEntryTag>()) {
                toggleTag(sender.value.value<ConfigEntryTag>());
            }
        },
        [this](QAction*) { return selectedEntry() != nullptr; });
    addAction(
        QStringLiteral("populateTagsMenuItem:"), [](const ActionSender&) {},
        [this](QAction* item) {
            if (auto* tagsItem = qobject_cast<TagsMenuItem*>(item)) {
                // Validation is where the refresh happens, and it always reports true.
                tagsItem->refresh(TagsRepository::defaultRepository().tags(selectedEntry()));
            }
            return true;
        });
}

void TagsResponder::showTagsManager()
{
    // With no window function the tags manager opens with no parent window.
    TagsMenuManager::openTagsManagerWindow(m_window ? m_window() : nullptr, m_documents);
}

void TagsResponder::toggleTag(const ConfigEntryTag& tag)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    // On a group each child by itself: those that had the tag lose it, the others gain it. One edit, made
    // in its turn among the application's edits.
    UserEdit::submitReported(ConfigFile::of(entry->store()), this, [id = entry->objectID(), tag](ConfigFile& document) {
        ConfigEntry* current = document.configEntry(id);
        const QList<ConfigEntry*> targets = current && current->isGroup()
            ? dynamic_cast<ConfigEntryGroup*>(current)->unorderedNonGroupEntries()
            : QList<ConfigEntry*> { current };
        EntryEdit::Result result;
        for (ConfigEntry* target : targets) {
            // Toggling goes on only while the result reports done, so the first result that is not
            // done skips the remaining children and is returned.
            if (target && result.done()) {
                result = EntryEdit::toggleTag(*target, tag);
            }
        }
        return result;
    });
}
