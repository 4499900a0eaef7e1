/*
 * Builds four editor states from ConnectionCommand values and writes each through
 * WidgetPicture::settle and write. A part carries an option with a prefix and a suffix: the first
 * command assembles "ssh ", "-p " port " ", user "@", hostname into ssh -p <port>
 * <user>@<hostname>. The URL command's Save is clicked before its picture, so the picture shows
 * the state Save leaves.
 */
#include "Velloran/tests/Gallery/ConnectionCommandsGallery.h"

#include "ConnectionCommands/ConnectionCommandController.h"
#include "ConnectionCommands/ConnectionCommandTokenMenuView.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"

#include <QPushButton>

QStringList ConnectionCommandsGallery::render(const QDir& folder, qreal ratio)
{
    using Option = ConnectionCommand::Part::Option;
    using Part = ConnectionCommand::Part;
    QStringList written;
    // Creates the folder, including any missing parents, before anything is written into it.
    QDir().mkpath(folder.path());
    const auto save = [&](QWidget* widget, const QSize& size, const QString& name) {
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        WidgetPicture::settle(widget, size);
        if (WidgetPicture::write(widget, ratio, path)) {
            written.append(path);
        }
    };

    ConnectionCommandController commandLine(
        ConnectionCommand(QStringLiteral("gallery-command"), QStringLiteral("ssh with port and user"),
            { Part::string(QStringLiteral("ssh ")), Part(Option::port, QStringLiteral("-p "), QStringLiteral(" ")),
                Part(Option::user, QString(), QStringLiteral("@")), Part(Option::hostname, QString(), QString()) },
            false));
    save(&commandLine, QSize(540, 300), QStringLiteral("connection-command-editor"));

    // The alias sits inside a quote opened by its prefix and closed by its suffix, after "bash -lc
    // ", which is the state this picture's file name calls the shell warning.
    ConnectionCommandController nested(
        ConnectionCommand(QStringLiteral("gallery-nested"), QStringLiteral("Through a login shell"),
            { Part::string(QStringLiteral("bash -lc ")),
                Part(Option::alias, QStringLiteral("'ssh "), QStringLiteral("'")) },
            false));
    save(&nested, QSize(540, 340), QStringLiteral("connection-command-editor-shell-warning"));

    ConnectionCommandController url(ConnectionCommand(QStringLiteral("gallery-url"), QStringLiteral("Alias as URL"),
        { Part(Option::alias, QString(), QString()) }, true));
    url.saveButton()->click();
    save(&url, QSize(540, 340), QStringLiteral("connection-command-editor-url-refused"));

    ConnectionCommandTokenMenuView menu(ConnectionCommandToken(Part(Option::port, QStringLiteral("-p "), QString())));
    // The token menu is drawn at its own size hint, not at a fixed size.
    save(&menu, menu.sizeHint(), QStringLiteral("connection-command-token-menu"));
    return written;
}
