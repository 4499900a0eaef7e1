#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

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

        void setValue(const std::optional<QString>& value)
        {
            m_hasValue = value.has_value();
            m_value = value.value_or(QString());
        }
        // True when the value as read is `value` (both none counts as equal).
        bool valueEquals(const std::optional<QString>& value) const
        {
            return m_hasValue ? value && *value == m_value : !value;
        }
        // The value as read (empty for none).
        const QString& value() const { return m_value; }

        // The end-of-line comment, kept also when the value is edited.
        QString trailingComment() const { return m_extra ? m_extra->trailingComment : QString(); }
        void setTrailingComment(const QString& comment)
        {
            if (!comment.isEmpty() || m_extra.constData()) {
                extra().trailingComment = comment;
            }
        }

        // The included file the line stands in; none for the main file.
        const IncludedFile* file() const { return m_extra ? m_extra->file : nullptr; }
        void setFile(const IncludedFile* file)
        {
            if (file || m_extra.constData()) {
                extra().file = file;
            }
        }

        // The option text as written ("Key value # comment"), used while the option is not edited.
        QString text() const { return raw().isNull() && m_hasValue ? key + u' ' + m_value : raw(); }
        // Appends `text()` to `out` without making it first.
        void appendText(QString& out) const
        {
            if (raw().isNull() && m_hasValue) {
                out += key;
                out += u' ';
                out += m_value;
            } else {
                out += raw();
            }
        }
        // Keeps the text as written; set after `key` and `value`. Most lines are just the key, a blank
        // and the value: their text is not kept a second time.
        void setText(const QString& text)
        {
            const bool plain = m_hasValue && text.size() == key.size() + 1 + m_value.size() && text.startsWith(key)
                && text.at(key.size()) == u' ' && QStringView(text).sliced(key.size() + 1) == m_value;
            if ((!plain && !text.isNull()) || m_extra.constData()) {
                extra().raw = plain ? QString() : text;
            }
        }

        // Calls `take` with each text the record holds.
        template <typename Take> void forEachText(Take take) const
        {
            take(key);
            take(m_value);
            if (m_extra) {
                take(m_extra->trailingComment);
                take(m_extra->raw);
            }
        }

        // The key as read: an option that no longer has it (or the value) was edited.
        QString key;
        // Increases in reading order from 1 (0: no line was read); only positions within one entry are
        // compared. The reader's size limit keeps the count of lines far below 2^32.
        quint32 position = 0;
        bool disabled = false;

    private:
        struct Extra : QSharedData {
            QString trailingComment;
            QString raw;
            const IncludedFile* file = nullptr;
        };

        const QString& raw() const
        {
            static const QString none;
            return m_extra ? m_extra->raw : none;
        }
        Extra& extra()
        {
            if (!m_extra) {
                m_extra = new Extra;
            }
            return *m_extra;
        }

        bool m_hasValue = false;
        QString m_value;
        QSharedDataPointer<Extra> m_extra;
    };

    struct Entry {
        // The alias read from the section line.
        QString alias;
        bool match = false;
        // The field lines (first of each kind in the section); `Line::isRead()` tells whether there was one.
        Line user;
        Line hostName;
        Line port;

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
            take(alias);
            for (const Line* line : { &user, &hostName, &port }) {
                line->forEachText(take);
            }
            if (m_extra) {
                take(m_extra->sectionRaw);
                take(m_extra->trailingComment);
            }
        }
        // The section line as written. It is empty when it reads as the writer makes it ("Host " or
        // "Match " and the alias, without comment): most sections.
        QString sectionRaw() const { return m_extra ? m_extra->sectionRaw : QString(); }
        // Keeps the section line as written; set after `alias`, `match` and `trailingComment`.
        void setSectionText(const QString& text)
        {
            const QStringView keyword = match ? u"Match " : u"Host ";
            const bool plain = trailingComment().isEmpty() && text.size() == keyword.size() + alias.size()
                && text.startsWith(keyword) && QStringView(text).sliced(keyword.size()) == alias;
            if ((!plain && !text.isEmpty()) || m_extra.constData()) {
                extra().sectionRaw = plain ? QString() : text;
            }
        }

    private:
        // Most sections have neither a comment nor irregular text.
        struct Extra : QSharedData {
            QString sectionRaw;
            QString trailingComment;
        };

        Extra& extra()
        {
            if (!m_extra) {
                m_extra = new Extra;
            }
            return *m_extra;
        }

        QSharedDataPointer<Extra> m_extra;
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

    QHash<const KeyValue*, Line> options;
    // Node-based: entries are large, and a growing table must not move them.
    std::unordered_map<const ConfigEntry*, Entry> entries;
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
