#include "Detail/ConfigEntryDetailView.h"

#include "App/ActionRouter.h"
#include "App/TextEditResponder.h"
#include "App/UserEdit.h"
#include "Components/AdaptableTextView.h"
#include "Components/ImageSymbol.h"
#include "Detail/GroupDetailGridView.h"
#include "Detail/NoSelectionPlaceholderView.h"
#include "Icons/EntryPresentation.h"
#include "MainWindow/EntryTree.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Ends the typing undo step when a field loses the focus.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject* parent, std::function<void()> focusOut)
        : QObject(parent)
        , m_focusOut(std::move(focusOut))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            m_focusOut();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_focusOut;
};

} // namespace

ConfigEntryDetailView::ConfigEntryDetailView(DetailServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("detail"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_placeholder = new NoSelectionPlaceholderView(this);
    layout->addWidget(m_placeholder);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("detailContent"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 12, 0, 0);
    content->setSpacing(4);
    layout->addWidget(m_content, 1);

    m_aliasRow = new QWidget(m_content);
    m_aliasRow->setObjectName(QStringLiteral("aliasStackView"));
    auto* aliasLayout = new QHBoxLayout(m_aliasRow);
    aliasLayout->setContentsMargins(20, 0, 20, 0);
    m_iconButton = new QToolButton(m_aliasRow);
    m_iconButton->setObjectName(QStringLiteral("entryIconButton"));
    m_iconButton->setToolTip(tr("Choose Icon"));
    m_iconButton->setAccessibleName(tr("Choose Icon"));
    m_iconButton->setIconSize(QSize(28, 28));
    m_iconButton->setAutoRaise(true);
    aliasLayout->addWidget(m_iconButton);
    m_alias = new QLineEdit(m_aliasRow);
    m_alias->setObjectName(QStringLiteral("aliasTextField"));
    QFont aliasFont = m_alias->font();
    aliasFont.setPointSizeF(aliasFont.pointSizeF() * 1.5);
    m_alias->setFont(aliasFont);
    m_alias->setFrame(false);
    m_alias->setAccessibleName(tr("Alias"));
    aliasLayout->addWidget(m_alias, 1);
    content->addWidget(m_aliasRow);

    m_baseOptions = new QWidget(m_content);
    m_baseOptions->setObjectName(QStringLiteral("baseOptionsStackView"));
    auto* baseLayout = new QFormLayout(m_baseOptions);
    baseLayout->setContentsMargins(20, 4, 20, 4);
    baseLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    baseLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto addField = [&](const QString& objectName, const QString& label, const QString& placeholder) {
        auto* field = new QLineEdit(m_baseOptions);
        field->setObjectName(objectName);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(label);
        baseLayout->addRow(label, field);
        // A value is judged and stored when editing ends, never half-typed.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { baseOptionEdited(field); });
        connect(field, &QLineEdit::textEdited, this, [this] { watchCommandsWhileEditing(); });
        return field;
    };
    m_hostName = addField(QStringLiteral("hostNameField"), QStringLiteral("HostName"), tr("Host name or address"));
    m_user = addField(QStringLiteral("userField"), QStringLiteral("User"), tr("User name"));
    m_port = addField(QStringLiteral("portField"), QStringLiteral("Port"), QStringLiteral("22"));
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 40);
    m_globalNote = new QLabel(tr("Set before the first host: applies to every host."), m_baseOptions);
    m_globalNote->setObjectName(QStringLiteral("globalBaseOptionsNote"));
    m_globalNote->setWordWrap(true);
    m_globalNote->setForegroundRole(QPalette::PlaceholderText);
    baseLayout->addRow(m_globalNote);
    updateFieldColours();
    content->addWidget(m_baseOptions);

    m_notesArea = new QWidget(m_content);
    m_notesArea->setObjectName(QStringLiteral("notesView"));
    auto* notesLayout = new QVBoxLayout(m_notesArea);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    m_notes = new AdaptableTextView(m_notesArea);
    m_notes->setObjectName(QStringLiteral("commentTextView"));
    m_notes->setInsets(QMargins(20, 4, 0, 4));
    m_notes->setPlaceholder(tr("Add notes/comments here - The first line will be displayed as a tooltip."));
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 12);
    m_notes->setAccessibleName(tr("Notes"));
    notesLayout->addWidget(m_notes);
    content->addWidget(m_notesArea);

    m_groupContainer = new QWidget(m_content);
    m_groupContainer->setObjectName(QStringLiteral("groupDetailContainerView"));
    m_groupLayout = new QVBoxLayout(m_groupContainer);
    m_groupLayout->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_groupContainer, 100);
    content->addStretch(1);

    connect(m_alias, &QLineEdit::textEdited, this, &ConfigEntryDetailView::aliasEdited);
    connect(m_alias, &QLineEdit::editingFinished, this, &ConfigEntryDetailView::aliasFinished);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &ConfigEntryDetailView::notesEdited);
    m_notes->installEventFilter(new FocusWatcher(this, [this] { closeTypingGroup(); }));
    connect(m_iconButton, &QToolButton::clicked, this, &ConfigEntryDetailView::showIconPicker);
    setTabOrder(m_iconButton, m_alias);
    setTabOrder(m_alias, m_hostName);
    setTabOrder(m_hostName, m_user);
    setTabOrder(m_user, m_port);
    setTabOrder(m_port, m_notes);
    updateView();
}

