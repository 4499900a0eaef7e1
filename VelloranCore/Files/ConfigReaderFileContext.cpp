#include "VelloranCore/Files/ConfigReaderFileContext.h"

#include "Platform/Foundation/ErrnoText.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Files/StreamReader.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigEntryMetaKey.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/ModelSupport.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QFileInfo>
#include <QLocale>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::optional<int> readShort(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok || number < -32768 || number > 32767) {
        return std::nullopt;
    }
    return number;
}

// A port ssh takes as a number: decimal digits only, 1 to 65535. Any other text ("https", "-1",
// "2200 # note" before the comment was split off) stays a text option as written.
std::optional<int> plainPort(const QString& text)
{
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

// The group of every keyword, read once from the keyword definitions: looking it up for each of many
// thousands of lines would dominate reading.
KeywordGroup groupOf(Keyword keyword)
{
    static const auto table = [] {
        std::array<KeywordGroup::Case, Keyword::caseCount> groups {};
        for (const Keyword k : Keyword::allCases()) {
            groups[std::size_t(k.value())] = k.group().value();
        }
        return groups;
    }();
    return table[std::size_t(keyword.value())];
}

// Compares with a literal, lengths first: `text == u"…"` measures the literal on every call, and
// every line is compared with several.
template <qsizetype N> bool is(const QString& text, const char16_t (&literal)[N])
{
    return text.size() == N - 1 && QStringView(text) == QStringView(literal, N - 1);
}

// The keyword of a key already in lower case (Keyword::forKey would lower it once more).
Keyword keywordOf(const QString& lowerKey)
{
    return Keyword::fromRawValue(lowerKey).value_or(Keyword(Keyword::Unknown));
}

QString appKeywordKey(Keyword keyword)
{
    return keyword.name();
}

// The text without the blanks ssh ignores at both ends, as a view into it.
QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && LineContext::isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && LineContext::isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// Cuts `text` down to `part` of it in its own buffer: a comment of many megabytes is not copied again.
QString keptPart(QString&& text, QStringView part)
{
    const qsizetype start = part.data() - text.constData();
    const qsizetype size = part.size();
    text.truncate(start + size);
    text.remove(0, start);
    return std::move(text);
}

// Adds a comment line (with its "#") to the comments gathered: a line of its own, without its "#" and
// the blanks around its text. The first line's own buffer is kept.
void gatherComment(QString& comments, QString&& line)
{
    const QStringView text = trimmedView(QStringView(line).sliced(1));
    if (!comments.isEmpty()) {
        comments += u'\n';
        comments += text;
        return;
    }
    // The "#" leaves room for the line feed before the text.
    const QStringView withFeed(text.data() - 1, text.size() + 1);
    comments = keptPart(std::move(line), withFeed);
    comments[0] = u'\n';
}

// `comments` after `existing`, without the blanks around the whole; without a copy where there is none
// before.
QString joinedComment(const QString& existing, QString&& comments)
{
    if (!existing.isEmpty()) {
        return LineContext::trimBlanks(existing + comments);
    }
    const QStringView trimmed = trimmedView(comments);
    return keptPart(std::move(comments), trimmed);
}

QString sizeText(qint64 bytes)
{
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

// Why the reader stopped before the end of its file, as the user is told it; none when it read it whole.
std::optional<QString> ConfigReaderFileContext::unreadReason(const StreamReader& reader, const ReadLimits& limits)
{
    switch (reader.limitReached()) {
    case StreamReader::Limit::lineLength:
        return QStringLiteral("line %1 is longer than %2")
            .arg(QString::number(reader.lineNumber() + 1), sizeText(limits.maxLineLength));
    case StreamReader::Limit::fileSize:
        return QStringLiteral("it is %1, more than what is left of the %2 the config files may take together")
            .arg(sizeText(reader.size()), sizeText(limits.maxTotalBytes));
    case StreamReader::Limit::totalSize:
        return QStringLiteral("it grew while it was read, past the %1 the config files may take together")
            .arg(sizeText(limits.maxTotalBytes));
    case StreamReader::Limit::none:
        break;
    }
    if (reader.readError() != 0) {
        return QStringLiteral("it could not be read to its end (%1)").arg(errnoText(reader.readError()));
    }
    return std::nullopt;
}

namespace {

// Debian's ssh also takes a group-writable file when nobody but the user is in that group: as primary
// group (password database) and as supplementary member (group database, at most the file's owner).
bool groupHoldsTheUserAlone(gid_t groupId, uid_t owner, uid_t user)
{
    const group* found = ::getgrgid(groupId);
    if (!found) {
        return false;
    }
    const gid_t id = found->gr_gid;
    const std::optional<QByteArray> firstMember
        = found->gr_mem[0] ? std::optional(QByteArray(found->gr_mem[0])) : std::nullopt;
    const bool moreMembers = found->gr_mem[0] && found->gr_mem[1];
    int members = 0;
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        if (entry->pw_gid == id) {
            ++members;
            if (entry->pw_uid != user) {
                ::endpwent();
                return false;
            }
        }
    }
    ::endpwent();
    const passwd* ownerEntry = ::getpwuid(owner);
    if (!ownerEntry) {
        return false;
    }
    if (firstMember) {
        ++members;
        if (*firstMember != ownerEntry->pw_name || moreMembers) {
            return false;
        }
    }
    return members > 0;
}

// Why ssh refuses to read a config file of this owner and mode ("Bad owner or permissions"), or none.
std::optional<QString> sshRefusal(uid_t owner, gid_t group, mode_t mode)
{
    const uid_t user = ::getuid();
    if (owner != 0 && owner != user) {
        return QStringLiteral("it belongs to another user");
    }
    if (mode & S_IWOTH) {
        return QStringLiteral("every user may write it");
    }
    if ((mode & S_IWGRP) && !groupHoldsTheUserAlone(group, owner, user)) {
        return QStringLiteral("other users of its group may write it");
    }
    return std::nullopt;
}

} // namespace

ConfigReaderFileContext::ConfigReaderFileContext(
    GlobalConfigEntry* entry, ConfigSourceMap& sources, int depth, std::shared_ptr<GroupTree> groupTree)
    : m_store(*entry->store())
    , m_global(entry)
    , m_sources(sources)
    , m_depth(depth)
    , m_currentEntry(entry)
    , m_sectionEntry(entry)
    , m_activeSectionEntry(entry)
    , m_groupTree(groupTree ? std::move(groupTree) : std::make_shared<GroupTree>())
    , m_bytesLeft(std::make_shared<qint64>(readLimits().maxTotalBytes))
{
    m_root.entries.append(entry);
    refreshOptionGroups();
}

ConfigReaderFileContext::~ConfigReaderFileContext() = default;

ConfigReaderFileContext::ReadLimits& ConfigReaderFileContext::readLimits()
{
    static ReadLimits limits;
    return limits;
}

void ConfigReaderFileContext::setFilePath(const QString& path)
{
    m_filePath = path;
    if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty()) {
        m_includeChain.append(real);
    }
}

