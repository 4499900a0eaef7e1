#include "Scriptable.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Network/HostConnection.h"
#include "VelloranCore/Reading/LineContext.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <QCoreApplication>
#include <QMetaType>

#include <algorithm>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::app(QStringLiteral("Scriptable"));
    return instance;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("Scriptable", text);
}

void tell(const Scriptable::Environment& env, const QString& title, const QString& body)
{
    if (env.notify) {
        env.notify(title, body);
    } else {
        Notifier::notifyFailure(title, body);
    }
}

[[noreturn]] void refuse(Scriptable::Failure failure, const QString& message)
{
    throw Scriptable::Error(failure, message);
}

// A section's name as the file will have it: the blanks ssh drops at either end are trimmed here, once,
// so that every check of the name judges the text written. A line break is left for the edit to refuse:
// it is never trimmed away.
QString writtenName(const QVariant& value, const QString& name)
{
    if (value.metaType().id() != QMetaType::QString) {
        refuse(Scriptable::Failure::invalidArgument, tr("“%1” must be a string.").arg(name));
    }
    const QString text = value.toString();
    const QString written = Utils::hasLineBreakOrNul(text) ? text : LineContext::trimBlanks(text);
    if (LineContext::trimBlanks(written).isEmpty()) {
        refuse(Scriptable::Failure::invalidArgument, tr("“%1” may not be empty.").arg(name));
    }
    return written;
}

// A property given as text; what the text may hold is the edit's to judge.
QString checkedText(const QVariant& value, const QString& name, bool allowEmpty)
{
    if (value.metaType().id() != QMetaType::QString) {
        refuse(Scriptable::Failure::invalidArgument, tr("“%1” must be a string.").arg(name));
    }
    const QString text = value.toString();
    if (!allowEmpty && text.trimmed().isEmpty()) {
        refuse(Scriptable::Failure::invalidArgument, tr("“%1” may not be empty.").arg(name));
    }
    return text;
}

// A port is given as a number; whether ssh takes it is the edit's to judge.
QString portText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toString();
    default:
        refuse(Scriptable::Failure::invalidArgument, tr("“port” must be a number from 1 to 65535."));
    }
}

QVariantMap hostMap(const ConfigEntry& entry)
{
    QVariantMap host;
    host.insert(QStringLiteral("id"), entry.objectID().uriRepresentation());
    host.insert(QStringLiteral("alias"), entry.alias());
    host.insert(QStringLiteral("connection_alias"), Utils::normalizeAlias(entry.alias()));
    host.insert(QStringLiteral("canBeUsedForConnection"), entry.canBeUsedForConnection());
    if (entry.user()) {
        host.insert(QStringLiteral("user"), *entry.user());
    }
    if (entry.hostName()) {
        host.insert(QStringLiteral("hostname"), *entry.hostName());
    }
    if (entry.port()) {
        host.insert(QStringLiteral("port"), int(*entry.port()));
    }
    return host;
}

// The options a script sees: those outside the entry's main and application groups, in group order.
QList<KeyValue*> scriptedOptions(const ConfigEntry& entry)
{
    const QHash<KeywordGroup, KeyValueGroup*> groups = entry.optionGroups();
    QList<KeyValue*> result;
    for (const KeywordGroup kind : { KeywordGroup(KeywordGroup::identities), KeywordGroup(KeywordGroup::forwarding),
             KeywordGroup(KeywordGroup::others), KeywordGroup(KeywordGroup::unknown) }) {
        if (const KeyValueGroup* group = groups.value(kind)) {
            for (AbstractKeyValue* child : group->childrenArray()) {
                if (auto* option = dynamic_cast<KeyValue*>(child)) {
                    result << option;
                }
            }
        }
    }
    return result;
}

// The option of the entry that scripting offers with that id; none when there is no such option.
KeyValue* scriptedOption(const ConfigEntry& entry, const QString& optionId)
{
    const QList<KeyValue*> options = scriptedOptions(entry);
    const auto found = std::find_if(options.begin(), options.end(),
        [&](const KeyValue* option) { return option->objectID().uriRepresentation() == optionId; });
    return found == options.end() ? nullptr : *found;
}