ConfigEntryDetailView::~ConfigEntryDetailView()
{
    // The fields lose the focus while they are destroyed: that ends no edit of a view that is gone.
    for (QLineEdit* field : { m_alias, m_hostName, m_user, m_port }) {
        field->disconnect(this);
    }
    closeTypingGroup();
}

void ConfigEntryDetailView::setContext(const MainWindowContext& context)
{
    m_context = context;
    if (m_services.optionsView) {
        m_options = m_services.optionsView(context, m_content);
        if (m_options) {
            static_cast<QVBoxLayout*>(m_content->layout())->insertWidget(3, m_options, 100);
        }
    }
    if (context.selectedEntrySubject) {
        QPointer<ConfigEntryDetailView> self(this);
        context.selectedEntrySubject
            ->sink([self](const std::optional<ObjectID>& entry) {
                if (self) {
                    self->showEntry(entry);
                }
            })
            .store(m_cancellables);
    }
    if (context.document) {
        // The old store's entries go with a revert: nothing of it may stay on screen.
        connect(context.document, &InMemoryDocument::willRevert, this, [this] {
            // What a naming had to tell goes with the edits.
            m_naming.reset();
            showEntry(std::nullopt);
        });
    }
}

ConfigEntry* ConfigEntryDetailView::configEntry() const
{
    return m_entry && m_context.document ? m_context.document->configEntry(*m_entry) : nullptr;
}

