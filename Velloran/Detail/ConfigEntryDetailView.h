#pragma once

#include "Detail/DetailServices.h"
#include "MainWindow/MainWindowContext.h"

#include "Platform/Foundation/AnyCancellable.h"
#include "Platform/Store/ObservationToken.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Edit/NewHostNaming.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AdaptableTextView;
class GroupDetailGridView;
class NoSelectionPlaceholderView;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The right pane of the main window: the selected entry's alias, icon, HostName, User, Port and
// notes (a host's; a group has none), its options (the
// options view of its services) and, for a group, the grid of its hosts; the
// placeholder while nothing is selected. The entry is followed by id: after a revert or a deletion
// the pane shows what the selection is then.
//
// The alias and the notes are written to the entry as the user types; a refused text (a line break
// in the alias, a NUL) is reported and the field shows the stored value again. Typing from focus-in
// to the end of editing is one undo step. Notes turn CR LF into LF. A host without a name (a copy, a
// new host) is named anew with each keystroke, placed as a new host under the whole name typed; where
// it was put, or why the name was refused, is told once, when the editing ends.
class ConfigEntryDetailView : public QWidget, public MainWindowContextConsumer {
    Q_OBJECT

public:
    explicit ConfigEntryDetailView(DetailServices services = {}, QWidget* parent = nullptr);
    ~ConfigEntryDetailView() override;

    void setContext(const MainWindowContext& context) override;

    ConfigEntry* configEntry() const;
    QLineEdit* aliasField() const { return m_alias; }
    AdaptableTextView* notesView() const { return m_notes; }
    QLineEdit* hostNameField() const { return m_hostName; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* portField() const { return m_port; }
    QLabel* globalNote() const { return m_globalNote; }
    QToolButton* iconButton() const { return m_iconButton; }
    NoSelectionPlaceholderView* placeholder() const { return m_placeholder; }
    GroupDetailGridView* groupGrid() const { return m_grid; }

    // Shows the entry (none: the placeholder).
    void showEntry(const std::optional<ObjectID>& entry);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateView();
    void refreshFields();
    void aliasEdited(const QString& text);
    // Ends typing in the alias field: a text held back while typing is judged by the edit, what the
    // naming of a new host has to tell is told, and the stored alias shown.
    void aliasFinished();
    // Ends the naming of a new host shown no more, telling what it has to tell.
    void endNaming();
    // The notes, written as typed in their turn among the application's edits (UserEdit::submit).
    void notesEdited();
    // The alias typed so far given to the entry `id`, in the turn of a key typed during the editing
    // numbered `editing`: nothing once that editing ended or another entry is shown.
    EntryEdit::Result nameAsTyped(const ObjectID& id, int editing, const QString& text);
    // HostName, User and Port of a host, typed as the file spells them: written when editing ends, in
    // the edit's turn among the application's edits (UserEdit::submit); an empty field removes the line.
    void baseOptionEdited(QLineEdit* field);
    // What a base option field shows: the stored value as the file spells it.
    QString storedText(const QLineEdit* field) const;
    // Puts the stored value in the field, in place of what was typed.
    void showStoredText(QLineEdit* field);
    EntryEdit::Field fieldOf(const QLineEdit* field) const;
    // Shows the stored HostName, User and Port; a field being typed in keeps its text unless asked.
    void showStoredBaseOptions(bool evenWhileTyping = false);
    // The fields sit on the pane's own base colour: they take the alternate one to stand out as fields.
    void updateFieldColours();
    void closeTypingGroup();
    void watchCommandsWhileEditing();
    void openTypingGroup();
    void showIconPicker();
    void updateIconButton();

    DetailServices m_services;
    MainWindowContext m_context;
    std::optional<ObjectID> m_entry;
    NoSelectionPlaceholderView* m_placeholder = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_aliasRow = nullptr;
    QToolButton* m_iconButton = nullptr;
    QLineEdit* m_alias = nullptr;
    QWidget* m_baseOptions = nullptr;
    QLineEdit* m_hostName = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_globalNote = nullptr;
    QWidget* m_notesArea = nullptr;
    AdaptableTextView* m_notes = nullptr;
    QWidget* m_options = nullptr;
    QWidget* m_groupContainer = nullptr;
    QVBoxLayout* m_groupLayout = nullptr;
    GroupDetailGridView* m_grid = nullptr;
    bool m_updating = false;
    // Edits of the base option fields made but not yet judged.
    int m_fieldEditsWaiting = 0;
    // A name typed into the alias, or the notes typed, waits its turn.
    bool m_aliasTyping = false;
    bool m_notesTyping = false;
    // Keys were typed after the waiting one took its text.
    bool m_aliasTypedMeanwhile = false;
    bool m_notesTypedMeanwhile = false;
    // Counts the ends of the alias's editing: a name typed before the last end names nothing.
    int m_aliasEditing = 0;
    // Names typed or finished that wait their turn: meanwhile the field keeps its text.
    int m_aliasEditsWaiting = 0;
    // The naming of a host without a name while its alias is typed.
    std::optional<NewHostNaming> m_naming;
    bool m_typing = false;
    QPointer<QObject> m_typingStack;
    QMetaObject::Connection m_commandWatch;
    QMetaObject::Connection m_fieldCommandWatch;
    ObservationToken m_observation;
    bool m_refreshScheduled = false;
    std::vector<AnyCancellable> m_cancellables;
};
