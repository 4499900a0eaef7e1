#pragma once

#include "VelloranCore/Files/ObjectRecords.h"
#include "VelloranCore/Foundation/SharedText.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_set>
#include <utility>

class ConfigEntry;
class IncludedFile;
class KeyValue;

// What reading a config learned about its text beyond the model: where each option line stood, how
// it was written and in which file. The writer uses it to keep the order of lines inside a section,
// end-of-line comments and quoting of lines the user did not edit, to put lines back into the
// included file they came from, and to write only files whose text changed.
struct ConfigSourceMap {
    // A record is kept for every option line of the file, so it is small: what most lines lack
    // (comment, irregular text, included file) lives in a shared part made only when needed.
    struct Line {
        bool isRead() const { return position != 0; }

        void setValue(const std::optional<QString>& value) { m_value = value ? SharedText(*value) : SharedText(); }
        // True when the value as read is `value` (both none counts as equal).
        bool valueEquals(const std::optional<QString>& value) const
        {
            return m_value.isNull() ? !value : value && QStringView(*value) == m_value.view();
        }
        // The value as read (empty for none).
        QString value() const { return m_value.text(); }
        // Keeps the value in `text` where that has it (see Utils::shareWithin), as the entry's own fields.
        void shareValueWithin(const QString& text) { m_value.shareWithin(text); }

        // The end-of-line comment, kept also when the value is edited.
        QString trailingComment() const { return m_extra ? m_extra->trailingComment : QString(); }
        void setTrailingComment(const QString& comment)
        {
            if (!comment.isEmpty() || !trailingComment().isEmpty()) {
                extra().trailingComment = comment;
            }
        }

        // The included file the line stands in; none for the main file.
        const IncludedFile* file() const { return m_extra ? m_extra->file : nullptr; }
        void setFile(const IncludedFile* file)
        {
            if (file != this->file()) {
                extra().file = file;
            }
        }

        // The key as read: an option that no longer has it (or the value) was edited.
        const QString& key() const { return m_extra && m_extra->key ? *m_extra->key : none(); }
        // Takes one of the keys its map keeps (see ConfigSourceMap::keptKey). A record made by
        // ConfigSourceMap::plainLine has its key already, in a part it shares with other lines.
        void setKey(const QString* key)
        {
            if (key != (m_extra ? m_extra->key : nullptr)) {
                extra().key = key;
            }
        }

        // The option text as written ("Key value # comment"), used while the option is not edited.
        QString text() const
        {
            if (!raw().isNull() || m_value.isNull()) {
                return raw();
            }
            QString text;
            text.reserve(key().size() + 1 + m_value.view().size());
            appendText(text);
            return text;
        }
        // Appends `text()` to `out` without making it first.
        void appendText(QString& out) const
        {
            if (raw().isNull() && !m_value.isNull()) {
                out += key();
                out += u' ';
                out += m_value.view();
            } else {
                out += raw();
            }
        }
        // Keeps the text as written; set after `key` and `value`. Most lines are just the key, a blank
        // and the value: their text is not kept a second time.
        void setText(const QString& text)
        {
            const QString& key = this->key();
            const bool plain = !m_value.isNull() && text.size() == key.size() + 1 + m_value.view().size()
                && text.startsWith(key) && text.at(key.size()) == u' '
                && QStringView(text).sliced(key.size() + 1) == m_value.view();
            if ((!plain && !text.isNull()) || !raw().isNull()) {
                extra().raw = plain ? QString() : text;
            }
        }

        // Calls `take` with each text the record holds.
        template <typename Take> void forEachText(Take take) const
        {
            take(key());
            take(m_value.text());
            if (m_extra) {
                take(m_extra->trailingComment);
                take(m_extra->raw);
            }
        }

    private:
        // Most lines have only a key and a file: those of one key in one file share one part, which a
        // setter copies before it writes to it.
        struct Extra : QSharedData {
            const QString* key = nullptr;
            QString trailingComment;
            QString raw;
            const IncludedFile* file = nullptr;
            // The value of a line its option's record keeps it for (see OptionLine), in the part of that line
            // alone.
            SharedText value;
            bool valueKept = false;
        };
        friend struct ConfigSourceMap;

