/*
 * Builds one host in an in-memory configuration and draws each options widget against it as a PNG
 * in the folder. The host is made through ModelTestAccess with an identity file, a local and a
 * remote forwarding, a keep-alive, a disabled Compression line, a port-knocking line and the
 * template marker. Each widget lives in its own block, so it is destroyed before the next is made,
 * while `document` outlives them all because they are given its address and the host's objectID.
 * The `save` lambda lays out, renders and records a path only when the file was written. The
 * KeychainItem with a password feeds the three authentication panes and the sheet.
 */
#include "Velloran/tests/Gallery/OptionsGallery.h"

#include "Components/TokenField.h"
#include "Options/AuthenticationDialog.h"
#include "Options/CustomOptionDialog.h"
#include "Options/ForwardingDialog.h"
#include "Options/ForwardingDisplayView.h"
#include "Options/OptionsOutlineView.h"
#include "Options/OptionsPane.h"
#include "Options/PasswordPane.h"
#include "Options/PortCheckPane.h"
#include "Options/PortKnockingPane.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>

namespace {

// Settles the widget at `size` first, so the layout matches the picture's size, then reports
// whether the PNG could be written.
bool draw(QWidget* widget, const QSize& size, qreal ratio, const QString& path)
{
    WidgetPicture::settle(widget, size);
    return WidgetPicture::write(widget, ratio, path);
}

// Walks the groups and their options in order and returns the first match; when a keyword occurs
// twice, the later one is never found, and an absent keyword gives nullptr.
KeyValue* findOption(ConfigEntry* entry, Keyword keyword)
{
    for (KeyValueGroup* group : entry->keyValueGroups()) {
        for (KeyValue* option : group->keyValues()) {
            if (option->keyword() == keyword) {
                return option;
            }
        }
    }
    return nullptr;
}

} // namespace

