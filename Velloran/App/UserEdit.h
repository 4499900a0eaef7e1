#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

#include <QString>

#include <functional>

class ConfigEntry;
class ConfigFile;
class QWidget;

// The one road of a user's edit into the model: the model refuses bad input by throwing (a line
// break in an alias, ":" in a group name, an option key that would break the file), and nothing
// thrown may leave a Qt slot. `apply` runs the edit and returns whether it went through; when it is
// refused it runs `refused` with the reason (to put the control back to the stored value, or to show
// the reason in a dialog too) and shows the reason over the window. A refused edit may have changed
// part of the store, so a dialog stays open for the user to try again or cancel.
namespace UserEdit {

bool apply(
    QWidget* window, const std::function<void()>& edit, const std::function<void(const QString& reason)>& refused = {});

// The outcome of an edit made through EntryEdit, for the user: a refusal runs `refused` with the reason
// and is shown over the window. True when the edit was made; an edit waiting for ssh's verdict is
// neither (see `judge`).
bool report(
    QWidget* window, const EntryEdit::Result& result, const std::function<void(const QString& reason)>& refused = {});

// Makes `edit` in its turn among every edit of the application (EditQueue): at once when none waits
// before it and its verdict needs no reading of ssh's; else later, the window serving the user meanwhile
// while the verdict is worked out off the GUI thread. `edit` runs again from its start as often as that
// takes, so it finds what it changes anew (an entry by its id) and returns an empty result when that is
// gone; a model refusal it throws is its refusal. Its outcome (made, refused, or waiting for ssh to judge
// a line) goes to `done` on the GUI thread, unless `context` is gone by then. True when the edit ended
// before this returns.
bool submit(
    QObject* context, std::function<EntryEdit::Result()> edit, std::function<void(const EntryEdit::Result&)> done);

// `submit` of the EntryEdit calls `edit` makes on `document`, made, judged and made again as one edit
// (EntryEdit::asOne) and one undo step of their own named `name` (a sheet's lines, a menu's command), also
// when other edits are made in the same event-loop turn. `edit` returns the result of its last call, or of
// the first that was not made.
bool submitAsOneStep(ConfigFile* document, QObject* context, const QString& name,
    std::function<EntryEdit::Result()> edit, std::function<void(const EntryEdit::Result&)> done);
// `submitAsOneStep` of a command (a menu's, a drop's) on `document`, handed to `edit` while it is open,
// the step unnamed; its outcome is reported over the document's window as `report` does, and `made` runs
// once the edit is made.
void submitReported(ConfigFile* document, QObject* context, std::function<EntryEdit::Result(ConfigFile&)> edit,
    std::function<void()> made = {});
// The entry `id` of `document` as it is now: none for none, or once it is gone.
ConfigEntry* entryOf(ConfigFile& document, const std::optional<ObjectID>& id);
// The outcome `edit` (as `submitAsOneStep` makes it) would come to in its turn, the edit then taken back
// whatever it came to: for asking before the user is asked anything (Delete).
void submitTrial(ConfigFile* document, QObject* context, std::function<EntryEdit::Result()> edit,
    std::function<void(const EntryEdit::Result&)> done);

// Asks the installed ssh about one option line off the GUI thread and hands its refusal (none: ssh takes
// the line) to `done` on the GUI thread, unless `context` is gone by then. The caller resolves what it
// edits again before it calls the edit once more with the judged line.
void judge(QObject* context, const QString& line, std::function<void(const std::optional<QString>& refusal)> done);

// Saves the document as the application saves (through the documents controller, which asks about a
// file changed on disk and shows failures; directly when there is none, showing the failure here).
void save(ConfigFile* document, QWidget* window, std::function<void(bool saved)> done);
// Reads the document's file again at once, dropping its edits, as the application reverts (through
// the documents controller, which shows a failure and what could not be read; directly when there is
// none, showing a failure here).
void revert(ConfigFile* document, QWidget* window);

// The message of an exception for the user.
QString messageOf(const std::exception& error);

} // namespace UserEdit

namespace UserEdit {
// The window to show a document's questions over: its first window, else the active one.
QWidget* windowOf(const ConfigFile* document);
} // namespace UserEdit
