#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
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
    struct Line {
        // Increases in reading order; only positions within one entry are compared.
        qint64 position = 0;
        // The key, value and state as read: an option that no longer has them was edited.
        QString key;
        std::optional<QString> value;
        bool disabled = false;
        // The end-of-line comment, kept also when the value is edited.
        QString trailingComment;
        // The included file the line stands in; none for the main file.
        const IncludedFile* file = nullptr;

        // The option text as written ("Key value # comment"), used while the option is not edited.
        QString text() const { return raw.isNull() && value ? key + u' ' + *value : raw; }
        // Appends `text()` to `out` without making it first.
        void appendText(QString& out) const
        {
            if (raw.isNull() && value) {
                out += key;
                out += u' ';
                out += *value;
            } else {
                out += raw;
            }
        }
        // Keeps the text as written; set after `key` and `value`. Most lines are just the key, a blank
        // and the value: their text is not kept a second time.
        void setText(const QString& text)
        {
            const bool plain = value && text.size() == key.size() + 1 + value->size() && text.startsWith(key)
                && text.at(key.size()) == u' ' && QStringView(text).sliced(key.size() + 1) == *value;
            raw = plain ? QString() : text;
        }

    private:
        QString raw;
    };

    struct Entry {
        // The section line as written and the alias read from it. The line is empty when it reads as
        // the writer makes it ("Host " or "Match " and the alias, without comment): most sections.
        QString sectionRaw;
        QString alias;
        bool match = false;
        QString trailingComment;
        // The field lines (first of each kind in the section).
        std::optional<Line> user;
        std::optional<Line> hostName;
        std::optional<Line> port;

        // Keeps the section line as written; set after `alias`, `match` and `trailingComment`.
        void setSectionText(const QString& text)
        {
            const QStringView keyword = match ? u"Match " : u"Host ";
            const bool plain = trailingComment.isEmpty() && text.size() == keyword.size() + alias.size()
                && text.startsWith(keyword) && QStringView(text).sliced(keyword.size()) == alias;
            sectionRaw = plain ? QString() : text;
        }
    };

    struct File {
        // Comments of an included file that has no section to hold them.
        QString leftoverComment;
        // The file's text as the writer renders it right after reading; an equal text later means
        // the user changed nothing in it.
        QByteArray baseline;
        // False when the file could not be read to its end: it must not be written.
        bool complete = true;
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
    qint64 nextPosition = 1;

    void clear() { *this = ConfigSourceMap(); }
};