void ConfigEntryDetailView::showEntry(const std::optional<ObjectID>& id)
{
    closeTypingGroup();
    if (m_naming && m_naming->entry() != id) {
        endNaming();
    }
    // A value still being typed belongs to the entry shown so far: judged for it before another shows.
    for (QLineEdit* field : { m_hostName, m_user, m_port }) {
        if (field->hasFocus() && m_entry != id) {
            baseOptionEdited(field);
        }
    }
    m_entry = id;
    m_observation.cancel();
    ConfigEntry* entry = configEntry();
    if (entry && entry->store()) {
        QPointer<ConfigEntryDetailView> self(this);
        m_observation = entry->store()->observe(entry, [self](const StoreChange&) {
            if (!self || self->m_refreshScheduled) {
                return;
            }
            self->m_refreshScheduled = true;
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) {
                        self->m_refreshScheduled = false;
                        self->refreshFields();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    updateView();
    if (entry) {
        const bool group = entry->isGroup();
        m_alias->setPlaceholderText(group ? tr("Group name") : tr("Host alias"));
        if (entry->alias().isEmpty() && m_alias->isEnabled()) {
            m_alias->setFocus(Qt::OtherFocusReason);
        }
    }
}

void ConfigEntryDetailView::refreshFields()
{
    const ConfigEntry* entry = configEntry();
    m_updating = true;
    // A field the user types in keeps the text typed; one that only has the focus (a new host's)
    // shows a name given elsewhere (by a script). A field whose text waits its turn among the edits keeps
    // it too: what is stored meanwhile (a name given before, taken back while the next is judged) is not
    // what the field will write.
    if (entry && m_aliasEditsWaiting == 0 && (!m_alias->hasFocus() || !m_alias->isModified())
        && m_alias->text() != entry->alias()) {
        m_alias->setText(entry->alias());
    }
    const QString notes = entry ? entry->comment().value_or(QString()) : QString();
    if (entry && !m_notesTyping && !m_notes->hasFocus() && m_notes->toPlainText() != notes) {
        m_notes->setPlainText(notes);
    }
    m_updating = false;
    showStoredBaseOptions();
    updateIconButton();
}

void ConfigEntryDetailView::changeEvent(QEvent* event)
{
    // The pane's palette may change while it is being built, before the fields exist.
    if (event->type() == QEvent::PaletteChange && m_baseOptions) {
        updateFieldColours();
    }
    QWidget::changeEvent(event);
}

void ConfigEntryDetailView::updateFieldColours()
{
    for (QLineEdit* field : { m_hostName, m_user, m_port }) {
        QPalette colours = field->palette();
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            colours.setColor(group, QPalette::Base, palette().color(group, QPalette::AlternateBase));
        }
        field->setPalette(colours);
    }
}

void ConfigEntryDetailView::showStoredBaseOptions(bool evenWhileTyping)
{
    const ConfigEntry* entry = configEntry();
    if (!entry) {
        return;
    }
    m_updating = true;
    const auto show = [evenWhileTyping](QLineEdit* field, const QString& text) {
        if ((evenWhileTyping || !field->hasFocus()) && field->text() != text) {
            field->setText(text);
        }
    };
    for (QLineEdit* field : { m_hostName, m_user, m_port }) {
        show(field, storedText(field));
    }
    m_updating = false;
}

QString ConfigEntryDetailView::storedText(const QLineEdit* field) const
{
    const ConfigEntry* entry = configEntry();
    // The value as the file spells it: the field takes it back in the same syntax.
    return entry ? EntryEdit::fieldText(*entry, fieldOf(field)) : QString();
}

EntryEdit::Field ConfigEntryDetailView::fieldOf(const QLineEdit* field) const
{
    if (field == m_hostName) {
        return EntryEdit::Field::hostName;
    }
    return field == m_user ? EntryEdit::Field::user : EntryEdit::Field::port;
}

void ConfigEntryDetailView::baseOptionEdited(QLineEdit* field)
{
    ConfigEntry* entry = configEntry();
    if (!entry || m_updating) {
        return;
    }
    // Text equal to what the field shows changes nothing; empty text removes the line.
    const QString text = field->text().trimmed();
    if (text == storedText(field)) {
        showStoredText(field);
        return;
    }
    // The field keeps the text typed until the edit is made or refused, then shows the stored value, new
    // or old, unless another edit of it is still on its way.
    ++m_fieldEditsWaiting;
    UserEdit::submit(
        this,
        [document = QPointer(m_context.document), id = entry->objectID(), which = fieldOf(field), text] {
            ConfigEntry* edited = document ? document->configEntry(id) : nullptr;
            return edited ? EntryEdit::setField(*edited, which, text) : EntryEdit::Result();
        },
        [this, field](const EntryEdit::Result& result) {
            --m_fieldEditsWaiting;
            UserEdit::report(window(), result);
            if (m_fieldEditsWaiting == 0) {
                showStoredText(field);
            }
        });
}

void ConfigEntryDetailView::showStoredText(QLineEdit* field)
{
    m_updating = true;
    field->setText(storedText(field));
    m_updating = false;
}

void ConfigEntryDetailView::updateView()
{
    const ConfigEntry* entry = configEntry();
    m_placeholder->setVisible(!entry);
    m_content->setVisible(entry != nullptr);
    if (m_grid) {
        m_grid->deleteLater();
        m_groupLayout->removeWidget(m_grid);
        m_grid = nullptr;
    }
    m_groupContainer->hide();
    if (!entry) {
        return;
    }
    const bool global = entry->hasFeature(ConfigEntryFeature::global);
    const bool group = entry->isGroup();
    m_updating = true;
    m_alias->setText(global ? EntryPresentation::title(*entry) : entry->alias());
    m_notes->setPlainText(entry->comment().value_or(QString()));
    m_updating = false;
    m_alias->setEnabled(!global && !entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include)));
    // A group's note has no place in the file (a comment above its line belongs to the next host).
    m_notesArea->setVisible(!global && !group);
    // HostName, User or Port before the first host applies to every host: the global entry offers only
    // the fields of lines the file already has.
    auto* baseLayout = static_cast<QFormLayout*>(m_baseOptions->layout());
    baseLayout->setRowVisible(m_hostName, !global || entry->hostName());
    baseLayout->setRowVisible(m_user, !global || entry->user());
    baseLayout->setRowVisible(m_port, !global || entry->port());
    const bool anyGlobal = global && (entry->hostName() || entry->user() || entry->port());
    baseLayout->setRowVisible(m_globalNote, anyGlobal);
    m_baseOptions->setVisible(!group && (!global || anyGlobal));
    showStoredBaseOptions(true);
    m_iconButton->setVisible(!global && !entry->hasFeature(ConfigEntryFeature::isRootGroup));
    if (m_options) {
        m_options->setVisible(!group);
    }
    // A read-only document's values can be read and copied, never changed.
    const bool readOnly = m_context.document && m_context.document->isReadOnly();
    for (QLineEdit* field : { m_alias, m_hostName, m_user, m_port }) {
        field->setReadOnly(readOnly);
    }
    for (QLineEdit* field : { m_hostName, m_user, m_port }) {
        field->setClearButtonEnabled(!readOnly);
    }
    m_notes->setReadOnly(readOnly);
    if (m_options) {
        m_options->setEnabled(!readOnly);
    }
    updateIconButton();
    if (const auto* asGroup = dynamic_cast<const ConfigEntryGroup*>(entry)) {
        const auto* tree = dynamic_cast<const EntryTree*>(m_context.treeController.data());
        const QList<ConfigEntry*> members = tree ? tree->filteredChildEntries(asGroup) : asGroup->childEntries();
        m_grid = new GroupDetailGridView(m_context.document, *asGroup, members, m_groupContainer);
        m_groupLayout->addWidget(m_grid);
        m_groupContainer->show();
    }
}