QStringList OptionsGallery::render(const QDir& folder, qreal ratio)
{
    QStringList written;
    // Makes the folder and any missing parents, so the writes below have somewhere to go; an
    // existing folder is left as it is.
    QDir().mkpath(folder.path());
    const auto save = [&](QWidget* widget, const QSize& size, const QString& name) {
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        if (draw(widget, size, ratio, path)) {
            written.append(path);
        }
    };

    ConfigFile document;
    document.initWithType(QStringLiteral("SSH Config File"));
    ConfigEntry* host = ModelTestAccess::createConfigEntry(&document, nullptr);
    ModelTestAccess::setAlias(host, QStringLiteral("web"));
    ModelTestAccess::setHostName(host, QStringLiteral("web.example.org"));
    ModelTestAccess::addKeyword(host, Keyword::IdentityFile, QStringLiteral("~/.ssh/id_ed25519"));
    ModelTestAccess::addKeyword(host, Keyword::LocalForward, QStringLiteral("8080 localhost:80"));
    ModelTestAccess::addKeyword(host, Keyword::RemoteForward, QStringLiteral("127.0.0.1:9000 db.internal:5432"));
    ModelTestAccess::addKeyword(host, Keyword::ServerAliveInterval, QStringLiteral("30"));
    ModelTestAccess::addKeyword(host, Keyword::Compression, QStringLiteral("yes"));
    // Must follow the addKeyword above, since the option has to exist before it can be found and
    // disabled.
    ModelTestAccess::setDisabled(findOption(host, Keyword::Compression), true);
    ModelTestAccess::addKeyword(host, Keyword::VELLORANPortKnocking,
        QStringLiteral("open(7000:tcp,8000:udp) close(9000:tcp) delay(100) ip(4)"));
    ModelTestAccess::addKeyword(host, Keyword::VELLORANTemplate, QStringLiteral("yes"));

    {
        OptionsPane pane;
        pane.setEntry(&document, host->objectID());
        OptionsOutlineView* outline = pane.outlineView();
        // Picks the first child of the third top-level row, so the picture shows a nested row as
        // the current one.
        const QModelIndex hovered = outline->model()->index(0, 0, outline->model()->index(2, 0));
        outline->setCurrentIndex(hovered);
        save(&pane, QSize(620, 420), QStringLiteral("options-outline"));
    }
    {
        // As a user meets it: shown, with a keyword of longer help typed before the one pictured, at the
        // height the sheet then takes.
        CustomOptionDialog dialog;
        dialog.configureForAdding(&document, host->objectID());
        // The width is fixed at 480 while the height comes from the sheet's own hint before it is
        // shown.
        dialog.resize(480, dialog.sizeHint().height());
        dialog.show();
        dialog.keywordsComboBox()->setEditText(QStringLiteral("ProxyCommand"));
        dialog.keywordsComboBox()->setEditText(QStringLiteral("ServerAliveCountMax"));
        // Lets the relayout queued by the changed text run before the size is read for the
        // picture.
        QCoreApplication::processEvents();
        save(&dialog, dialog.size(), QStringLiteral("custom-option-editor"));
        dialog.hide();
    }
    {
        ForwardingDialog dialog;
        dialog.configureForEditing(&document, findOption(host, Keyword::RemoteForward)->objectID());
        // Keeps the hinted height but a width of at least 560: a hint of 480×300 gives 560×300,
        // and one of 600×300 stays as it is.
        save(&dialog, dialog.sizeHint().expandedTo(QSize(560, 0)), QStringLiteral("forwarding-editor"));
    }
    // Two local and two remote forwardings, each direction once with another host and once with
    // localhost as the target, so every diagram variant gets a picture.
    const struct {
        ForwardingType type;
        Forwarding forwarding;
        const char* name;
    } diagrams[] = {
        { ForwardingType::local,
            { QString(), QStringLiteral("8080"), QStringLiteral("db.internal"), QStringLiteral("5432") },
            "forwarding-local" },
        { ForwardingType::local,
            { QStringLiteral("127.0.0.1"), QStringLiteral("8080"), QStringLiteral("localhost"), QStringLiteral("80") },
            "forwarding-local-localhost" },
        { ForwardingType::remote,
            { QString(), QStringLiteral("9000"), QStringLiteral("printer.lan"), QStringLiteral("631") },
            "forwarding-remote" },
        { ForwardingType::remote,
            { QString(), QStringLiteral("2222"), QStringLiteral("localhost"), QStringLiteral("22") },
            "forwarding-remote-localhost" },
    };
    for (const auto& diagram : diagrams) {
        ForwardingDisplayView view;
        view.setForwardingType(diagram.type);
        view.setForwarding(diagram.forwarding);
        // Every diagram is drawn at the view's fixed size, so all four pictures match.
        save(&view, ForwardingDisplayView::diagramSize, QString::fromLatin1(diagram.name));
    }

    // The alias is copied from the host so that the keychain item and the entry agree.
    KeychainItem item(std::nullopt);
    item.alias = host->alias();
    item.password = QStringLiteral("correct horse");
    {
        PasswordPane pane;
        pane.load(*host, item);
        save(&pane, QSize(480, pane.sizeHint().height()), QStringLiteral("authentication-password"));
    }
    {
        PortKnockingPane pane;
        pane.load(*host, item);
        // Selects the second token of the open-ports field, so a selected token is pictured.
        pane.openPortsTokenField()->setSelectedIndex(1);
        save(&pane, QSize(480, pane.sizeHint().height()), QStringLiteral("authentication-port-knocking"));
    }
    {
        // Declared before `pane`, so it is destroyed after it and stays alive for as long as the
        // check pane is attached to it.
        PortKnockingPane knocking;
        PortCheckPane pane;
        // The stub answers at once with success, so the pane shows its success state without
        // touching the network.
        pane.setChecker([](qint64, const QString&, std::function<void(bool)> done) { done(true); });
        pane.load(*host, item);
        pane.attach({ &knocking, &pane });
        save(&pane, QSize(480, pane.sizeHint().height()), QStringLiteral("authentication-port-check"));
    }
    {
        // The whole sheet as it grows for the keyring's error under its fields.
        AuthenticationDialog dialog(nullptr, nullptr);
        // The dialog is on the stack, so it must not delete itself when it closes.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.open(&document, host->objectID(), item);
        dialog.errorLabel()->setText(QStringLiteral("The password could not be stored in the keyring: Keyring access "
                                                    "error, code: -25291 - the keyring is locked or not running"));
        dialog.errorLabel()->show();
        // Three passes let the posted layout and resize work run, so the sheet has grown to fit
        // the shown label before its size is taken.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        save(&dialog, dialog.size(), QStringLiteral("authentication-keyring-error"));
        dialog.hide();
    }
    return written;
}