Logger ConfigReaderFileContext::logger() const
{
    return Logger::core(QStringLiteral("ConfigReaderFileContext"));
}

void ConfigReaderFileContext::problem(const QString& message, const QString& advice)
{
    const QString text = advice.isEmpty() ? message : message + u' ' + advice;
    logger().error(text);
    if (!advice.isEmpty()) {
        m_sources.problemAdvice.insert(m_sources.problems.size(), advice);
    }
    m_sources.problems.append(text);
}

void ConfigReaderFileContext::markIncomplete(const QString& reason)
{
    if (sourceFile()) {
        ConfigSourceMap::File& file = m_sources.files[sourceFile()];
        file.complete = false;
        if (file.unreadReason.isEmpty()) {
            file.unreadReason = reason;
        }
    } else {
        m_sources.mainComplete = false;
    }
}

void ConfigReaderFileContext::checkOwnerAndMode(const StreamReader& reader)
{
    if (const auto reason = sshRefusal(reader.ownerId(), reader.groupId(), reader.mode())) {
        problem(QStringLiteral("ssh refuses %1 because %2: it stops with “Bad owner or permissions”.")
                    .arg(m_filePath, *reason),
            QStringLiteral("Make the file yours and writable by you alone (chmod go-w)."));
    }
}

void ConfigReaderFileContext::readFile(StreamReader& reader)
{
    reader.setLimits(readLimits().maxLineLength, m_bytesLeft.get());
    checkOwnerAndMode(reader);
    while (auto line = reader.nextLine()) {
        setLineNumber(reader.lineNumber());
        if (reader.lastLineInvalid()) {
            m_sources.problems.append(QStringLiteral("%1, line %2: not valid UTF-8; its bytes are kept as they are.")
                                          .arg(m_filePath, QString::number(reader.lineNumber())));
        }
        handleLine(std::move(*line));
    }
    finish();
    m_sources.bytesLeft = *m_bytesLeft;
    const auto why = unreadReason(reader, readLimits());
    if (!why) {
        return;
    }
    markIncomplete(*why);
    switch (reader.limitReached()) {
    case StreamReader::Limit::lineLength:
        problem(
            QStringLiteral("%1, line %2 is longer than %3: reading stopped there, and the file will not be written.")
                .arg(m_filePath, QString::number(reader.lineNumber() + 1), sizeText(readLimits().maxLineLength)));
        break;
    case StreamReader::Limit::fileSize:
        problem(QStringLiteral("%1 is not read: %2. It will not be written.").arg(m_filePath, *why));
        break;
    case StreamReader::Limit::totalSize:
        problem(QStringLiteral("%1 was not read to its end: the config files together are larger than %2. It will "
                               "not be written.")
                    .arg(m_filePath, sizeText(readLimits().maxTotalBytes)));
        break;
    case StreamReader::Limit::none:
        problem(QStringLiteral("%1 could not be read to its end (%2); it will not be written.")
                    .arg(m_filePath, errnoText(reader.readError())));
        break;
    }
}