void ConfigEntryDetailView::updateIconButton()
{
    const ConfigEntry* entry = configEntry();
    QIcon icon;
    if (entry && entry->icon() && !entry->icon()->isEmpty() && !entry->icon()->endsWith(QStringLiteral("=="))) {
        icon = EntryPresentation::customIcon(*entry->icon(), palette());
    }
    m_iconButton->setIcon(icon.isNull() ? ImageSymbol(ImageSymbol::photo).icon() : icon);
    m_iconButton->setEnabled(
        static_cast<bool>(m_services.iconPicker) && m_context.document && !m_context.document->isReadOnly());
}

void ConfigEntryDetailView::openTypingGroup()
{
    Store* store = m_context.document ? m_context.document->managedObjectContext() : nullptr;
    if (m_typing || !store) {
        return;
    }
    store->undoStack().beginGroup(tr("Typing"));
    m_typing = true;
    m_typingStack = &store->undoStack();
    // A command of the window (New Host, Delete, the document's Undo) is an edit of its own: the typing
    // step ends before it. The field's own editing commands (paste, cut) are part of the typing.
    if (ActionRouter* router = ActionRouter::forWindow(this)) {
        m_commandWatch
            = connect(router, &ActionRouter::commandWillRun, this, [this](const QString&, Responder* target) {
                  if (!qobject_cast<TextEditResponder*>(target)) {
                      closeTypingGroup();
                  }
              });
    }
}

