/*
 * Implements the ordered, case-insensitive option list and the flag parsers that write into it.
 * Each parser's `apply` gets one occurrence at a time and turns it into `set` calls on the shared
 * `OptionsContent`, so a later flag replaces what an earlier one set for the same key.
 */
#include "VelloranCore/Files/CommandOptionParser.h"

#include "VelloranCore/Model/ConfigValue.h"

std::optional<QString> OptionsContent::value(const QString& key) const
{
    // Linear scan; with duplicate keys (from `append`) only the first counts, and no match gives
    // nullopt.
    for (const Pair& pair : options) {
        if (pair.key.compare(key, Qt::CaseInsensitive) == 0) {
            return pair.value;
        }
    }
    return std::nullopt;
}

void OptionsContent::set(const QString& key, const QString& value)
{
    for (Pair& pair : options) {
        // Only the first match is replaced, in place, so its position is kept; the pair takes the
        // new key spelling, e.g. "user" then set("User", x) leaves one pair keyed "User".
        if (pair.key.compare(key, Qt::CaseInsensitive) == 0) {
            pair = { key, value };
            return;
        }
    }
    options.append({ key, value });
}

void OptionsContent::setIfUnset(const QString& key, const QString& value)
{
    // Goes through `value`, so a pair under any case spelling of the key blocks the new one.
    if (!this->value(key)) {
        options.append({ key, value });
    }
}

void OptionsContent::append(const QString& key, const QString& value)
{
    options.append({ key, value });
}

std::optional<QString> OptionsContent::take(const QString& key)
{
    // The first value is read before `removeIf` drops every matching pair.
    const auto first = value(key);
    options.removeIf([&key](const Pair& pair) { return pair.key.compare(key, Qt::CaseInsensitive) == 0; });
    return first;
}

QString OptionsContent::description() const
{
    QStringList lines;
    for (const Pair& pair : options) {
        lines.append(u'\t' + pair.key + u' ' + pair.value);
    }
    return lines.join(u'\n');
}

QString quotedIfNeeded(const QString& value)
{
    return ConfigValue::spelled(value);
}

BoolOptionParser::BoolOptionParser(const QString& flag, QStringList keys, QStringList values)
    : option(std::make_shared<BoolOption>(flag, std::nullopt, false, QString()))
    , keys(std::move(keys))
    , values(std::move(values))
{
}

void BoolOptionParser::apply(const OptionOccurrence&, OptionsContent& content) const
{
    // Keys and values are paired by index and the longer list's extra entries are ignored: three
    // keys with two values set two pairs.
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
        content.set(keys.at(i), values.at(i));
    }
}

StringOptionParser::StringOptionParser(const QString& flag, QString keyword)
    : option(std::make_shared<MultipleOption>(flag, std::nullopt, false, QString()))
    , keyword(std::move(keyword))
{
}

void StringOptionParser::apply(const OptionOccurrence& occurrence, OptionsContent& content) const
{
    // An occurrence without a value changes nothing.
    if (occurrence.value) {
        content.set(keyword, quotedIfNeeded(*occurrence.value));
    }
}

GSSAPIAuthenticationParser::GSSAPIAuthenticationParser()
    : authenticationOption(std::make_shared<BoolOption>(QStringLiteral("K"), std::nullopt, false, QString()))
    , forwardingOption(std::make_shared<BoolOption>(QStringLiteral("k"), std::nullopt, false, QString()))
{
}

void GSSAPIAuthenticationParser::apply(const OptionOccurrence& occurrence, OptionsContent& content) const
{
    // -K turns authentication and delegation on, -k turns delegation off.
    if (&occurrence.option == authenticationOption.get()) {
        // Occurrences are told apart by the option object's address, so any occurrence not of the
        // -K option is handled as -k.
        content.set(QStringLiteral("GSSAPIAuthentication"), QStringLiteral("yes"));
        content.set(QStringLiteral("GSSAPIDelegateCredentials"), QStringLiteral("yes"));
    } else {
        content.set(QStringLiteral("GSSAPIDelegateCredentials"), QStringLiteral("no"));
    }
}

CustomOptionParser::CustomOptionParser(std::shared_ptr<Option> option, ParseFunction parseFn)
    : option(std::move(option))
    , parseFn(std::move(parseFn))
{
}

void CustomOptionParser::apply(const OptionOccurrence& occurrence, OptionsContent& content) const
{
    parseFn(occurrence, content);
}
