#include "Tags/TagsResponder.h"

#include "App/UserEdit.h"
#include "Tags/TagsMenuItem.h"
#include "Tags/TagsMenuManager.h"

#include "VelloranCore/Edit/EntryEdit.h"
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
            if (sender.value.metaType() == QMetaType::fromType<ConfigEntryTag>()) {
                toggleTag(sender.value.value<ConfigEntryTag>());
            }
        },
        [this](QAction*) { return selectedEntry() != nullptr; });
    addAction(
        QStringLiteral("populateTagsMenuItem:"), [](const ActionSender&) {},
        [this](QAction* item) {
            if (auto* tagsItem = qobject_cast<TagsMenuItem*>(item)) {
                tagsItem->refresh(TagsRepository::defaultRepository().tags(selectedEntry()));
            }
            return true;
        });
}

void TagsResponder::showTagsManager()
{
    TagsMenuManager::openTagsManagerWindow(m_window ? m_window() : nullptr, m_documents);
}

void TagsResponder::toggleTag(const ConfigEntryTag& tag)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    // On a group each child by itself: those that had the tag lose it, the others gain it.
    const QList<ConfigEntry*> targets = entry->isGroup()
        ? dynamic_cast<ConfigEntryGroup*>(entry)->unorderedNonGroupEntries()
        : QList<ConfigEntry*> { entry };
    QWidget* window = m_window ? m_window() : nullptr;
    for (ConfigEntry* target : targets) {
        if (!UserEdit::report(window, EntryEdit::toggleTag(*target, tag))) {
            return;
        }
    }
}
