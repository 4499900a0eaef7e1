/*
 * Builds one host entry from a parsed ssh command line, inside one undo group and one EntryEdit
 * transaction. Each field is its own EntryEdit step, run through Steps in a fixed order: create,
 * rename, host name, user, port, comment, then each option. The first step whose result is not
 * done ends the run. That result is what the transaction finishes with.
 */
#include "VelloranCore/Edit/SSHCommandImport.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"

#include <QCoreApplication>

namespace {

// Runs the steps of one import; the first that is not done ends it.
class Steps {
public:
    explicit Steps(const QStringList& judged)
        : m_judged(judged)
    {
    }

    // Runs `edit` unless an earlier step ended the import; an edit that waits for a line ssh accepted
    // already runs again with it.
    template <class Edit> void run(Edit&& edit)
    {
        if (!m_result.done()) {
            return;
        }
        m_result = edit(EntryEdit::Judged());
        // The rerun happens once at most: when an edit asks about a line ssh already accepted, it
        // runs again with that line, and whatever the rerun returns stands.
        if (m_result.sshLine && m_judged.contains(*m_result.sshLine)) {
            m_result = edit(EntryEdit::Judged(*m_result.sshLine));
        }
    }

    const EntryEdit::Result& result() const { return m_result; }

private:
    const QStringList& m_judged;
    EntryEdit::Result m_result;
};

} // namespace

EntryEdit::Result SSHCommandImport::createHost(ConfigFile& document, ConfigEntry* after,
    const SSHCommandLineParser& parser, const QStringList& judged, ConfigEntry** created)
{
    // Refused before the undo group opens, so there is nothing to close on this path.
    if (!parser.host) {
        return EntryEdit::Result::refusedWith(
            QCoreApplication::translate("SSHCommandImport", "The command names no host to connect to."));
    }
    UndoStack* undo = document.undoManager();
    if (undo) {
        undo->beginGroup(QCoreApplication::translate("SSHCommandImport", "Import SSH Command"));
    }
    // All or nothing: a refused step takes the steps before it back with it.
    EntryEdit::Transaction transaction(document.managedObjectContext());
    ConfigEntry* entry = nullptr;
    Steps steps(judged);
    // Later steps dereference `entry`; each of them runs only after this step reported done.
    steps.run([&](const EntryEdit::Judged&) { return EntryEdit::createEntry(document, after, nullptr, &entry); });
    steps.run([&](const EntryEdit::Judged&) { return EntryEdit::rename(*entry, parser.host->hostName); });
    steps.run([&](const EntryEdit::Judged&) {
        // Without a separate host name the alias serves as one: an alias `web` gives the host name
        // `web`.
        return EntryEdit::setField(*entry, EntryEdit::Field::hostName, parser.hostName.value_or(parser.host->hostName));
    });
    if (parser.host->user) {
        steps.run([&](const EntryEdit::Judged&) {
            return EntryEdit::setField(*entry, EntryEdit::Field::user, *parser.host->user);
        });
    }
    if (parser.port) {
        steps.run([&](const EntryEdit::Judged&) {
            return EntryEdit::setField(*entry, EntryEdit::Field::port, QString::number(*parser.port));
        });
    }
    steps.run([&](const EntryEdit::Judged&) { return EntryEdit::setComment(*entry, parser.comment); });
    // One step per option, so any option can end the import or ask ssh about its line.
    for (const OptionsContent::Pair& pair : parser.entryOptions()) {
        steps.run(
            [&](const EntryEdit::Judged& line) { return EntryEdit::addOption(*entry, pair.key, pair.value, line); });
    }
    EntryEdit::Result result = transaction.finish(steps.result());
    // The group closes whatever the result, so the import stays a single undo step.
    if (undo) {
        undo->endGroup();
    }
    if (result.done() && created) {
        *created = entry;
    }
    result.option = nullptr;
    return result;
}