std::optional<QString> ConfigReaderFileContext::fileText(
    const QString& path, QString& error, SshReading::ReadFailure& failure)
{
    qint64 budget = readLimits().maxTotalBytes;
    return fileTextWithin(path, error, failure, budget);
}

std::optional<QString> ConfigReaderFileContext::fileTextWithin(
    const QString& path, QString& error, SshReading::ReadFailure& failure, qint64& budget)
{
    failure = SshReading::ReadFailure::none;
    try {
        StreamReader reader(path, "\n", qsizetype(1) << 16);
        reader.setLimits(readLimits().maxLineLength, &budget);
        // The text takes no more characters than the file has bytes: room made once, each line decoded
        // into it.
        QString text;
        if (reader.limitReached() == StreamReader::Limit::none) {
            text.reserve(qsizetype(reader.size()) + 1);
        }
        while (reader.appendNextLine(text)) {
            text += u'\n';
        }
        if (const auto why = unreadReason(reader, readLimits())) {
            failure = SshReading::ReadFailure::notRead;
            error = *why;
        } else {
            return text;
        }
    } catch (const StreamReader::NotRegularFile& notRegular) {
        failure = SshReading::ReadFailure::unopened;
        error = QStringLiteral("it is not a regular file but %1").arg(notRegular.kind());
    } catch (const std::system_error& failed) {
        failure = failed.code() == std::errc::no_such_file_or_directory ? SshReading::ReadFailure::missing
                                                                        : SshReading::ReadFailure::unopened;
        error = QString::fromLocal8Bit(failed.code().message());
    }
    return std::nullopt;
}

void ConfigReaderFileContext::refreshOptionGroups()
{
    m_optionGroups.fill(nullptr);
}

KeyValueGroup* ConfigReaderFileContext::optionGroup(KeywordGroup kind)
{
    // Only the groups options go into are made: most entries have options of one or two kinds.
    KeyValueGroup*& group = m_optionGroups[std::size_t(kind.value())];
    if (!group && m_sectionEntry) {
        group = m_sectionEntry->optionGroupForReading(kind);
    }
    return group;
}

EntryTreeLeafs* ConfigReaderFileContext::treeElement(const ConfigEntryGroup* group)
{
    if (!group) {
        return &m_root;
    }
    const auto it = m_groupTree->constFind(group->id());
    return it == m_groupTree->constEnd() ? nullptr : it->get();
}

QList<ConfigEntry*> ConfigReaderFileContext::topLevelEntries() const
{
    return m_root.entries.mid(1);
}

ConfigSourceMap::Line ConfigReaderFileContext::sourceLine(const std::optional<QString>& value)
{
    ConfigSourceMap::Line line = m_sources.plainLine(m_line->originKey.value_or(QString()), sourceFile());
    line.position = m_sources.nextPosition++;
    line.setValue(value);
    line.setText(m_line->raw);
    line.disabled = m_line->disabled;
    line.setTrailingComment(m_line->trailingComment);
    return line;
}

