/*
 * Turns application options into what the options outline shows. title maps a stored key to a
 * translated title. value picks text, tone, icon or tags by keyword and checks the value against
 * the system where it can. Terminals are looked up as desktop files, connection commands by id,
 * and a password is checked against the entry's terminal and command.
 */
#include "Options/AppOptionPresentation.h"

#include "Components/ImageSymbol.h"

#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/PortKnockingConfiguration.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("AppOptionCellView", text);
}

// The name and icon of a desktop file of the applications folders; the id is a plain desktop-file id,
// never a path.
std::optional<std::pair<QString, QIcon>> desktopFileTerminal(const QString& desktopId)
{
    // Only letters, digits, "_", "." and "-" are allowed, with no leading dot, so the id can never
    // hold a "/" or start a relative path such as "../x".
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!plainId.match(desktopId).hasMatch() || desktopId.startsWith(u'.')) {
        return std::nullopt;
    }
    // locate gives the first matching file in the applications folders, or an empty string when
    // there is none.
    const QString path
        = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId + QStringLiteral(".desktop"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QTextStream lines(&file);
    QString name;
    QString icon;
    bool inEntry = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        // A section header switches whether lines count. Only the [Desktop Entry] section is read.
        // The first Name= and Icon= lines win, and localized lines such as "Name[de]=" do not
        // match the prefix.
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Name=")) && name.isEmpty()) {
            name = line.mid(5);
        } else if (inEntry && line.startsWith(QLatin1String("Icon=")) && icon.isEmpty()) {
            icon = line.mid(5);
        }
    }
    // A desktop file without a name counts as not found, so the terminal is shown as unknown.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // An icon value with a "/" is a file path, not a theme name; it gets an empty icon rather than
    // a loaded file.
    return std::pair { name, icon.contains(u'/') ? QIcon() : QIcon::fromTheme(icon) };
}

} // namespace

QString AppOptionPresentation::title(const QString& key)
{
    // The option titles are keyed by "app_option_" and the key as stored; this is their English text.
    static const QHash<QString, const char*> titles = {
        { QStringLiteral("#VELLORANTemplate"), QT_TRANSLATE_NOOP("AppOptionCellView", "Template") },
        { QStringLiteral("#VELLORANTerminal"), QT_TRANSLATE_NOOP("AppOptionCellView", "Terminal") },
        { QStringLiteral("#VELLORANConnectionCommand"), QT_TRANSLATE_NOOP("AppOptionCellView", "Connection command") },
        { QStringLiteral("#VELLORANPassword"), QT_TRANSLATE_NOOP("AppOptionCellView", "Password") },
        { QStringLiteral("#VELLORANPortKnocking"), QT_TRANSLATE_NOOP("AppOptionCellView", "Port knocking") },
        { QStringLiteral("#VELLORANTags"), QT_TRANSLATE_NOOP("AppOptionCellView", "Tags") },
    };
    // A key without a title is returned unchanged and untranslated.
    const auto found = titles.constFind(key);
    return found == titles.constEnd() ? key : translated(*found);
}

std::optional<QString> AppOptionPresentation::passwordWarning(const ConfigEntry& entry)
{
    // A URL-based connection command makes the warning whatever the terminal is.
    if (const auto command = ConnectionCommand::commandWithId(entry.connectionCommandId());
        command && command->isURL()) {
        return translated("Password cannot be used for URL based connection command.");
    }
    QString terminal = entry.terminalDesktopId();
    // An entry with no terminal set is treated as using GNOME Terminal, so its password is usable.
    if (terminal.isEmpty()) {
        terminal = gnomeTerminalDesktopId;
    }
    if (terminal == gnomeTerminalDesktopId || terminal == konsoleDesktopId) {
        return std::nullopt;
    }
    return translated("Passwords can be used only in \"Konsole\" or \"GNOME Terminal\".");
}

QString AppOptionPresentation::portKnockingSummary(const QString& value)
{
    // For example, open ports 7000:tcp and 8000:udp, no close ports and default delay and IP
    // version give "open 7000:tcp, 8000:udp". Close ports alone start with "close" and have no
    // leading gap.
    const PortKnockingConfiguration configuration(value);
    const auto ports = [](const std::vector<PortKnockingConfiguration::Port>& sequence) {
        QStringList texts;
        for (const auto& port : sequence) {
            texts.append(port.description());
        }
        return texts.join(QStringLiteral(", "));
    };
    const QString separator = QStringLiteral("    ");
    QString summary;
    if (!configuration.openSequence().empty()) {
        summary += QStringLiteral("open ") + ports(configuration.openSequence());
    }
    if (!configuration.closeSequence().empty()) {
        summary += (configuration.openSequence().empty() ? QString() : separator) + QStringLiteral("close ")
            + ports(configuration.closeSequence());
    }
    // Both delay and IP version are shown as soon as either one differs from its default.
    if (configuration.delay() != PortKnockingConfiguration::defaultDelay
        || configuration.ipv6() != PortKnockingConfiguration::defaultIPv6) {
        summary += separator + QStringLiteral("delay ") + QString::number(configuration.delay()) + separator
            + QStringLiteral("IPv") + (configuration.ipv6() ? u'6' : u'4');
    }
    return summary;
}

AppOptionPresentation::Value AppOptionPresentation::value(const KeyValue& option)
{
    const Value unknown { translated("unknown value - it's ignored"), Tone::unknown, {}, {} };
    const Value yes { translated("yes"), Tone::normal, {}, {} };
    // An option with no group or entry gets no password check and an empty tags list.
    const ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
    switch (option.keyword().value()) {
    case Keyword::VELLORANTemplate:
    case Keyword::VELLORANPortKnocking:
        return yes;
    case Keyword::VELLORANPassword:
        if (entry) {
            if (const auto warning = passwordWarning(*entry)) {
                return { *warning, Tone::warning, {}, {} };
            }
        }
        return yes;
    case Keyword::VELLORANTerminal: {
        // A missing or empty terminal value shows as unknown, and so does an id whose desktop file
        // is not found.
        if (!option.value() || option.value()->isEmpty()) {
            return unknown;
        }
        const auto found = desktopFileTerminal(*option.value());
        return found ? Value { found->first, Tone::normal, found->second, {} } : unknown;
    }
    case Keyword::VELLORANConnectionCommand: {
        const auto command = ConnectionCommand::commandWithId(option.value());
        if (!command) {
            return unknown;
        }
        // The icon tells URL commands from shell commands; the text is the command's name, not its
        // id.
        const ImageSymbol symbol = command->isURL() ? ImageSymbol::customCommandURL : ImageSymbol::customCommandCMD;
        return { command->name(), Tone::normal, symbol.icon(), {} };
    }
    case Keyword::VELLORANTags:
        // The tags option has no text; its tags come from the default repository for the entry.
        return { {}, Tone::normal, {},
            entry ? TagsRepository::defaultRepository().tags(entry) : QList<ConfigEntryTag>() };
    default:
        // Icon, shortcut and group lines, and any other key, are shown as they stand.
        return { option.value().value_or(QString()), Tone::normal, {}, {} };
    }
}
