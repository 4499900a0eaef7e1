/*
 * Implements the base `Option` defaults and the `setValue` of each option kind, along with the
 * number parsers the command line uses. The base option is never set, claims no values, takes a
 * value and refuses any `setValue`. Integers are parsed exactly within the 64-bit range. Decimals
 * are parsed with a given separator through the C locale.
 */
#include "CommandLineOption.h"

#include <QLocale>

#include <limits>

Option::Option(std::optional<QString> shortFlag, std::optional<QString> longFlag, bool required, QString helpMessage)
    : shortFlag(std::move(shortFlag))
    , longFlag(std::move(longFlag))
    , required(required)
    , helpMessage(std::move(helpMessage))
{
}

Option::~Option() = default;

bool Option::wasSet() const
{
    return false;
}

int Option::claimedValues() const
{
    return 0;
}

QString Option::flagLabel() const
{
    // Labels read "-o, --output", "-o" or "--output", and are empty when neither flag is given.
    if (shortFlag) {
        QString label = QStringLiteral("-") + *shortFlag;
        if (longFlag) {
            label += QStringLiteral(", --") + *longFlag;
        }
        return label;
    }
    if (longFlag) {
        return QStringLiteral("--") + *longFlag;
    }
    return {};
}

bool Option::setValue(const QStringList&)
{
    return false;
}

bool Option::takesValue() const
{
    return true;
}

bool Option::matches(const QString& flag) const
{
    return (shortFlag && *shortFlag == flag) || (longFlag && *longFlag == flag);
}

std::optional<double> parseLocalizedDouble(const QString& text, QChar decimalSeparator)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
        return std::nullopt;
    }
    // With a comma separator, "1.5" is refused and "1,5" becomes "1.5", which gives 1.5.
    if (decimalSeparator != u'.' && text.contains(u'.')) {
        return std::nullopt;
    }
    QString normalized = text;
    normalized.replace(decimalSeparator, u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(normalized, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QChar systemDecimalSeparator()
{
    // QLocale reads LC_ALL, LC_NUMERIC and LANG without touching the process-wide C locale.
    static const QChar separator = [] {
        const QString point = QLocale::system().decimalPoint();
        return point.isEmpty() ? QChar(u'.') : point.front();
    }();
    return separator;
}

bool BoolOption::setValue(const QStringList&)
{
    // The values are ignored: each appearance just sets the flag to true.
    _value = true;
    return true;
}

std::optional<qint64> parseDecimalInteger(const QString& text)
{
    int index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        index = 1;
    }
    // Empty text, or a bare "+" or "-", has no digits and is refused.
    if (index >= text.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the smallest 64-bit value fits.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // This guarantees value * 10 - digit stays at or above the minimum. Division truncates
        // toward zero, so for the last digit 8 the bound equals the value and the step lands
        // exactly on the minimum, while digit 9 is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" accumulates to the minimum, which has no positive counterpart, so
        // it is refused.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

bool IntOption::setValue(const QStringList& values)
{
    if (values.isEmpty()) {
        return false;
    }
    // Only the first value is read, and a later appearance overwrites it.
    const auto value = parseDecimalInteger(values.first());
    if (!value) {
        return false;
    }
    _value = value;
    return true;
}

bool CounterOption::setValue(const QStringList&)
{
    // Each appearance adds one, so -v -v gives 2.
    ++_value;
    return true;
}

DoubleOption::DoubleOption(std::optional<QString> shortFlag, std::optional<QString> longFlag, bool required,
    QString helpMessage, QChar decimalSeparator)
    : Option(std::move(shortFlag), std::move(longFlag), required, std::move(helpMessage))
    , m_decimalSeparator(decimalSeparator)
{
}

bool DoubleOption::setValue(const QStringList& values)
{
    if (values.isEmpty()) {
        return false;
    }
    const auto value = parseLocalizedDouble(values.first(), m_decimalSeparator);
    if (!value) {
        return false;
    }
    _value = value;
    return true;
}

bool StringOption::setValue(const QStringList& values)
{
    if (values.isEmpty()) {
        return false;
    }
    _value = values.first();
    return true;
}

bool MultiStringOption::setValue(const QStringList& values)
{
    if (values.isEmpty()) {
        return false;
    }
    // All values of one appearance replace those of any earlier one.
    _value = values;
    return true;
}

bool MultipleOption::setValue(const QStringList& values)
{
    if (values.isEmpty()) {
        return false;
    }
    // Each appearance adds its first value, so -L a -L b gives [a, b].
    _value.append(values.first());
    return true;
}