void ConfigReaderFileContext::handleLine(QString text)
{
    m_line.emplace(std::move(text), m_templateMode || m_inactiveMode);
    if (m_line->originKey) {
        m_line->originKey = *m_sharedTexts.insert(*m_line->originKey);
    }
    // A section's patterns and its host name are seldom repeated: only other values are shared.
    const bool uniqueValue
        = m_line->key && (is(*m_line->key, u"host") || is(*m_line->key, u"match") || is(*m_line->key, u"hostname"));
    if (m_line->value && !uniqueValue) {
        m_line->value = *m_sharedTexts.insert(*m_line->value);
    } else if (m_line->value && m_line->value->size() <= TextBlocks::largestShared) {
        m_line->value = m_uniqueValues.copy(*m_line->value);
    }
    const QString& string = m_line->string;
    if (string.isEmpty()) {
        return;
    }
    try {
        if (!m_line->disabled) {
            if (const auto marker = ConfigEntryMetaKey::match(string)) {
                if (handleMarker(marker->first, marker->second)) {
                    attachComment();
                } else {
                    // A marker that makes nothing here (a group line of an included file, one without
                    // its fields) stays in its file as a comment instead of vanishing on the next save.
                    gatherComment(m_comment, std::move(m_line->string));
                }
                return;
            }
        }
        if (m_line->isPlainComment()) {
            gatherComment(m_comment, std::move(m_line->string));
            return;
        }
        const bool sectionLine = m_line->key && (is(*m_line->key, u"host") || is(*m_line->key, u"match"));
        if ((m_templateMode || m_inactiveMode) && !m_line->activeInBlock && !sectionLine
            && m_sectionEntry != m_blockEntry) {
            // A commented line of a block whose section line has not come yet (or of a block opened
            // inside an active section): taking its "#" off would make ssh obey it, so it stays a comment.
            m_comment += u'\n';
            m_comment += string;
            return;
        }
        if (m_line->activeInBlock && m_line->key && !sectionLine) {
            // ssh obeys this line as part of the last section that is not commented out: it is kept
            // there, so the block's "#" never silences it.
            ConfigEntry* blockEntry = m_sectionEntry;
            m_sectionEntry = m_activeSectionEntry;
            refreshOptionGroups();
            handleKeywordLine();
            m_sectionEntry = blockEntry;
            refreshOptionGroups();
            return;
        }
        handleKeywordLine();
        attachComment();
    } catch (const AppError& error) {
        // A text the model refuses (a control character): the file cannot be kept whole.
        problem(QStringLiteral("%1, line %2: %3").arg(m_filePath, QString::number(m_lineNumber), error.message()));
        markIncomplete(QStringLiteral("line %1 is not read: %2").arg(QString::number(m_lineNumber), error.message()));
    }
}

bool ConfigReaderFileContext::handleMarker(ConfigEntryMetaKey marker, const QString& value)
{
    switch (marker.value()) {
    case ConfigEntryMetaKey::separator: {
        if (sourceFile()) {
            return false;
        }
        auto* group = m_store.insert<ConfigEntryGroup>();
        group->setAlias(value);
        group->setInactive(m_inactiveMode);
        group->setAutoSort(m_autoSort);
        group->setId(QUuid::createUuid());
        beginGroup(group);
        m_iconDescriptor.reset();
        m_autoSort = false;
        m_lastSeparator = group;
        break;
    }
    case ConfigEntryMetaKey::disabled:
        // A disabled option line is read as an option (LineContext took it apart).
        break;
    case ConfigEntryMetaKey::icon:
        m_iconDescriptor = value;
        break;
    case ConfigEntryMetaKey::passwordAccount:
        m_oldStyleAppKeyValues.append({ Keyword::VELLORANPassword, value });
        break;
    case ConfigEntryMetaKey::template_:
    case ConfigEntryMetaKey::disabledConfigEntry:
        if (marker == ConfigEntryMetaKey::template_) {
            m_templateMode = !m_templateMode;
        } else {
            m_inactiveMode = !m_inactiveMode;
        }
        m_blockEntry = nullptr;
        if (!m_templateMode && !m_inactiveMode && m_sectionEntry != m_activeSectionEntry) {
            // After a commented block ssh goes on with the last section it obeys.
            m_sectionEntry = m_activeSectionEntry;
            refreshOptionGroups();
        }
        break;
    case ConfigEntryMetaKey::portKnocking:
        m_oldStyleAppKeyValues.append({ Keyword::VELLORANPortKnocking, value });
        break;
    case ConfigEntryMetaKey::automaticSorting:
        m_autoSort = true;
        break;
    case ConfigEntryMetaKey::shortcut:
        m_shortcut = readShort(value);
        break;
    case ConfigEntryMetaKey::group:
        if (ConfigEntryGroup* group = parseGroup(value)) {
            beginGroup(group);
            break;
        }
        return false;
    case ConfigEntryMetaKey::tag:
        TagsRepository::defaultRepository().addTagDefinition(value);
        break;
    }
    return true;
}

