/*
 * Builds, checks and converts a connection command that the user is editing. The constructor turns
 * a command's parts into non-template tokens. command() turns the tokens back into parts under the
 * same id, name and URL flag. canSave() and problem() decide when saving is allowed. problem()
 * checks the text first and, for URL commands only, renders the draft through command() against
 * two sample hosts.
 */
#include "ConnectionCommandDraft.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ConnectionCommandDraft", text);
}

HostConnection sampleHost(const QJsonObject& values)
{
    // When a sample does not decode, a host built from the alias "example" stands in, so problem()
    // always has a host to render.
    return HostConnection::fromJson(values).value_or(HostConnection(QStringLiteral("example"), std::nullopt));
}

} // namespace

ConnectionCommandDraft::ConnectionCommandDraft(const ConnectionCommand& command)
    : id(command.id())
    , name(command.name())
    , isURL(command.isURL())
{
    for (const ConnectionCommand::Part& part : command.parts()) {
        tokens.append(ConnectionCommandToken(part, false));
    }
}

ConnectionCommand ConnectionCommandDraft::newCommand()
{
    // The URL flag of a new command is true only when the current app type is known and sandboxed;
    // an unknown type gives false.
    const auto variant = AppType::current();
    // The id is a fresh UUID, upper-cased and without braces; name and parts start empty.
    return ConnectionCommand(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString(), {}, variant && variant->isSandboxed());
}

bool ConnectionCommandDraft::canSave() const
{
    if (name.isEmpty()) {
        return false;
    }
    // A name alone is not enough: at least one token must show text, so a row of empty literals
    // keeps Save off.
    return std::any_of(tokens.begin(), tokens.end(),
        [](const ConnectionCommandToken& token) { return !token.displayString().isEmpty(); });
}

std::optional<QString> ConnectionCommandDraft::problem() const
{
    // The name is checked before the parts, so its message wins; among the parts only the first
    // offending token is reported.
    if (Utils::hasLineBreakOrNul(name)) {
        return tr("The name may not hold a line break.");
    }
    for (const ConnectionCommandToken& token : tokens) {
        if (token.holdsLineBreak()) {
            return tr("The part “%1” holds a line break. A command is one line: a line break would start "
                      "another command.")
                .arg(token.displayString().simplified());
        }
    }
    if (!isURL) {
        return std::nullopt;
    }
    const ConnectionCommand made = command();
    const HostConnection full = sampleHost({ { QStringLiteral("alias"), QStringLiteral("example") },
        { QStringLiteral("hostName"), QStringLiteral("host.example.org") },
        { QStringLiteral("user"), QStringLiteral("user") }, { QStringLiteral("port"), 2222 },
        { QStringLiteral("account"), QStringLiteral("account") } });
    const HostConnection aliasOnly = sampleHost({ { QStringLiteral("alias"), QStringLiteral("example") } });
    // The alias-only sample catches a definition that makes a URL only while the other values are
    // set.
    for (const HostConnection& sample : { full, aliasOnly }) {
        if (!made.getURL(sample)) {
            // The message shows what the command gives for the failing sample, or an empty text
            // when it gives no command at all.
            return tr("This URL definition makes no URL: for the host “example” it gives “%1”. A URL starts "
                      "with a scheme such as “ssh://”.")
                .arg(made.getCommand(sample).value_or(QString()));
        }
    }
    return std::nullopt;
}

ConnectionCommand ConnectionCommandDraft::command() const
{
    std::vector<ConnectionCommand::Part> parts;
    for (const ConnectionCommandToken& token : tokens) {
        parts.push_back(token.part);
    }
    return ConnectionCommand(id, name, std::move(parts), isURL);
}
