#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// One declared option of the command-line engine (`CommandLine`). Options are shared between the engine and
// whoever declared them; each subclass stores the value that the parse gave it.
class Option {
public:
    Option(std::optional<QString> shortFlag, std::optional<QString> longFlag, bool required, QString helpMessage);
    virtual ~Option();
    Option(const Option&) = delete;
    Option& operator=(const Option&) = delete;

    std::optional<QString> shortFlag;
    std::optional<QString> longFlag;
    bool required = false;
    QString helpMessage;

    virtual bool wasSet() const;
    // How many of the collected values the option consumed.
    virtual int claimedValues() const;
    // "-s, --long", "-s", "--long" or empty; names the option in error messages.
    virtual QString flagLabel() const;
    // Stores the value; false when the values are not acceptable.
    virtual bool setValue(const QStringList& values);
    // True for options that need a value: in a group of single-letter flags such an option takes the rest
    // of the group as its value, as getopt does (-p2222, -oKey=value).
    virtual bool takesValue() const;

    bool matches(const QString& flag) const;
    // Positions on the command line (argument index and offset inside a flag group) of every time the
    // option was set, in order. Lets callers replay the flags of several options in command-line order.
    const QList<qint64>& positions() const { return m_positions; }
    void notePosition(qint64 position) { m_positions.append(position); }

private:
    QList<qint64> m_positions;
};

// Reads an optional "+" or "-" followed by decimal digits only, within the signed 64-bit range.
std::optional<qint64> parseDecimalInteger(const QString& text);
// Reads a decimal number written with the given decimal separator; none for an empty text, blanks or
// trailing characters, and for a text holding "." when the separator is another character.
std::optional<double> parseLocalizedDouble(const QString& text, QChar decimalSeparator);
// The decimal separator of the user's locale, read once from the environment; the process locale is never
// changed.
QChar systemDecimalSeparator();

class BoolOption : public Option {
public:
    using Option::Option;
    bool _value = false;
    bool wasSet() const override { return _value; }
    int claimedValues() const override { return 0; }
    bool setValue(const QStringList& values) override;
    bool takesValue() const override { return false; }
};

class IntOption : public Option {
public:
    using Option::Option;
    std::optional<qint64> _value;
    bool wasSet() const override { return _value.has_value(); }
    int claimedValues() const override { return _value ? 1 : 0; }
    bool setValue(const QStringList& values) override;
};

class CounterOption : public Option {
public:
    using Option::Option;
    int _value = 0;
    bool wasSet() const override { return _value > 0; }
    int claimedValues() const override { return 0; }
    bool setValue(const QStringList& values) override;
    bool takesValue() const override { return false; }
};

class DoubleOption : public Option {
public:
    DoubleOption(std::optional<QString> shortFlag, std::optional<QString> longFlag, bool required, QString helpMessage,
        QChar decimalSeparator = systemDecimalSeparator());
    std::optional<double> _value;
    bool wasSet() const override { return _value.has_value(); }
    int claimedValues() const override { return _value ? 1 : 0; }
    bool setValue(const QStringList& values) override;

private:
    QChar m_decimalSeparator;
};

class StringOption : public Option {
public:
    using Option::Option;
    std::optional<QString> _value;
    bool wasSet() const override { return _value.has_value(); }
    int claimedValues() const override { return _value ? 1 : 0; }
    bool setValue(const QStringList& values) override;
};

class MultiStringOption : public Option {
public:
    using Option::Option;
    std::optional<QStringList> _value;
    bool wasSet() const override { return _value.has_value(); }
    int claimedValues() const override { return _value ? int(_value->size()) : 0; }
    bool setValue(const QStringList& values) override;
};

class MultipleOption : public Option {
public:
    using Option::Option;
    QStringList _value;
    bool wasSet() const override { return !_value.isEmpty(); }
    int claimedValues() const override { return 1; }
    bool setValue(const QStringList& values) override;
};

// An option whose value is one case of an enumeration, named by its raw text.
template <typename Enum> class EnumOption : public Option {
public:
    using FromRawValue = std::function<std::optional<Enum>(const QString&)>;
    EnumOption(std::optional<QString> shortFlag, std::optional<QString> longFlag, bool required, QString helpMessage,
        FromRawValue fromRawValue)
        : Option(std::move(shortFlag), std::move(longFlag), required, std::move(helpMessage))
        , m_fromRawValue(std::move(fromRawValue))
    {
    }
    std::optional<Enum> _value;
    bool wasSet() const override { return _value.has_value(); }
    int claimedValues() const override { return _value ? 1 : 0; }
    bool setValue(const QStringList& values) override
    {
        if (values.isEmpty()) {
            return false;
        }
        const auto value = m_fromRawValue(values.first());
        if (!value) {
            return false;
        }
        _value = value;
        return true;
    }

private:
    FromRawValue m_fromRawValue;
};
