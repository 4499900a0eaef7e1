#include "VelloranCore/Files/CommandOptionParser.h"

void OptionsContent::set(const QString& key, const QString& value)
{
    for (Pair& pair : options) {
        if (pair.key == key) {
            pair.value = value;
            return;
        }
    }
    options.append({ key, value });
}

void OptionsContent::append(const QString& key, const QString& value)
{
    options.append({ key, value });
}

QString OptionsContent::description() const
{
    QStringList lines;
    for (const Pair& pair : options) {
        lines.append(u'\t' + pair.key + u' ' + pair.value);
    }
    return lines.join(u'\n');
}

qint64 CommandOptionParser::lastPosition() const
{
    qint64 position = -1;
    for (const auto& option : options()) {
        if (option->wasSet()) {
            position = std::max(position, option->lastPosition());
        }
    }
    return position;
}

QString quotedIfNeeded(const QString& value)
{
    return value.contains(u' ') ? u'"' + value + u'"' : value;
}

BoolOptionParser::BoolOptionParser(const QString& flag, QStringList keys, QStringList values)
    : option(std::make_shared<BoolOption>(flag, std::nullopt, false, QString()))
    , keys(std::move(keys))
    , values(std::move(values))
{
}

void BoolOptionParser::addOptions(OptionsContent& content) const
{
    if (!option->wasSet()) {
        return;
    }
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
        content.set(keys.at(i), values.at(i));
    }
}

StringOptionParser::StringOptionParser(const QString& flag, QString keyword)
    : option(std::make_shared<StringOption>(flag, std::nullopt, false, QString()))
    , keyword(std::move(keyword))
{
}

void StringOptionParser::addOptions(OptionsContent& content) const
{
    if (option->_value) {
        content.set(keyword, quotedIfNeeded(*option->_value));
    }
}

GSSAPIAuthenticationParser::GSSAPIAuthenticationParser()
    : authenticationOption(std::make_shared<BoolOption>(QStringLiteral("K"), std::nullopt, false, QString()))
    , forwardingOption(std::make_shared<BoolOption>(QStringLiteral("k"), std::nullopt, false, QString()))
{
}

void GSSAPIAuthenticationParser::addOptions(OptionsContent& content) const
{
    if (!authenticationOption->wasSet()) {
        return;
    }
    // -K turns delegation on and -k off; whichever comes last wins, as in ssh.
    const bool delegate
        = !forwardingOption->wasSet() || forwardingOption->lastPosition() < authenticationOption->lastPosition();
    content.set(QStringLiteral("GSSAPIAuthentication"), QStringLiteral("yes"));
    content.set(QStringLiteral("GSSAPIDelegateCredentials"), delegate ? QStringLiteral("yes") : QStringLiteral("no"));
}

CustomOptionParser::CustomOptionParser(std::shared_ptr<Option> option, ParseFunction parseFn)
    : option(std::move(option))
    , parseFn(std::move(parseFn))
    , allowMultiple(dynamic_cast<MultipleOption*>(this->option.get()) != nullptr)
{
}

void CustomOptionParser::addOptions(OptionsContent& content) const
{
    const auto pairs = parseFn(*option);
    if (!pairs || pairs->isEmpty() || !option->wasSet()) {
        return;
    }
    for (const auto& pair : *pairs) {
        if (allowMultiple) {
            content.append(pair.key, pair.value);
        } else {
            content.set(pair.key, pair.value);
        }
    }
}