void ConfigReaderFileContext::handleKeywordLine()
{
    LineContext& line = *m_line;
    if (!line.key) {
        return;
    }
    const QString& key = *line.key;
    const bool lone = line.loneKeyword || key.isEmpty();
    if (!lone && (is(key, u"host") || is(key, u"match")) && !line.disabled) {
        newEntry();
        return;
    }
    if (!m_sectionEntry) {
        return;
    }
    if (lone) {
        // ssh refuses a keyword without value; the line is kept as it stands so that a broken file
        // does not silently become an accepted one.
        addOption(keywordOf(key), true);
        return;
    }
    // Fields take the first enabled line of a section, as ssh does; later and disabled ones stay
    // options, written where they stood, so ssh's choice never changes.
    ConfigEntry* entry = m_sectionEntry;
    if (is(key, u"hostname") || is(key, u"user") || is(key, u"port")) {
        using Field = ConfigSourceMap::Entry::Field;
        ConfigSourceMap::Entry& source = m_sources.entries[entry];
        if (is(key, u"hostname") && !line.disabled && !entry->hostName()) {
            entry->setHostName(*line.value);
            source.setLine(Field::hostName, sourceLine(*line.value), true);
        } else if (is(key, u"user") && !line.disabled && !entry->user()) {
            entry->setUser(*line.value);
            source.setLine(Field::user, sourceLine(*line.value), true);
        } else if (is(key, u"port") && !line.disabled && !entry->port() && !source.isRead(Field::port)
            && plainPort(ConfigValue(Keyword::Port, *line.value).word())) {
            // The number ssh reads, however the line spells it ("2200", "\"2200\""): the field, whose
            // line the writer keeps while the number stays.
            entry->setPort(plainPort(ConfigValue(Keyword::Port, *line.value).word()));
            source.setLine(Field::port, sourceLine(*line.value), *line.value == QString::number(*entry->port()));
        } else if (is(key, u"port") && !line.disabled && !source.isRead(Field::port)) {
            // The first Port line decides for ssh even when it is no plain number: it stays an option
            // and no later line may become the field.
            source.setLine(Field::port, sourceLine(std::nullopt));
            addOption(Keyword::Port, true);
        } else {
            addOption(keywordOf(key), true);
        }
        return;
    }
    const bool entryField = is(key, u"#velloranicon") || is(key, u"#velloranshortcut") || is(key, u"#vellorangroup")
        || is(key, u"#vellorantags");
    if (entryField && entry == m_global) {
        // The global options are no host: such a line stays where it stands, in the file it stands in.
        addOption(keywordOf(key), true);
    } else if (is(key, u"#velloranicon")) {
        entry->setIcon(*line.value);
    } else if (is(key, u"#velloranshortcut")) {
        if (const auto number = readShort(*line.value)) {
            entry->setShortcutNumber(number);
        }
    } else if (is(key, u"#vellorangroup")) {
        applyGroupMembership();
    } else if (is(key, u"#vellorantags")) {
        applyTags();
    } else if (is(key, u"include") && entry == m_global && FeatureFlag(FeatureFlag::includeKeyword).isEnabled()) {
        include();
    } else {
        addOption(keywordOf(key));
    }
}

void ConfigReaderFileContext::newEntry()
{
    closeCurrentEntry();
    // A section line written without the block's "#" is a section ssh obeys: it is read as one.
    const bool commented = (m_templateMode || m_inactiveMode) && !m_line->activeInBlock;
    ConfigEntry* entry = nullptr;
    try {
        entry = createEntry();
    } catch (const AppError&) {
        // A section ssh reads that the model cannot hold: neither it nor its lines and comments become
        // part of another entry (ssh gives them to none). The caller notes the line, and the file is
        // then never written.
        m_currentEntry = m_global;
        m_sectionEntry = nullptr;
        (commented ? m_blockEntry : m_activeSectionEntry) = nullptr;
        refreshOptionGroups();
        m_shortcut.reset();
        m_iconDescriptor.reset();
        m_oldStyleAppKeyValues.clear();
        m_comment.clear();
        throw;
    }
    entry->setInactive(m_inactiveMode && commented);
    entry->setMatchConfigEntry(is(*m_line->key, u"match"));
    if (m_shortcut) {
        entry->setShortcutNumber(m_shortcut);
        m_shortcut.reset();
    }
    m_iconDescriptor.reset();
    m_currentEntry = entry;
    m_sectionEntry = entry;
    if (commented) {
        m_blockEntry = entry;
    } else {
        m_activeSectionEntry = entry;
    }
    refreshOptionGroups();
    m_autoSort = false;

    ConfigSourceMap::Entry& source = m_sources.entries[entry];
    source.setTrailingComment(m_line->trailingComment);
    source.setSectionText(m_line->raw, entry->alias(), entry->matchConfigEntry());

    for (const auto& [keyword, value] : std::as_const(m_oldStyleAppKeyValues)) {
        addKeyValue(appKeywordKey(keyword), value, false, optionGroup(groupOf(keyword)));
    }
    m_oldStyleAppKeyValues.clear();
    if (m_templateMode && commented) {
        addKeyValue(appKeywordKey(Keyword::VELLORANTemplate), QStringLiteral("yes"), false,
            optionGroup(KeywordGroup::appOptions));
    }
}

