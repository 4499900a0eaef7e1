#pragma once

#include "VelloranCore/Files/CommandLineOption.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The configuration options that an imported command line produces, in order.
class OptionsContent {
public:
    struct Pair {
        QString key;
        QString value;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    QList<Pair> options;

    // Adds the pair; when a pair with this key is already there, its value is replaced instead, so that of
    // two flags setting the same option the later one on the command line wins, as in ssh.
    void set(const QString& key, const QString& value);
    void append(const QString& key, const QString& value);
    // One line per pair: a tab, the key, a blank and the value; no line feed after the last.
    QString description() const;
};

// Turns ssh flags into configuration options: registers its options with the command-line engine and,
// after the parse, adds what they mean to an `OptionsContent`.
class CommandOptionParser {
public:
    virtual ~CommandOptionParser() = default;
    virtual QList<std::shared_ptr<Option>> options() const = 0;
    virtual void addOptions(OptionsContent& content) const = 0;
    // The command-line position of the last of its flags; -1 when none was given.
    qint64 lastPosition() const;
};

// A flag without value that sets fixed values.
class BoolOptionParser : public CommandOptionParser {
public:
    BoolOptionParser(const QString& flag, QStringList keys, QStringList values);
    QList<std::shared_ptr<Option>> options() const override { return { option }; }
    void addOptions(OptionsContent& content) const override;

    std::shared_ptr<BoolOption> option;
    QStringList keys;
    QStringList values;
};

// A flag whose value becomes the value of one keyword, in double quotes when it holds a blank.
class StringOptionParser : public CommandOptionParser {
public:
    StringOptionParser(const QString& flag, QString keyword);
    QList<std::shared_ptr<Option>> options() const override { return { option }; }
    void addOptions(OptionsContent& content) const override;

    std::shared_ptr<StringOption> option;
    QString keyword;
};

// -K (GSSAPI authentication, with delegated credentials) and -k (no delegation).
class GSSAPIAuthenticationParser : public CommandOptionParser {
public:
    GSSAPIAuthenticationParser();
    QList<std::shared_ptr<Option>> options() const override { return { authenticationOption, forwardingOption }; }
    void addOptions(OptionsContent& content) const override;

    std::shared_ptr<BoolOption> authenticationOption;
    std::shared_ptr<BoolOption> forwardingOption;
};

// A flag whose options are computed by a function of its option.
class CustomOptionParser : public CommandOptionParser {
public:
    using ParseFunction = std::function<std::optional<QList<OptionsContent::Pair>>(const Option& option)>;
    CustomOptionParser(std::shared_ptr<Option> option, ParseFunction parseFn);
    QList<std::shared_ptr<Option>> options() const override { return { option }; }
    void addOptions(OptionsContent& content) const override;

    std::shared_ptr<Option> option;
    ParseFunction parseFn;
    // Every pair is appended, repeated keys included; true exactly for a `MultipleOption`.
    bool allowMultiple = false;
};

// Wraps a value holding a blank in double quotes, as a configuration line needs it.
QString quotedIfNeeded(const QString& value);
