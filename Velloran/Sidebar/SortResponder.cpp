/*
 * Lets the user switch alias sorting on or off for the selected group, and re-sorts an auto-sorted
 * group after its selected member is renamed. Both paths submit a callable through
 * UserEdit::submitReported that looks the group up again by object ID in the document it is given.
 * A store observation on the selected entry restarts a single-shot timer, and its timeout runs
 * resort(). Changing the selection cancels the observation and any pending timer.
 */
#include "Sidebar/SortResponder.h"

#include "App/Alert.h"
#include "App/InterfaceIdentifier.h"
#include "App/UserEdit.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ModelSupport.h"

#include <QAction>
#include <QRegularExpression>

#include <cstring>

namespace {

// Numbers the members in the order the group gives them: by alias while it sorts them.
EntryEdit::Result numberMembers(ConfigEntryGroup& group)
{
    const QList<ConfigEntry*> members = group.childEntries();
    for (qsizetype position = 0; position < members.size(); ++position) {
        // Each member moves to its index in this list; the first move that does not finish stops
        // the loop and its result is returned, so later members stay where they were.
        const EntryEdit::Result result = EntryEdit::move(*members[position], &group, position);
        if (!result.done()) {
            return result;
        }
    }
    // The sidebar is asked to refresh only after every move finished.
    ModelSupport::postSidebarTreeNeedRefresh();
    return {};
}

} // namespace

SortResponder::SortResponder(ConfigFile* document, QObject* parent)
    : Responder(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("sortResponder"));
    // Single-shot and restarted by each alias change, so a burst of keystrokes within
    // renameDelayMs leads to one resort.
    m_timer.setSingleShot(true);
    m_timer.setInterval(renameDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &SortResponder::resort);
    addAction(QStringLiteral("sortByAlias:"), [this](const ActionSender&) {
        auto* group = dynamic_cast<ConfigEntryGroup*>(selectedEntry());
        if (!group) {
            return;
        }
        // The mark and the members' order are one edit, made in its turn among the application's edits.
        const bool sorting = !group->autoSort();
        UserEdit::submitReported(
            m_document, this,
            [id = group->objectID(), sorting](ConfigFile& document) -> EntryEdit::Result {
                // The group is found again by ID in the document the edit runs on; if it is gone,
                // an empty result is returned and nothing changes.
                auto* sorted = dynamic_cast<ConfigEntryGroup*>(document.configEntry(id));
                if (!sorted) {
                    return {};
                }
                EntryEdit::Result result = EntryEdit::setAutoSort(*sorted, sorting);
                // Members are renumbered only when sorting was switched on and setting the mark
                // finished; switching it off keeps the current order.
                return result.done() && sorting ? numberMembers(*sorted) : result;
            },
            [this, id = group->objectID(), sorting] {
                // Warns only when sorting was switched on, the document still exists (m_document
                // is a QPointer) and the group is still found.
                const ConfigEntry* sorted = m_document && sorting ? m_document->configEntry(id) : nullptr;
                const QStringList patterns = sorted ? wildcardMembers(*sorted) : QStringList();
                if (!patterns.isEmpty()) {
                    Alert::inform(UserEdit::windowOf(m_document), QStringLiteral("sortedWildcards"),
                        tr("The group holds host patterns with wildcards."),
                        tr("Sorted by alias, %1 may now stand before hosts it should follow. ssh uses the first "
                           "value it finds for each option, so a pattern such as “Host *” belongs after the hosts "
                           "it completes.")
                            .arg(patterns.join(QStringLiteral(", "))));
                }
            });
    });
}

QStringList SortResponder::wildcardMembers(const ConfigEntry& group)
{
    QStringList found;
    for (const ConfigEntry* member : group.childEntries()) {
        // Only direct members that are not groups are checked; an alias "web-?" is listed as
        // “web-?”.
        if (!member->isGroup() && member->alias().contains(QRegularExpression(QStringLiteral("[*?!]")))) {
            found.append(QStringLiteral("“%1”").arg(member->alias()));
        }
    }
    return found;
}

bool SortResponder::validate(const QString& selector, QAction* item) const
{
    const auto* group = dynamic_cast<const ConfigEntryGroup*>(selectedEntry());
    // Another selector, or a selection that is not a group, disables the item; the sort item is
    // also unchecked so it keeps no stale mark.
    if (selector != QLatin1String("sortByAlias:") || !group) {
        if (item && selector == QLatin1String("sortByAlias:")) {
            item->setChecked(false);
        }
        return false;
    }
    if (item) {
        item->setCheckable(true);
        // The check mark follows the flag even when the item is disabled for lacking
        // mainConfigContent.
        item->setChecked(group->autoSort());
    }
    return group->hasFeature(ConfigEntryFeature::mainConfigContent);
}

void SortResponder::selectedEntryDidChange()
{
    // Dropped first so that renaming the old selection cannot renumber its group after the
    // selection moved.
    m_aliasObservation.cancel();
    m_timer.stop();
    ConfigEntry* entry = selectedEntry();
    if (!entry || !entry->parentGroup() || !entry->parentGroup()->autoSort() || !entry->store()) {
        return;
    }
    // The alias at selection time is the baseline that resort() compares against.
    m_lastSortedAlias = entry->alias();
    m_aliasObservation = entry->store()->observe(entry, [this](const StoreChange& change) {
        // The key is a C string, so it is compared by content, after the null check.
        if (change.type == StoreChange::Type::AttributeChanged && change.key
            && std::strcmp(change.key, ConfigEntry::aliasKey) == 0) {
            m_timer.start();
        }
    });
}

void SortResponder::resort()
{
    ConfigEntry* entry = selectedEntry();
    // Renaming "a" to "ab" and back to "a" within the delay submits nothing.
    if (!entry || entry->alias() == m_lastSortedAlias) {
        return;
    }
    // The baseline moves before submitting, so a later timeout with the same alias does nothing.
    m_lastSortedAlias = entry->alias();
    if (const ConfigEntryGroup* group = entry->parentGroup()) {
        UserEdit::submitReported(m_document, this, [id = group->objectID()](ConfigFile& document) -> EntryEdit::Result {
            auto* sorted = dynamic_cast<ConfigEntryGroup*>(document.configEntry(id));
            // The flag is checked again when the edit runs, since sorting may have been switched
            // off after the rename.
            return sorted && sorted->autoSort() ? numberMembers(*sorted) : EntryEdit::Result();
        });
    }
}