void ConfigEntryDetailView::watchCommandsWhileEditing()
{
    ActionRouter* router = ActionRouter::forWindow(this);
    if (m_fieldCommandWatch || !router) {
        return;
    }
    // A command of the window (Save, Connect, Quit) takes the field's text as it stands: a shortcut
    // does not end the editing, so the value is judged first, as leaving the field would.
    m_fieldCommandWatch
        = connect(router, &ActionRouter::commandWillRun, this, [this](const QString&, Responder* target) {
              if (qobject_cast<TextEditResponder*>(target)) {
                  return;
              }
              for (QLineEdit* field : { m_hostName, m_user, m_port }) {
                  if (field->hasFocus()) {
                      baseOptionEdited(field);
                  }
              }
          });
}

void ConfigEntryDetailView::closeTypingGroup()
{
    if (!m_typing) {
        return;
    }
    m_typing = false;
    disconnect(m_commandWatch);
    if (auto* stack = qobject_cast<UndoStack*>(m_typingStack.data())) {
        stack->endGroup();
    }
    m_typingStack = nullptr;
}

void ConfigEntryDetailView::aliasEdited(const QString& text)
{
    ConfigEntry* entry = configEntry();
    if (!entry || m_updating) {
        return;
    }
    // A line break is refused at once; any other text ssh would not read as meant is held back while
    // typing and judged when editing ends.
    if (ConfigValueCheck::markerProblem(text)) {
        UserEdit::report(window(), EntryEdit::rename(*entry, text), [this](const QString&) {
            // The field shows what is stored again.
            m_updating = true;
            if (const ConfigEntry* current = configEntry()) {
                m_alias->setText(current->alias());
            }
            m_updating = false;
        });
        return;
    }
    if (m_aliasTyping) {
        // Named with the name waiting, or after it when that one's text was taken already.
        m_aliasTypedMeanwhile = true;
        return;
    }
    if (ConfigValueCheck::aliasProblem(text, entry)) {
        return;
    }
    // Named in its turn among the application's edits, under the text as it stands when the turn comes:
    // keys typed while the name waits are named with it. The field keeps what is typed meanwhile.
    m_aliasTyping = true;
    ++m_aliasEditsWaiting;
    const auto named = std::make_shared<std::optional<QString>>();
    UserEdit::submit(
        this,
        [this, id = entry->objectID(), editing = m_aliasEditing, named] {
            // Taken once, so that every try of the edit gives the same name.
            if (!*named) {
                *named = m_alias->text();
                m_aliasTypedMeanwhile = false;
            }
            return nameAsTyped(id, editing, **named);
        },
        [this, editing = m_aliasEditing](const EntryEdit::Result& result) {
            m_aliasTyping = false;
            // Keys typed after the name was taken are named in a turn of their own.
            if (std::exchange(m_aliasTypedMeanwhile, false) && result.done() && editing == m_aliasEditing) {
                aliasEdited(m_alias->text());
            }
            // The field is still typed in: its text stays.
            --m_aliasEditsWaiting;
        });
}

EntryEdit::Result ConfigEntryDetailView::nameAsTyped(const ObjectID& id, int editing, const QString& text)
{
    ConfigEntry* entry = configEntry();
    // The editing ended before the turn came (its end names the host), or another entry is shown.
    if (!entry || entry->objectID() != id || editing != m_aliasEditing || ConfigValueCheck::aliasProblem(text, entry)) {
        return {};
    }
    if (!m_naming && NewHostNaming::isFor(*entry)) {
        closeTypingGroup();
        m_naming.emplace(*entry, tr("Typing"));
    }
    if (m_naming) {
        // Named anew under the whole text, each name an undo step in place of the one before; what the
        // user should know waits for the end of the editing: an alert must not take the focus mid-word.
        return m_naming->name(text);
    }
    openTypingGroup();
    // A name refused on the way (a rename that would leave a host's options without the IgnoreUnknown
    // line they need, until the name is typed whole) is held back too: the field keeps what is typed,
    // and the name is judged when editing ends.
    const EntryEdit::Result result = EntryEdit::rename(*entry, text);
    if (result.refused() && EditQueue::refusalStands()) {
        closeTypingGroup();
    }
    return result;
}

