#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

class HostConnection;

// How a host is opened in a terminal: a template of parts that renders either a URL (opened with the
// terminal application) or a command line (run in a new terminal window or tab). Values taken from
// the host are escaped for their target: percent-encoded (IPv6 literals bracketed) in a URL, quoted
// for the shell in a command line.
class ConnectionCommand {
public:
    class Part {
    public:
        enum class Option { string, alias, user, hostname, port, passwordID };
        // The option of a raw value ("string", "alias", "user", "hostname", "port", "passwordID").
        static std::optional<Option> optionFromRawValue(const QString& rawValue);
        static QString rawValue(Option option);

        Part(Option option, QString prefix, QString suffix);
        // A literal text part.
        static Part string(const QString& text);

        // The stored form {"option", "prefix", "suffix"}, all three required.
        static std::optional<Part> fromJson(const QJsonValue& value);
        QJsonObject toJson() const;
        // True when the prefix or suffix holds CR, LF or NUL.
        bool holdsLineBreak() const;
        bool operator==(const Part&) const = default;

        Option option;
        QString prefix;
        QString suffix;
    };

    // A user command (not predefined).
    ConnectionCommand(QString id, QString name, std::vector<Part> parts, bool isURL);
    // A one-off command with empty id and name, not a URL, marked predefined and stored nowhere.
    static ConnectionCommand temporaryCommand(std::vector<Part> parts);
    // The stored form with the keys "id", "name", "parts", "isURL", "isPreddefined", all required.
    static std::optional<ConnectionCommand> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // The provider's command with that id; none for none or an unknown id.
    static std::optional<ConnectionCommand> commandWithId(const std::optional<QString>& id);
    // The provider's default command; the fallback command when the stored default names none.
    static ConnectionCommand defaultCommand();

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const std::vector<Part>& parts() const { return m_parts; }
    bool isURL() const { return m_isURL; }
    bool isPreddefined() const { return m_isPreddefined; }

    bool hasOption(Part::Option option) const;
    // True when a part's own text (its string, prefix or suffix) holds CR, LF or NUL: in a shell such
    // a command would be several commands, so a stored command like that is never run.
    bool holdsLineBreak() const;
    // The rendered text: every part as prefix + value + suffix (a missing user, port or account drops
    // its whole part), joined without separator; in a command line each value is one shell word
    // (ShellQuote). None when a value the template uses begins with "-", which ssh would take as
    // an option, for a command line whose value holds NUL, and for an unsafeValue().
    std::optional<QString> getCommand(const HostConnection& host) const;
    // A command line as `sh -c` runs it: the template's own text is the script, and every value of
    // the host is one of its positional parameters, referred to from the script as one word whatever
    // quotes the template puts around the placeholder. No value of the host is ever part of the
    // script text, so none can become shell code. Refused like getCommand().
    struct ShellCommand {
        QString script;
        QStringList values;
        // /bin/sh -c <script> sh <values...>
        QStringList program() const;
    };
    std::optional<ShellCommand> getShellCommand(const HostConnection& host) const;
    // A value of the host that is not plain, with the placeholder it fills and its first character
    // outside the allowed set (a character outside the Basic Multilingual Plane whole).
    struct UnsafeValue {
        Part::Option option;
        QString value;
        QString character;
    };
    // For a command line of the user's own (neither predefined nor a URL), the first value of the
    // host that the template uses and that is not plain; such a command is never run for that host,
    // whatever the template does with the value (a second shell, perl, awk, `env -S`, `su -c`…).
    // Plain is an allowed set: a user name of ASCII letters, digits and ". _ - @"; a host name, alias
    // or password account of ASCII letters, digits and ". _ - :", with "[ ]" only around an IPv6
    // address and "%" only before its zone ("fe80::1%eth0"). Values are those ssh connects with (a
    // HostName's "%h" expanded). The predefined commands pass each value to ssh as one argument and
    // are never refused for it.
    std::optional<UnsafeValue> unsafeValue(const HostConnection& host) const;
    // The template as the user wrote it, each placeholder as "{alias}", "{user}", "{hostname}",
    // "{port}" or "{passwordID}" between its prefix and suffix: for messages.
    QString templateText() const;

    // For a URL command, the URL of the rendered text; none for a command line and for text that is no
    // valid URL. A URL command without a URL must not be run as a command line.
    std::optional<QUrl> getURL(const HostConnection& host) const;
    // True when the host has a password account and no part hands the account over itself.
    bool useConnectWrapper(const HostConnection& host) const;

    // A one-line form for log messages.
    QString description() const;

    bool operator==(const ConnectionCommand&) const = default;

private:
    friend class ConnectionCommandsProvider;
    // Whether a value that a program would take as an option, or an unsafeValue(), fills a placeholder.
    bool refuses(const HostConnection& host) const;
    ConnectionCommand(QString id, QString name, std::vector<Part> parts, bool isURL, bool isPreddefined);

    QString m_id;
    QString m_name;
    std::vector<Part> m_parts;
    bool m_isURL = false;
    bool m_isPreddefined = false;
};