void ConfigReaderFileContext::nameEntry(ConfigEntry* entry) const
{
    try {
        entry->setAlias(m_line->value.value_or(QString()));
    } catch (...) {
        entry->deleteFromStore();
        throw;
    }
}

ConfigEntry* ConfigReaderFileContext::createEntry()
{
    auto* entry = m_store.insert<ConfigEntry>();
    nameEntry(entry);
    entry->setIcon(m_iconDescriptor);
    entry->setParentGroup(m_lastSeparator);
    return entry;
}

void ConfigReaderFileContext::closeCurrentEntry()
{
    if (m_currentEntry == m_global || m_currentEntry->isGroup()) {
        return;
    }
    if (KeyValueGroup* appOptions = m_currentEntry->optionGroupMade(KeywordGroup::appOptions)) {
        appOptions->sortKeyValues();
    }
    EntryTreeLeafs* element = treeElement(m_currentEntry->parentGroup());
    (element ? element : &m_root)->entries.append(m_currentEntry);
}

void ConfigReaderFileContext::beginGroup(ConfigEntryGroup* group)
{
    m_groupTree->insert(group->id(), std::make_shared<EntryTreeLeafs>(EntryTreeLeafs { group, {} }));
    closeCurrentEntry();
    EntryTreeLeafs* parent = treeElement(group->parentGroup());
    (parent ? parent : &m_root)->entries.append(group);
    m_currentEntry = group;
}

void ConfigReaderFileContext::applyGroupMembership()
{
    const QUuid id(m_line->value.value_or(QString()));
    if (id.isNull() || m_sectionEntry == m_global) {
        return;
    }
    if (const auto it = m_groupTree->constFind(id); it != m_groupTree->constEnd()) {
        m_sectionEntry->setParentGroup((*it)->group);
    }
}

ConfigEntryGroup* ConfigReaderFileContext::parseGroup(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 4) {
        logger().error(QStringLiteral("Cannot parse group from config='%1'").arg(text));
        return nullptr;
    }
    auto* group = m_store.insert<ConfigEntryGroup>();
    group->setAlias(parts[3]);
    const QUuid parentId(parts[1]);
    if (!parentId.isNull()) {
        if (const auto it = m_groupTree->constFind(parentId); it != m_groupTree->constEnd()) {
            group->setParentGroup((*it)->group);
        }
    }
    const QUuid id(parts[0]);
    group->setId(id.isNull() || m_groupTree->contains(id) ? QUuid::createUuid() : id);
    group->setOptions(parts[2]);
    group->setCollapsed(ModelSupport::collapsedGroups().contains(group->collapseKey()));
    return group;
}

void ConfigReaderFileContext::assignOrder(ConfigEntryGroup* group)
{
    EntryTreeLeafs* element = treeElement(group);
    if (!element) {
        logger().error(QStringLiteral("Root tree not created"));
        return;
    }
    // Numbered with room between them: a section placed among them later takes a free order beside its
    // neighbour, and the sections after it keep theirs however long the file.
    constexpr qint64 spacing = 2;
    qint64 order = 0;
    for (ConfigEntry* entry : std::as_const(element->entries)) {
        entry->setOrder(order);
        order += spacing;
        if (entry->isGroup()) {
            assignOrder(static_cast<ConfigEntryGroup*>(entry));
        }
    }
}

void ConfigReaderFileContext::addOption(Keyword keyword, bool forceOthers)
{
    m_keywordsCounter.increment(keyword);
    KeyValueGroup* group = forceOthers ? nullptr : optionGroup(groupOf(keyword));
    if (!group) {
        // Keywords of groups an entry has no place for (the fields' group, application options
        // in the global section) are kept with the other options rather than dropped.
        group = optionGroup(KeywordGroup::others);
    }
    KeyValue* keyValue = addKeyValue(*m_line->originKey, m_line->value, m_line->disabled, group);
    if (keyValue) {
        m_sources.options.insert(keyValue, ConfigSourceMap::OptionLine(sourceLine(keyValue->value())));
    }
}