// Scripting reaches only the hosts it lists: no group, no disabled host, not the global section, whose
// id is as easy to guess as any other. Every id and alias a caller gives is resolved among these.
bool isListed(const ConfigEntry& entry)
{
    return !entry.isGroup() && !entry.isInactive() && !dynamic_cast<const GlobalConfigEntry*>(&entry);
}

ConfigEntry& requireEntry(ConfigFile& document, const QString& hostId)
{
    ConfigEntry* entry = Scriptable::findEntry(document, hostId, std::nullopt);
    if (!entry) {
        refuse(Scriptable::Failure::notFound, tr("No host has the id “%1”.").arg(hostId));
    }
    return *entry;
}

// An Include line makes ssh read a file of the script's choosing, and run what that file's `Match
// exec` lines say: no script adds one or changes one, in any host.
void refuseIncludeLine(const QString& key)
{
    if (key.trimmed().compare(QLatin1String("Include"), Qt::CaseInsensitive) == 0) {
        refuse(Scriptable::Failure::invalidArgument, tr("Scripting cannot add or change Include lines."));
    }
}

// A `Match exec` criterion runs its command on every start of ssh: no script gives a section one, by a
// new alias or by new criteria. Every word ssh can take from the line is looked at, whether it stands
// where ssh reads a criterion or not ("!" negating), in both of ssh's ways of splitting; in a Host line
// such a word is a host pattern, which no script needs to write either.
void refuseExecCriterion(const QString& alias)
{
    const QString line = QStringLiteral("Match ") + alias;
    QStringList words;
    SshTokenizer tokenizer(line);
    while (const std::optional<QString> word = tokenizer.next()) {
        words.append(*word);
    }
    if (const std::optional<SshTokenizer::Line> parsed = SshTokenizer::line(line)) {
        words += SshTokenizer::arguments(parsed->arguments).value_or(QStringList());
    }
    for (QString word : std::as_const(words)) {
        // Looser than ssh: a backslash inside the word does not hide it.
        word.remove(u'\\');
        while (word.startsWith(u'!')) {
            word.remove(0, 1);
        }
        if (word.compare(QLatin1String("exec"), Qt::CaseInsensitive) == 0) {
            refuse(Scriptable::Failure::invalidArgument,
                tr("Scripting cannot write \u201Cexec\u201D in a section's names or criteria: ssh would run the "
                   "command of a Match exec line whenever it starts."));
        }
    }
}

// The outcome of an edit for the caller: a refusal is an invalid argument (naming the option line
// `line` when given); a value ssh must judge first goes back to the caller with its line, and an edit
// whose verdict is worked out elsewhere goes back to the caller.
const EntryEdit::Result& settle(const EntryEdit::Result& result, const QString& line = {})
{
    if (result.refused()) {
        refuse(Scriptable::Failure::invalidArgument,
            line.isEmpty() ? result.refusal : tr("“%1” cannot be written: %2").arg(line, result.refusal));
    }
    if (result.sshLine) {
        throw Scriptable::AwaitingSsh { *result.sshLine };
    }
    if (result.awaitsVerdict) {
        throw Scriptable::AwaitingVerdict {};
    }
    return result;
}

} // namespace

Scriptable::Error::Error(Failure failure, QString message)
    : m_failure(failure)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

Scriptable::Scriptable(Environment environment)
    : m_environment(std::move(environment))
{
}

void Scriptable::checkAllowed() const
{
    if (!Settings::manager().allowAppleScript()) {
        tell(m_environment, tr("Scripting is not allowed"),
            tr("To allow it, turn on \u201CAllow scripting over D-Bus\u201D in Preferences \u203A Scripting."));
        refuse(Failure::notAllowed, tr("Scripting is turned off in the settings."));
    }
    const Environment& env = m_environment;
    if (env.modalSessionRunning && env.modalSessionRunning()) {
        refuse(Failure::failed, tr("A dialog of the application is open; try again when it is closed."));
    }
}

