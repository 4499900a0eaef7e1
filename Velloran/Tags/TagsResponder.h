#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"
#include "Tags/TagsManager.h"

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QPointer>

class QWidget;

// The tags commands of a main window: "showTagsManager:" opens the tags manager over the window,
// "toggleTag:" (the tag as the sender's value) puts the tag on or takes it off the selected entry (on
// each child of a selected group that is not a group), and "populateTagsMenuItem:" keeps the tags menu
// item current when it is validated.
class TagsResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    // window: where the tags manager opens and where failures are shown; documents: the open
    // configurations the tags manager works on.
    explicit TagsResponder(
        std::function<QWidget*()> window, TagsManager::Documents documents = {}, QObject* parent = nullptr);

    void showTagsManager();
    void toggleTag(const ConfigEntryTag& tag);

private:
    std::function<QWidget*()> m_window;
    TagsManager::Documents m_documents;
};