KeyValue* ConfigReaderFileContext::addKeyValue(
    const QString& key, const std::optional<QString>& value, bool disabled, KeyValueGroup* group)
{
    if (!group) {
        logger().error(QStringLiteral("No key value group exist for create key=%1").arg(key));
        return nullptr;
    }
    auto* keyValue = m_store.insert<KeyValue>();
    keyValue->setKey(key);
    keyValue->setDisabled(disabled);
    // The value as the file spells it; what ssh reads from it is ConfigValue's to say.
    keyValue->setValue(value);
    keyValue->setGroup(group);
    return keyValue;
}

void ConfigReaderFileContext::applyTags()
{
    // Toggling puts a tag first: going from the last label to the first leaves them in line order,
    // and a label named twice cancels itself. A label without a definition is kept as written.
    TagsRepository& repository = TagsRepository::defaultRepository();
    const QStringList labels = m_line->value.value_or(QString()).split(u',');
    for (auto it = labels.crbegin(); it != labels.crend(); ++it) {
        repository.toggle(repository.tag(*it).value_or(ConfigEntryTag { *it, QString() }), m_sectionEntry);
    }
}

void ConfigReaderFileContext::include()
{
    // The patterns are the words ssh makes of the value: quotes and escapes let a pattern hold blanks.
    const auto patterns = ConfigValue::splitWords(*m_line->value);
    if (!patterns) {
        problem(QStringLiteral("%1, line %2: a quote of the Include line is not closed; ssh refuses the file.")
                    .arg(m_filePath, QString::number(m_lineNumber)));
    }
    for (const QString& pattern : patterns.value_or(QStringList())) {
        if (pattern.isEmpty()) {
            problem(QStringLiteral("%1, line %2: the Include line has an empty pattern; ssh refuses the file.")
                        .arg(m_filePath, QString::number(m_lineNumber)));
            continue;
        }
        const GlobParser parser(pattern, Utils::homeDir() + QStringLiteral("/.ssh"), true);
        if (parser.tooManyMatches()) {
            problem(QStringLiteral("%1, line %2: the Include pattern “%3” matches more than %L4 paths; none of its "
                                   "files is read.")
                        .arg(m_filePath, QString::number(m_lineNumber), pattern,
                            QLocale().toString(GlobParser::maxMatches)));
            continue;
        }
        readFilesOfPattern(pattern, parser.urls());
    }
    addOption(Keyword::Include);
}

void ConfigReaderFileContext::readFilesOfPattern(const QString& pattern, const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    auto* group = m_store.insert<IncludeEntryGroup>();
    group->setAlias(pattern);
    group->setId(QUuid::createUuid());
    m_groupTree->insert(group->id(), std::make_shared<EntryTreeLeafs>(EntryTreeLeafs { group, {} }));
    group->setCollapsed(ModelSupport::collapsedGroups().contains(group->collapseKey()));
    m_root.entries.append(group);

    for (const QString& path : paths) {
        const QString real = QFileInfo(path).canonicalFilePath();
        if (!real.isEmpty() && m_includeChain.contains(real)) {
            // ssh follows such an Include until it gives up and refuses the whole config.
            problem(real == m_includeChain.last()
                    ? QStringLiteral("%1 includes itself: ssh stops with “Too many recursive configuration includes”.")
                          .arg(m_filePath)
                    : QStringLiteral("%1 includes %2, which includes it in turn: ssh stops with “Too many recursive "
                                     "configuration includes”.")
                          .arg(m_filePath, path));
            continue;
        }
        if (m_sources.readFiles.contains(real)) {
            // A file reached twice (two patterns, or an Include loop) is read once: one object per
            // real file, and a loop is never followed.
            logger().info(QStringLiteral("Included file read already url=%1, glob=%2").arg(path, pattern));
            continue;
        }
        if (m_depth + 1 > maxIncludeDepth) {
            problem(QStringLiteral("%1 is not read: includes are nested deeper than %2 levels (ssh stops there too).")
                        .arg(path, QString::number(maxIncludeDepth)));
            continue;
        }
        std::unique_ptr<StreamReader> reader;
        try {
            reader = std::make_unique<StreamReader>(path);
        } catch (const StreamReader::NotRegularFile& error) {
            // Never read (it could block or never end) and never written; the config that includes
            // it is not written either, as its meaning depends on what could not be read.
            m_sources.mainComplete = false;
            problem(QStringLiteral("The included file %1 is not read: it is not a regular file but %2. The config will "
                                   "not be written while it includes that file.")
                        .arg(path, error.kind()));
            continue;
        } catch (const std::system_error& error) {
            logger().error(QStringLiteral("Included file parse fail url=%1, glob=%2, error=%3")
                               .arg(path, pattern, QString::fromLocal8Bit(error.code().message())));
            if (error.code() == std::errc::no_such_file_or_directory) {
                // A link to nothing: ssh passes over it too.
                m_sources.problems.append(QStringLiteral("Cannot read the included file %1: %2")
                                              .arg(path, QString::fromLocal8Bit(error.code().message())));
                continue;
            }
            // ssh stops at this Include for every host: what is saved must wait until it can be read.
            m_sources.mainComplete = false;
            problem(QStringLiteral("cannot read the included file %1 (%2), and ssh refuses the configuration for every "
                                   "host while it cannot.")
                        .arg(path, QString::fromLocal8Bit(error.code().message())),
                StreamReader::fixFor(path, error.code().value())
                    + QStringLiteral(" Then open the configuration again."));
            continue;
        }
        m_sources.readFiles.insert(real);
        IncludedFile* file = IncludedFile::insert(m_store, path, group);

        ConfigReaderIncludeFileContext context(m_global, m_sources, m_depth + 1, m_groupTree, group, file);
        context.m_includeChain = m_includeChain;
        context.m_bytesLeft = m_bytesLeft;
        context.setFilePath(path);
        try {
            context.readFile(*reader);
        } catch (...) {
            // Whatever ended the reading, the rest of this file is not in the model.
            m_sources.files[file].complete = false;
            throw;
        }
        treeElement(group)->entries.append(context.topLevelEntries());
        m_keywordsCounter.add(context.keywordsCounter());
    }
}

