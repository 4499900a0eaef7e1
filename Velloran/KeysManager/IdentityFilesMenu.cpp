/*
 * Fills a menu with identity files and sends one command for each. Each item's title is the file
 * name. Its data is the builder's value for the resolved path, or the path itself when there is no
 * builder. Triggering sends the selector with that data through the window's router when there is
 * one, otherwise globally. rebuild adds the entry's options, then the global entry's, then the
 * default files that exist. Items for missing files carry no data, are disabled, and send nothing.
 */
#include "KeysManager/IdentityFilesMenu.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "Components/PlainText.h"

#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/KeywordGroup.h"

#include <QFileInfo>

IdentityFilesMenu::IdentityFilesMenu(QString selector, RepresentedObjectBuilder builder, QWidget* parent)
    : QMenu(parent)
    , m_selector(std::move(selector))
    , m_builder(std::move(builder))
{
    connect(this, &QMenu::triggered, this, [this](QAction* item) {
        // Null data marks an item without a value, such as a missing file, so nothing is sent.
        if (item->data().isNull()) {
            return;
        }
        if (ActionRouter* router = ActionRouter::forWindow(parentWidget())) {
            router->send(m_selector, item->data(), item);
        } else {
            ActionRouter::sendAction(m_selector, item->data());
        }
    });
}

const QStringList& IdentityFilesMenu::defaultIdentityFiles()
{
    // Built once on first use and shared by every call.
    static const QStringList files = { QStringLiteral("~/.ssh/id_dsa"), QStringLiteral("~/.ssh/id_ecdsa"),
        QStringLiteral("~/.ssh/id_ed25519"), QStringLiteral("~/.ssh/id_rsa") };
    return files;
}

QString IdentityFilesMenu::resolvedPath(const QString& value)
{
    // The path as ssh reads it: one with blanks stands in quotes in the file.
    QString path = Utils::normalizePath(ConfigValue(Keyword::IdentityFile, value).word());
    // A path that is still not absolute after normalizing is taken under the home folder. For
    // example, "keys/work" becomes "<home>/keys/work".
    if (!path.startsWith(QLatin1Char('/'))) {
        path = Utils::normalizePath(Utils::homeDir() + QLatin1Char('/') + path);
    }
    return path;
}

void IdentityFilesMenu::update(const ConfigEntry& listed, const ConfigEntry& shownFor)
{
    const QHash<KeywordGroup, KeyValueGroup*> groups = listed.optionGroups();
    const KeyValueGroup* identities = groups.value(KeywordGroup::identities);
    if (!identities) {
        return;
    }
    for (const KeyValue* option : identities->keyValues()) {
        if (option->value()) {
            addItem(*option->value(), shownFor, false);
        }
    }
    // Adds a separator only when the menu already has items, so an empty menu never begins with
    // one.
    if (!isEmpty()) {
        addSeparator();
    }
}

void IdentityFilesMenu::addItem(const QString& path, const ConfigEntry& shownFor, bool skipMissing)
{
    const QString resolved = resolvedPath(path);
    QString title = QFileInfo(resolved).fileName();
    QVariant value;
    if (QFileInfo::exists(resolved)) {
        // The builder gets the entry the menu is shown for, not the entry that lists the file.
        value = m_builder ? m_builder(resolved, shownFor) : resolved;
    } else if (skipMissing) {
        return;
    } else {
        // The value stays an invalid QVariant, which disables the item below.
        title = tr("Not found: ") + title;
    }
    QAction* item = addAction(PlainText::actionText(title));
    item->setObjectName(InterfaceIdentifier::identityKeyItem);
    item->setProperty(ActionRouter::selectorProperty, m_selector);
    item->setData(value);
    item->setEnabled(value.isValid());
}

void IdentityFilesMenu::rebuild(const ConfigEntry& entry, const ConfigEntry* globalEntry)
{
    clear();
    // Both calls pass entry as shownFor, so the global entry's files also get values made for this
    // entry.
    update(entry, entry);
    if (globalEntry) {
        update(*globalEntry, entry);
    }
    for (const QString& file : defaultIdentityFiles()) {
        // skipMissing is true here, so a default key file that does not exist is left out instead
        // of shown as not found.
        addItem(file, entry, true);
    }
}