void ConfigEntryDetailView::aliasFinished()
{
    closeTypingGroup();
    // A name typed and still waiting its turn names nothing: this one is the editing's last.
    ++m_aliasEditing;
    auto naming = std::make_shared<std::optional<NewHostNaming>>(std::move(m_naming));
    m_naming.reset();
    ConfigEntry* entry = configEntry();
    if (!entry || m_updating || !m_alias->isEnabled()) {
        return;
    }
    // The field is no longer typed in: once the name is made or refused, a name given elsewhere shows in it.
    m_alias->setModified(false);
    ++m_aliasEditsWaiting;
    UserEdit::submit(
        this,
        [document = QPointer(m_context.document), id = entry->objectID(), text = m_alias->text(), naming] {
            ConfigEntry* named = document ? document->configEntry(id) : nullptr;
            EntryEdit::Result result;
            if (named && text != named->alias()) {
                // Text held back while typing is judged now: made, or refused with its reason.
                result = *naming ? (*naming)->name(text) : EntryEdit::rename(*named, text);
            } else if (*naming) {
                result.note = (*naming)->note();
            }
            return result;
        },
        [this](const EntryEdit::Result& result) {
            UserEdit::report(window(), result);
            // The last name waiting is made or refused: the field shows what is stored, unless it is typed
            // in again.
            if (--m_aliasEditsWaiting == 0) {
                refreshFields();
            }
        });
}

void ConfigEntryDetailView::endNaming()
{
    EntryEdit::Result named;
    named.note = m_naming->note();
    m_naming.reset();
    UserEdit::report(window(), named);
}

void ConfigEntryDetailView::notesEdited()
{
    ConfigEntry* entry = configEntry();
    if (!entry || m_updating || entry->hasFeature(ConfigEntryFeature::global) || entry->isGroup()) {
        return;
    }
    if (m_notesTyping) {
        // Written with the text waiting, or after it when that one's text was taken already.
        m_notesTypedMeanwhile = true;
        return;
    }
    // Written in its turn among the application's edits, with the text as it stands when the turn comes:
    // keys typed while it waits are written with it. The notes keep what is typed meanwhile.
    m_notesTyping = true;
    const auto written = std::make_shared<std::optional<QString>>();
    UserEdit::submit(
        this,
        [this, id = entry->objectID(), written]() -> EntryEdit::Result {
            ConfigEntry* edited = configEntry();
            if (!edited || edited->objectID() != id) {
                return {};
            }
            // Taken once, so that every try of the edit writes the same text.
            if (!*written) {
                QString text = m_notes->toPlainText();
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                *written = text;
                m_notesTypedMeanwhile = false;
            }
            openTypingGroup();
            const EntryEdit::Result result = EntryEdit::setComment(*edited, **written);
            if (result.refused() && EditQueue::refusalStands()) {
                closeTypingGroup();
            }
            return result;
        },
        [this](const EntryEdit::Result& result) {
            m_notesTyping = false;
            const bool applied = UserEdit::report(window(), result, [this](const QString&) {
                m_updating = true;
                if (const ConfigEntry* current = configEntry()) {
                    m_notes->setPlainText(current->comment().value_or(QString()));
                }
                m_updating = false;
            });
            // Keys typed after the text was taken are written in a turn of their own.
            if (std::exchange(m_notesTypedMeanwhile, false) && applied) {
                notesEdited();
                return;
            }
            // Nothing waits: notes no longer typed in show what is stored.
            refreshFields();
        });
}

void ConfigEntryDetailView::showIconPicker()
{
    const ConfigEntry* entry = configEntry();
    const auto& picker = m_services.iconPicker;
    if (!entry || !picker) {
        return;
    }
    QPointer<ConfigEntryDetailView> self(this);
    picker(m_iconButton, entry->isGroup(), [self](const std::optional<QString>& name) {
        if (!self) {
            return;
        }
        if (ActionRouter* router = ActionRouter::forWindow(self)) {
            router->send(QStringLiteral("setEntryIconWithIconName:"), name ? QVariant(*name) : QVariant());
        }
        self->updateIconButton();
    });
}
