#pragma once

#include "VelloranCore/Files/CommandLineOption.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The configuration options that an imported command line produces, in order. Keys compare without
// regard to case, as ssh reads them.
class OptionsContent {
public:
    struct Pair {
        QString key;
        QString value;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    QList<Pair> options;

    // The value of the first pair with this key.
    std::optional<QString> value(const QString& key) const;
    // As an ssh flag sets an option, whatever was set before: replaces the pair with this key, or adds it.
    void set(const QString& key, const QString& value);
    // As an -o option or a configuration line sets a single-valued option: only while none is set.
    void setIfUnset(const QString& key, const QString& value);
    // As a repeatable option (IdentityFile, forwardings) is set: one more pair.
    void append(const QString& key, const QString& value);
    // Removes the pairs with this key; the value of the first of them.
    std::optional<QString> take(const QString& key);
    // One line per pair: a tab, the key, a blank and the value; no line feed after the last.
    QString description() const;
};

// One time a flag was given on the command line.
struct OptionOccurrence {
    const Option& option;
    // The value given with it, for a flag that takes one.
    std::optional<QString> value;
    // How many times the same option was given before.
    int index = 0;
};

// Turns ssh flags into configuration options: registers its options with the command-line engine and,
// after the parse, applies each time one of them was given, in command-line order, to an
// `OptionsContent` the way ssh applies the flag to its options.
class CommandOptionParser {
public:
    virtual ~CommandOptionParser() = default;
    virtual QList<std::shared_ptr<Option>> options() const = 0;
    virtual void apply(const OptionOccurrence& occurrence, OptionsContent& content) const = 0;
};

// A flag without value that sets fixed values.
class BoolOptionParser : public CommandOptionParser {
public:
    BoolOptionParser(const QString& flag, QStringList keys, QStringList values);
    QList<std::shared_ptr<Option>> options() const override { return { option }; }
    void apply(const OptionOccurrence& occurrence, OptionsContent& content) const override;

    std::shared_ptr<BoolOption> option;
    QStringList keys;
    QStringList values;
};

// A flag whose value becomes the value of one keyword, in double quotes when it holds a blank.
class StringOptionParser : public CommandOptionParser {
public:
    StringOptionParser(const QString& flag, QString keyword);
    QList<std::shared_ptr<Option>> options() const override { return { option }; }
    void apply(const OptionOccurrence& occurrence, OptionsContent& content) const override;

    // Every value given, in order.
    std::shared_ptr<MultipleOption> option;
    QString keyword;
};

// -K (GSSAPI authentication, with delegated credentials) and -k (no delegation).
class GSSAPIAuthenticationParser : public CommandOptionParser {
public:
    GSSAPIAuthenticationParser();
    QList<std::shared_ptr<Option>> options() const override { return { authenticationOption, forwardingOption }; }
    void apply(const OptionOccurrence& occurrence, OptionsContent& content) const override;

    std::shared_ptr<BoolOption> authenticationOption;
    std::shared_ptr<BoolOption> forwardingOption;
};

// A flag whose meaning is computed by a function of each occurrence and the options set before it.
class CustomOptionParser : public CommandOptionParser {
public:
    using ParseFunction = std::function<void(const OptionOccurrence& occurrence, OptionsContent& content)>;
    CustomOptionParser(std::shared_ptr<Option> option, ParseFunction parseFn);
    QList<std::shared_ptr<Option>> options() const override { return { option }; }
    void apply(const OptionOccurrence& occurrence, OptionsContent& content) const override;

    std::shared_ptr<Option> option;
    ParseFunction parseFn;
};

// A word of the command line as a configuration line holds it: in double quotes, its quotes and
// backslashes escaped, when it holds what ssh would split or drop (ConfigValue::spelled).
QString quotedIfNeeded(const QString& value);