ConfigFile& Scriptable::configFile() const
{
    const Environment& env = m_environment;
    if (env.configFiles) {
        const QList<ConfigFile*> open = env.configFiles();
        if (!open.isEmpty() && open.first()) {
            return *open.first();
        }
    }
    QString error;
    ConfigFile* document = env.openMainDocumentHidden ? env.openMainDocumentHidden(&error) : nullptr;
    if (!document) {
        logger().error(QStringLiteral("Cannot get config file document, error=") + error);
        refuse(Failure::failed,
            error.isEmpty() ? tr("The configuration cannot be opened.")
                            : tr("The configuration cannot be opened: %1").arg(error));
    }
    return *document;
}

ConfigFile& Scriptable::editableConfigFile() const
{
    ConfigFile& document = configFile();
    if (document.isReadOnly()) {
        refuse(Failure::notAllowed,
            tr("%1 The configuration is open read-only: no change can be made to it until the file is fixed and "
               "reverted.")
                .arg(document.readOnlyReason()));
    }
    return document;
}

ConfigEntry* Scriptable::findEntry(
    ConfigFile& document, const std::optional<QString>& id, const std::optional<QString>& alias)
{
    if (id && !id->isEmpty()) {
        if (const std::optional<ObjectID> objectID = document.objectID(*id)) {
            ConfigEntry* entry = document.configEntry(*objectID);
            return entry && isListed(*entry) ? entry : nullptr;
        }
    }
    if (!alias || alias->isEmpty()) {
        logger().error(QStringLiteral("Neither id or alias was supplied."));
        return nullptr;
    }
    const QList<ConfigEntry*> found = document.fetch(FetchConfiguration<>::entry(*alias).fetchRequest);
    const auto listed
        = std::find_if(found.begin(), found.end(), [](const ConfigEntry* entry) { return isListed(*entry); });
    return listed == found.end() ? nullptr : *listed;
}

QList<QVariantMap> Scriptable::hosts() const
{
    checkAllowed();
    ConfigFile& document = configFile();
    QList<QVariantMap> result;
    for (const ConfigEntry* entry : document.fetch(FetchConfiguration<>::activeNonGroupEntriesSorted().fetchRequest)) {
        if (isListed(*entry)) {
            result << hostMap(*entry);
        }
    }
    return result;
}

QList<QVariantMap> Scriptable::options(const QString& hostId) const
{
    checkAllowed();
    ConfigEntry& entry = requireEntry(configFile(), hostId);
    QList<QVariantMap> result;
    for (const KeyValue* option : scriptedOptions(entry)) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), option->objectID().uriRepresentation());
        map.insert(QStringLiteral("key"), option->key());
        if (option->value()) {
            map.insert(QStringLiteral("value"), *option->value());
        }
        result << map;
    }
    return result;
}

void Scriptable::connect(const std::optional<QString>& id, const std::optional<QString>& alias) const
{
    ConfigEntry* entry = findEntry(configFile(), id, alias);
    if (!entry || !entry->canBeUsedForConnection()) {
        logger().error(QStringLiteral("Cannot connect to host id=") + id.value_or(QStringLiteral("nil"))
            + QStringLiteral(" or alias=") + alias.value_or(QStringLiteral("nil"))
            + QStringLiteral(" because not found"));
        refuse(Failure::notFound, tr("No host that can be connected matches the request."));
    }
    const HostConnection connection(*entry);
    m_environment.connect(connection);
}

void Scriptable::connectEntry(const QString& entryId) const
{
    const Environment& env = m_environment;
    const QList<ConfigFile*> documents = env.configFiles ? env.configFiles() : QList<ConfigFile*>();
    for (ConfigFile* document : documents) {
        ConfigEntry* entry = document ? document->object<ConfigEntry>(entryId) : nullptr;
        if (!entry || entry->isGroup() || !entry->canBeUsedForConnection()) {
            continue;
        }
        env.connect(HostConnection(*entry));
        return;
    }
    logger().error(QStringLiteral("Cannot connect to entry id=") + entryId + QStringLiteral(" because not found"));
    refuse(Failure::notFound, tr("No open configuration has a host that can be connected with this id."));
}