void ConfigReaderFileContext::attachComment()
{
    if (m_comment.isEmpty() || !m_line->key || m_line->loneKeyword) {
        return;
    }
    // Comments collected in the global section wait for the first section; groups write no comment,
    // so comments before a group line wait for the next entry instead of being lost.
    if (m_currentEntry == m_global || m_currentEntry->isGroup()) {
        return;
    }
    m_currentEntry->setComment(joinedComment(m_currentEntry->comment().value_or(QString()), std::move(m_comment)));
    m_comment.clear();
}

void ConfigReaderFileContext::keepLeftoverComment(QString comment)
{
    m_global->setComment(joinedComment(m_global->comment().value_or(QString()), std::move(comment)));
}

void ConfigReaderFileContext::finish()
{
    if (!m_sectionEntry) {
        m_comment.clear(); // they stand in a section that was not read
    } else if (!m_comment.isEmpty()) {
        // Comments after the last option stay with the last section; a file without any section
        // keeps them for itself.
        ConfigEntry* target = m_currentEntry != m_global && !m_currentEntry->isGroup() ? m_currentEntry
            : m_sectionEntry != m_global                                               ? m_sectionEntry
                                                                                       : nullptr;
        if (target) {
            target->setComment(joinedComment(target->comment().value_or(QString()), std::move(m_comment)));
        } else {
            keepLeftoverComment(std::move(m_comment));
        }
        m_comment.clear();
    }
    closeCurrentEntry();
    assignOrder(nullptr);
    if (m_depth == 0) {
        // The document's objects are made: the room ahead of them waits for edits, which take little.
        m_store.releaseRoomAhead();
    }
}

ConfigReaderIncludeFileContext::ConfigReaderIncludeFileContext(GlobalConfigEntry* entry, ConfigSourceMap& sources,
    int depth, std::shared_ptr<GroupTree> groupTree, IncludeEntryGroup* includeGroup, IncludedFile* file)
    : ConfigReaderFileContext(entry, sources, depth, std::move(groupTree))
    , m_includeGroup(includeGroup)
    , m_file(file)
{
}

ConfigEntry* ConfigReaderIncludeFileContext::createEntry()
{
    auto* entry = m_store.insert<IncludedEntry>();
    nameEntry(entry);
    entry->setParentGroup(m_includeGroup);
    entry->setFile(m_file);
    return entry;
}

void ConfigReaderIncludeFileContext::assignOrder(ConfigEntryGroup*)
{
    // The include group numbers the entries of all its files when the including file is numbered.
}

void ConfigReaderIncludeFileContext::keepLeftoverComment(QString comment)
{
    // Nothing but the writer reads them: they are kept as it writes them, not beside that.
    m_sources.files[m_file].leftoverLines = ConfigWriter::commentLines(joinedComment(QString(), std::move(comment)));
}