        static const QString& none()
        {
            static const QString text;
            return text;
        }
        const QString& raw() const { return m_extra ? m_extra->raw : none(); }
        Extra& extra()
        {
            if (!m_extra) {
                m_extra = new Extra;
            }
            return *m_extra;
        }

        // A key is one of a few spellings that thousands of lines repeat: the shared part points to the copy
        // its map keeps instead of holding one of its own.
        QSharedDataPointer<Extra> m_extra;

    public:
        // Increases in reading order from 1 (0: no line was read); only positions within one entry are
        // compared. The reader's size limit keeps the count of lines far below 2^32. (Beside the key:
        // the record's small fields share one word.)
        quint32 position = 0;
        bool disabled = false;

    private:
        // None when the line has no value. Shares the buffer the model's value stands in (see shareValueWithin).
        SharedText m_value;
    };

    // The record of an option's line as read, of the line's part and position without its value, which
    // the option had as it was read: a line the writer writes as it writes an option (its key, a blank and
    // the value, without comment) is written alike from the option whether the option changed since or not.
    // Only the value of another line is kept, in its part of its own.
    class OptionLine {
    public:
        OptionLine() = default;
        explicit OptionLine(Line line)
            : m_position(line.position)
            , m_disabled(line.disabled)
        {
            const bool plain = line.raw().isNull() && line.trailingComment().isEmpty();
            m_extra = std::move(line.m_extra);
            if (!plain) {
                Q_ASSERT(m_extra);
                m_extra->value = line.m_value;
                m_extra->valueKept = true;
            }
        }

        // The line, reading as having `optionValue`, the option's value now, where its value is not kept.
        Line line(const std::optional<QString>& optionValue) const
        {
            Line made;
            made.m_extra = m_extra;
            made.position = m_position;
            made.disabled = m_disabled;
            if (m_extra && m_extra->valueKept) {
                made.m_value = m_extra->value;
            } else {
                made.setValue(optionValue);
            }
            return made;
        }

        // Calls `take` with each text the record holds.
        template <typename Take> void forEachText(Take take) const
        {
            if (m_extra) {
                take(m_extra->key ? *m_extra->key : Line::none());
                take(m_extra->value.text());
                take(m_extra->trailingComment);
                take(m_extra->raw);
            }
        }

    private:
        QSharedDataPointer<Line::Extra> m_extra;
        quint32 m_position = 0;
        bool m_disabled = false;
    };

    struct Entry {
        // The lines of the entry's fields: the first enabled line of each kind in the section.
        enum class Field : quint8 { user, hostName, port };
        static constexpr std::size_t fieldCount = 3;

        // True when the section had a line of `field`.
        bool isRead(Field field) const { return m_after[index(field)] != 0; }
        // The record of the line of `field` (an empty one when there was none). A line whose value the
        // record does not keep (see setLine) reads as having `fieldValue`, the value the writer writes for
        // the field now: it is written alike from either.
        Line line(Field field, const std::optional<QString>& fieldValue = std::nullopt) const
        {
            Line made;
            const std::size_t at = index(field);
            if (!isRead(field)) {
                return made;
            }
            made.m_extra = m_extra && m_extra->lines[at] ? *m_extra->lines[at] : plainField(field);
            made.position = position(at);
            if (m_extra && m_extra->valueKept[at]) {
                made.m_value = m_extra->values[at];
            } else {
                made.setValue(fieldValue);
            }
            return made;
        }
        // Keeps `line`, an enabled line read. Most are written as the writer writes them, under the key
        // it writes, in the main file: the record keeps only their position, and their key from one part
        // all such lines share. Such a line whose value is the one the writer writes for the entry's field
        // as read (`valueOfField`) is written from the field alike whether the field changed since or not:
        // the record keeps no value for it either, only for the few others.
        void setLine(Field field, const Line& line, bool valueOfField = false)
        {
            Q_ASSERT(line.isRead() && !line.disabled);
            const std::size_t at = index(field);
            setPosition(at, line.position);
            const bool plain = line.m_extra && line.key() == *plainField(field)->key && !line.file()
                && line.raw().isNull() && line.trailingComment().isEmpty();
            if (!plain) {
                extra().lines[at] = line.m_extra;
            } else if (m_extra && m_extra->lines[at]) {
                extra().lines[at].reset();
            }
            if (!plain || !valueOfField) {
                extra().values[at] = line.m_value;
                extra().valueKept[at] = true;
            } else if (m_extra && m_extra->valueKept[at]) {
                extra().values[at] = SharedText();
                extra().valueKept[at] = false;
            }
        }
        // Keeps the host name as read in `text` where that has it (see Line::shareValueWithin).
        void shareHostNameWithin(const QString& text)
        {
            if (m_extra && !m_extra->values[index(Field::hostName)].isNull()) {
                extra().values[index(Field::hostName)].shareWithin(text);
            }
        }

