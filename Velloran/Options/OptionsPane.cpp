/*
 * Puts the options outline into the detail pane with no margins and passes focus to it. The
 * context constructor subscribes to the sidebar's selection and forwards each selected entry, with
 * the context's document, to the outline.
 */
#include "Options/OptionsPane.h"

#include "Options/OptionsOutlineView.h"

#include <QVBoxLayout>

OptionsPane::OptionsPane(const OptionsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_outline(new OptionsOutlineView(services, this))
{
    setObjectName(QStringLiteral("optionsPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline);
    // Focus given to the pane goes to the outline, which answers the outline's commands while it
    // has focus.
    setFocusProxy(m_outline);
}

OptionsPane::OptionsPane(const MainWindowContext& context, const OptionsServices& services, QWidget* parent)
    : OptionsPane(services, parent)
{
    // Without a selection subject, the pane changes entry only through setEntry().
    if (!context.selectedEntrySubject) {
        return;
    }
    // Guarded pointers let a deleted document be passed on as null, and stop the callback once the
    // pane is gone.
    QPointer<ConfigFile> document = context.document;
    QPointer<OptionsPane> guard(this);
    context.selectedEntrySubject
        ->sink([guard, document](const std::optional<ObjectID>& entry) {
            if (guard) {
                guard->setEntry(document, entry);
            }
        })
        .store(m_cancellables);
}

OptionsPane::~OptionsPane() = default;

void OptionsPane::setEntry(ConfigFile* document, const std::optional<ObjectID>& entry)
{
    m_outline->setEntry(document, entry);
}