QString Scriptable::createHost(const QVariantMap& properties, QString* note) const
{
    checkAllowed();
    for (const QString& key : properties.keys()) {
        if (key != QLatin1String("alias") && key != QLatin1String("user") && key != QLatin1String("hostname")
            && key != QLatin1String("port")) {
            refuse(Failure::invalidArgument, tr("A host has no property “%1”.").arg(key));
        }
    }
    if (!properties.contains(QStringLiteral("alias"))) {
        refuse(Failure::invalidArgument, tr("A new host needs an “alias”."));
    }
    const QString alias = writtenName(properties.value(QStringLiteral("alias")), QStringLiteral("alias"));
    refuseExecCriterion(alias);
    std::optional<QString> user;
    std::optional<QString> hostName;
    std::optional<QString> port;
    if (properties.contains(QStringLiteral("user"))) {
        user = checkedText(properties.value(QStringLiteral("user")), QStringLiteral("user"), false);
    }
    if (properties.contains(QStringLiteral("hostname"))) {
        hostName = checkedText(properties.value(QStringLiteral("hostname")), QStringLiteral("hostname"), false);
    }
    if (properties.contains(QStringLiteral("port"))) {
        port = portText(properties.value(QStringLiteral("port")));
    }
    ConfigFile& document = editableConfigFile();
    // All or nothing: one undo step, and nothing of it when a value is refused.
    UndoStack* undo = document.undoManager();
    undo->beginGroup(tr("New Host"));
    EntryEdit::Transaction transaction(document.managedObjectContext());
    ConfigEntry* entry = nullptr;
    EntryEdit::Result result = EntryEdit::createEntry(document, nullptr, nullptr, &entry);
    const auto step = [&](const std::function<EntryEdit::Result()>& edit) {
        if (result.done()) {
            result = edit();
        }
    };
    step([&] { return EntryEdit::rename(*entry, alias); });
    if (user) {
        step([&] { return EntryEdit::setField(*entry, EntryEdit::Field::user, *user); });
    }
    if (hostName) {
        step([&] { return EntryEdit::setField(*entry, EntryEdit::Field::hostName, *hostName); });
    }
    if (port) {
        step([&] { return EntryEdit::setField(*entry, EntryEdit::Field::port, *port); });
    }
    result = transaction.finish(result);
    undo->endGroup();
    if (!result.done()) {
        settle(result);
    }
    if (note) {
        *note = result.note;
    }
    return entry->objectID().uriRepresentation();
}

QString Scriptable::createOption(
    const QString& hostId, const QString& key, const QString& value, const EntryEdit::Judged& judged) const
{
    checkAllowed();
    ConfigEntry& entry = requireEntry(editableConfigFile(), hostId);
    refuseIncludeLine(key);
    const EntryEdit::Result result = EntryEdit::addOption(entry, key, value, judged);
    settle(result, key + u' ' + value);
    return result.option ? result.option->objectID().uriRepresentation() : QString();
}

QString Scriptable::setHostProperty(const QString& hostId, const QString& name, const QVariant& value) const
{
    checkAllowed();
    ConfigEntry& entry = requireEntry(editableConfigFile(), hostId);
    const bool clear = value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
    if (name == QLatin1String("alias")) {
        const QString alias = writtenName(value, name);
        refuseExecCriterion(alias);
        return settle(EntryEdit::rename(entry, alias)).note;
    }
    if (name == QLatin1String("user")) {
        return settle(EntryEdit::setField(entry, EntryEdit::Field::user, checkedText(value, name, true))).note;
    }
    if (name == QLatin1String("hostname")) {
        return settle(EntryEdit::setField(entry, EntryEdit::Field::hostName, checkedText(value, name, true))).note;
    }
    if (name == QLatin1String("port")) {
        return settle(EntryEdit::setField(entry, EntryEdit::Field::port, clear ? QString() : portText(value))).note;
    }
    refuse(Failure::invalidArgument, tr("A host has no property “%1” that can be set.").arg(name));
}