        QString trailingComment() const { return m_extra ? m_extra->trailingComment : QString(); }
        void setTrailingComment(const QString& comment)
        {
            if (!comment.isEmpty() || m_extra.constData()) {
                extra().trailingComment = comment;
            }
        }
        // Calls `take` with each text the record holds.
        template <typename Take> void forEachText(Take take) const
        {
            for (const Field field : { Field::user, Field::hostName, Field::port }) {
                line(field).forEachText(take);
            }
            if (m_extra) {
                take(m_extra->alias);
                take(m_extra->sectionRaw);
                take(m_extra->trailingComment);
            }
        }
        // The section line as written. It is empty when it reads as the writer makes it ("Host " or
        // "Match " and the alias, without comment): most sections.
        QString sectionRaw() const { return m_extra ? m_extra->sectionRaw : QString(); }
        // True when the section line as written (`sectionRaw()`) was one of `alias` and of the kind `match`
        // tells: it is written as read only while the entry's alias and kind are those.
        bool sectionReadAs(const QString& alias, bool match) const
        {
            return m_extra && m_extra->alias == alias && m_extra->match == match;
        }
        // Keeps the section line as written, of an entry read with `alias` (a Match section when `match`);
        // set after `trailingComment`. The alias and kind are kept with it: only a section line written
        // otherwise than the writer writes it needs them, so most sections do without.
        void setSectionText(const QString& text, const QString& alias, bool match)
        {
            const QStringView keyword = match ? u"Match " : u"Host ";
            const bool plain = trailingComment().isEmpty() && text.size() == keyword.size() + alias.size()
                && text.startsWith(keyword) && QStringView(text).sliced(keyword.size()) == alias;
            if ((!plain && !text.isEmpty()) || m_extra.constData()) {
                Extra& kept = extra();
                kept.sectionRaw = plain ? QString() : text;
                kept.alias = alias;
                kept.match = match;
            }
        }

    private:
        // Most sections have neither a comment nor irregular text.
        struct Extra : QSharedData {
            QString sectionRaw;
            QString trailingComment;
            // The alias read from the section line, and whether it was a Match line.
            QString alias;
            bool match = false;
            // The parts of the field lines the writer would write otherwise (see setLine), by field.
            std::optional<QSharedDataPointer<Line::Extra>> lines[fieldCount];
            // The positions of field lines too far after the first one to say where in a byte, by field.
            quint32 farPositions[fieldCount] = {};
            // The values of the field lines that the writer needs as read (see setLine), by field.
            SharedText values[fieldCount];
            bool valueKept[fieldCount] = {};
        };

        static std::size_t index(Field field) { return std::size_t(field); }
        // The part of the field lines that read as the writer writes them, in the main file. Made once and
        // never freed: records of documents that outlive the function's statics still point to it.
        static const QSharedDataPointer<Line::Extra>& plainField(Field field)
        {
            struct Plain {
                QString keys[fieldCount]
                    = { QStringLiteral("User"), QStringLiteral("HostName"), QStringLiteral("Port") };
                QSharedDataPointer<Line::Extra> parts[fieldCount] = { part(keys[0]), part(keys[1]), part(keys[2]) };
            };
            static const Plain* const plain = new Plain;
            return plain->parts[index(field)];
        }
        static QSharedDataPointer<Line::Extra> part(const QString& key)
        {
            QSharedDataPointer<Line::Extra> made(new Line::Extra);
            made->key = &key;
            return made;
        }

