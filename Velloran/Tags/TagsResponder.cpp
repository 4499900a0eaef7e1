#include "Tags/TagsResponder.h"

#include "App/Alert.h"
#include "App/DocumentsController.h"
#include "MainWindow/MainWindowController.h"
#include "Tags/TagsMenuItem.h"
#include "Tags/TagsMenuManager.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QAction>
#include <QCoreApplication>

TagsResponder::TagsResponder(std::function<QWidget*()> window, QObject* parent)
    : Responder(parent)
    , m_window(std::move(window))
{
    setObjectName(QStringLiteral("tagsResponder"));
    addAction(QStringLiteral("showTagsManager:"), [this](const ActionSender&) { showTagsManager(); });
    addAction(QStringLiteral("toggleTag:"), [this](const ActionSender& sender) {
        if (sender.value.metaType() == QMetaType::fromType<ConfigEntryTag>()) {
            toggleTag(sender.value.value<ConfigEntryTag>());
        }
    });
    addAction(
        QStringLiteral("populateTagsMenuItem:"), [](const ActionSender&) {},
        [this](QAction* item) {
            if (auto* tagsItem = qobject_cast<TagsMenuItem*>(item)) {
                tagsItem->refresh(TagsRepository::defaultRepository().tags(selectedEntry()));
            }
            return true;
        });
}

void TagsResponder::install()
{
    MainWindowController::registerResponderFactory(
        QStringLiteral("tags"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            QPointer<ConfigFile> document = context.document;
            return new TagsResponder(
                [document]() -> QWidget* {
                    DocumentsController* documents = DocumentsController::shared();
                    return documents && document ? documents->windowOf(document) : nullptr;
                },
                parent);
        });
}

void TagsResponder::showTagsManager()
{
    TagsMenuManager::openTagsManagerWindow(m_window ? m_window() : nullptr);
}

void TagsResponder::toggleTag(const ConfigEntryTag& tag)
{
    ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return;
    }
    TagsRepository& repo = TagsRepository::defaultRepository();
    try {
        if (auto* group = dynamic_cast<ConfigEntryGroup*>(entry)) {
            // Each child by itself: those that had the tag lose it, the others gain it.
            for (ConfigEntry* child : group->unorderedNonGroupEntries()) {
                repo.toggle(tag, child);
            }
        } else {
            repo.toggle(tag, entry);
        }
    } catch (const AppError& error) {
        Alert::inform(m_window ? m_window() : nullptr, QStringLiteral("tagToggleFailed"),
            QCoreApplication::translate("TagsResponder", "The tag cannot be changed."), error.localizedDescription());
    }
}