void Scriptable::setOptionProperty(const QString& hostId, const QString& optionId, const QString& name,
    const QVariant& value, const EntryEdit::Judged& judged) const
{
    checkAllowed();
    ConfigEntry& entry = requireEntry(editableConfigFile(), hostId);
    KeyValue* option = scriptedOption(entry, optionId);
    if (!option) {
        refuse(Failure::notFound, tr("The host has no option with the id “%1”.").arg(optionId));
    }
    refuseIncludeLine(option->key());
    if (name == QLatin1String("key")) {
        // The value stays as the file spells it; it must be one the new key takes.
        const QString key = checkedText(value, name, false);
        refuseIncludeLine(key);
        const QString text = option->value().value_or(QString());
        settle(EntryEdit::changeOption(*option, key, text, judged), key + u' ' + text);
    } else if (name == QLatin1String("value")) {
        const QString text = checkedText(value, name, true);
        settle(EntryEdit::changeOptionValue(*option, text, judged), option->key() + u' ' + text);
    } else {
        refuse(Failure::invalidArgument, tr("An option has no property “%1” that can be set.").arg(name));
    }
}

void Scriptable::deleteHost(const QString& hostId) const
{
    checkAllowed();
    settle(EntryEdit::remove(requireEntry(editableConfigFile(), hostId)));
}

void Scriptable::saveAll() const
{
    checkAllowed();
    const Environment& env = m_environment;
    QList<ConfigFile*> documents = env.configFiles ? env.configFiles() : QList<ConfigFile*>();
    if (documents.isEmpty()) {
        documents << &configFile();
    }
    // A document that could not be read cannot be written; like another program's change, it stops the
    // whole save, so that a script is never told its changes are kept while one of them is not.
    QStringList readOnly;
    for (const ConfigFile* document : std::as_const(documents)) {
        if (document->isReadOnly()) {
            readOnly << tr("%1 The configuration is open read-only, so it cannot be saved until the file is fixed "
                           "and reverted; nothing was saved.")
                            .arg(document->readOnlyReason());
        }
    }
    if (!readOnly.isEmpty()) {
        refuse(Failure::notAllowed, readOnly.join(u'\n'));
    }
    const auto changedByAnother = [](const QStringList& paths) {
        QStringList lines;
        for (const QString& path : paths) {
            lines << tr("%1 was changed by another program since it was read or saved; nothing was saved.").arg(path);
        }
        return lines;
    };
    QStringList failures;
    // Another program's change is never overwritten, and then nothing is written at all. A single
    // document's save checks that itself, right before it writes.
    if (documents.size() > 1) {
        for (ConfigFile* document : std::as_const(documents)) {
            failures << changedByAnother(document->filesChangedOnDisk());
        }
    }
    if (!failures.isEmpty()) {
        refuse(Failure::failed, failures.join(u'\n'));
    }
    for (ConfigFile* document : std::as_const(documents)) {
        try {
            document->save();
        } catch (const InMemoryDocument::FilesChangedOnDisk& conflict) {
            failures << changedByAnother(conflict.paths());
        } catch (const AppError& error) {
            failures << error.localizedDescription();
        }
    }
    if (!failures.isEmpty()) {
        refuse(Failure::failed, failures.join(u'\n'));
    }
}

void Scriptable::openURLs(const QList<QUrl>& urls) const
{
    if (urls.isEmpty()) {
        return;
    }
    const QUrl& url = urls.first();
    // The URL came from another program: its password is never shown.
    const QString shown = url.toDisplayString(QUrl::RemovePassword);
    if (url.host().isEmpty()) {
        logger().error(QStringLiteral("URL without a host not connected: ") + shown);
        tell(m_environment, tr("Cannot open the URL"),
            tr("“%1” names no host. An ssh URL names the host to connect, as in ssh://web.").arg(shown));
        return;
    }
    if (!Settings::manager().allowURLHandling()) {
        tell(m_environment, tr("URL interaction is not allowed"),
            tr("To allow it, turn on \u201CAllow URL handling\u201D in Preferences \u203A Scripting."));
        return;
    }
    try {
        connect(std::nullopt, url.host());
    } catch (const Error& error) {
        logger().error(QStringLiteral("URL not connected: ") + error.message());
        tell(m_environment, tr("Cannot open the URL"),
            error.failure() == Failure::notFound
                ? tr("No host “%1” that can be connected is in the configuration.").arg(url.host())
                : error.message());
    }
}