        Extra& extra()
        {
            if (!m_extra) {
                m_extra = new Extra;
            }
            return *m_extra;
        }

        quint32 position(std::size_t at) const
        {
            switch (m_after[at]) {
            case 0:
                return 0;
            case far:
                return m_extra->farPositions[at];
            default:
                return m_first + m_after[at] - 1;
            }
        }
        void setPosition(std::size_t at, quint32 position)
        {
            Q_ASSERT(position != 0);
            quint32 positions[fieldCount];
            for (std::size_t i = 0; i < fieldCount; ++i) {
                positions[i] = i == at ? position : this->position(i);
            }
            m_first = position;
            for (const quint32 other : positions) {
                if (other != 0) {
                    m_first = std::min(m_first, other);
                }
            }
            for (std::size_t i = 0; i < fieldCount; ++i) {
                if (positions[i] == 0) {
                    m_after[i] = 0;
                } else if (positions[i] - m_first < quint32(far - 1)) {
                    m_after[i] = quint8(positions[i] - m_first + 1);
                } else {
                    m_after[i] = far;
                    extra().farPositions[i] = positions[i];
                }
            }
        }

        QSharedDataPointer<Extra> m_extra;
        // The positions of the field lines: that of the first one, and for each field how far after it its
        // line came, plus one (0: none read; `far`: the position is in the shared part). The field lines of a
        // section stand close together: a byte each says where.
        static constexpr quint8 far = 255;
        quint32 m_first = 0;
        quint8 m_after[fieldCount] = {};
    };

    struct File {
        // Comments of an included file that has no section to hold them, as their lines are written.
        QString leftoverLines;
        // A digest of the file's text as the writer renders it right after reading (or as saved last);
        // an equal digest later means the user changed nothing in it.
        QByteArray baseline;
        // False when the file could not be read to its end: it must not be written.
        bool complete = true;
        // Why it was not, as the user is told.
        QString unreadReason;
    };

    ConfigSourceMap() = default;
    // Its records point into its own keys: a copy would point into those of the map it was made from.
    ConfigSourceMap(const ConfigSourceMap&) = delete;
    ConfigSourceMap& operator=(const ConfigSourceMap&) = delete;
    ConfigSourceMap(ConfigSourceMap&&) = default;
    ConfigSourceMap& operator=(ConfigSourceMap&&) = default;

    // The map's copy of `key`, for its records: one for every spelling read, kept while the map lives.
    const QString* keptKey(const QString& key) { return &*keys.insert(key).first; }
    // A record of an option line with `key` in `file` (none for the main file) and nothing else, whose
    // key and file it shares with the other records of that key in that file.
    Line plainLine(const QString& key, const IncludedFile* file)
    {
        const QString* kept = keptKey(key);
        Line& plain = plainLines[{ kept, file }];
        if (!plain.m_extra) {
            plain.m_extra = new Line::Extra;
            plain.m_extra->key = kept;
            plain.m_extra->file = file;
        }
        return plain;
    }

    // Node-based: records point to its keys, which a growing table must not move.
    std::unordered_set<QString> keys;
    QHash<std::pair<const QString*, const IncludedFile*>, Line> plainLines;
    ObjectRecords<KeyValue, OptionLine> options;
    ObjectRecords<ConfigEntry, Entry> entries;
    QHash<const IncludedFile*, File> files;
    // Canonical paths of every file read, the main file included: each is read once.
    QSet<QString> readFiles;
    // True when the main file was read to its end (or did not exist yet).
    bool mainComplete = true;
    // What could not be read, for the user.
    QStringList problems;
    // What to do about a problem, for those that say it, by its place in `problems`; the problem's
    // text ends with it.
    QHash<qsizetype, QString> problemAdvice;
    quint32 nextPosition = 1;
    // What is left of the bound of a reading once the document's files are read: the files ssh's reading
    // of the document reads itself share it.
    qint64 bytesLeft = 0;

    void clear() { *this = ConfigSourceMap(); }
};
