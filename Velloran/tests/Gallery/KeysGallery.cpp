/*
 * Draws the keys manager, the key-generation sheets, the agent panel and the known-hosts window
 * from real keys that ssh-keygen makes in a folder removed when render returns. Each
 * KeysManagerContext gets a provider factory that finds no keys and an agent backend that answers
 * at once. settle waits out the context's own listing before presentKeys installs the keys to
 * show. draw shows the widget, runs the event loop, writes the picture and hides the widget again,
 * so one window can be drawn several times as its selection changes. The known-hosts picture reads
 * a file built from one generated public key, one of whose lines is hashed by ssh-keygen.
 */
#include "Velloran/tests/Gallery/KeysGallery.h"

#include "App/DocumentsController.h"
#include "KeysManager/GenerateKeyPairController.h"
#include "KeysManager/GenerateKeyPairView.h"
#include "KeysManager/KeyStoreInfoView.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/KeysManagerScene.h"
#include "KeysManager/KeysManagerWindow.h"
#include "KnownHosts/KnownHostsViewController.h"
#include "KnownHosts/KnownHostsWindowController.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <utility>

namespace {

using AgentInfo = KeyStoreKeysProvider::AgentInfo;

// Five rounds of processEvents let layout and repaint events run, including events that an earlier
// round posts. Hiding afterwards means the next draw of the same widget starts from show() again.
bool draw(QWidget* widget, const QSize& size, qreal ratio, const QString& path)
{
    widget->resize(size);
    widget->show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const bool written = WidgetPicture::write(widget, ratio, path);
    widget->hide();
    return written;
}

// -N with an empty string sets no passphrase, and -C sets the comment. Closing standard input
// makes any prompt, such as ssh-keygen's question about overwriting an existing file, read end of
// input instead of waiting. Returns true only when the tool finishes within the hang cap and exits
// with 0.
bool makeKey(const QString& path, const QString& type, const QString& comment)
{
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
        { QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), QString(), QStringLiteral("-C"),
            comment, QStringLiteral("-f"), path });
    keygen.closeWriteChannel();
    return keygen.waitForFinished(TestSupport::hangCapMs) && keygen.exitCode() == 0;
}

// A key on disk: titled by its file name, with the private key at path and the public key at path
// plus ".pub", both at a fixed timestamp. The public key is read only when the lambda runs, from
// the captured URL.
KeyInfo fileKey(const QString& path)
{
    const QUrl publicURL = QUrl::fromLocalFile(path + QStringLiteral(".pub"));
    return KeyInfo(QFileInfo(path).fileName(), publicURL, QUrl::fromLocalFile(path),
        QDateTime(QDate(2026, 3, 14), QTime(9, 26)), KeyInfo::StorageType::fileSystem,
        [publicURL] { return OpenSSHPublicKey(publicURL); });
}

// A key-store entry has no private key URL, only its public key file.
KeyInfo storeKey(const QString& title, const QString& publicPath)
{
    const QUrl publicURL = QUrl::fromLocalFile(publicPath);
    return KeyInfo(title, publicURL, std::nullopt, QDateTime(QDate(2026, 5, 2), QTime(17, 5)),
        KeyInfo::StorageType::keyStore, [publicURL] { return OpenSSHPublicKey(publicURL); });
}

// An agent that answers at once with a fixed state.
KeysManagerContext::AgentBackend fixedAgent(const AgentInfo& info)
{
    using Done = std::function<void(KeysManagerContext::AgentActionResult)>;
    // Each of the three callbacks calls done before returning; the last two pass an empty first
    // field along with the same info.
    return { [info](std::function<void(AgentInfo)> done) { done(info); },
        [info](Done done) {
            done({ {}, info });
        },
        [info](Done done) {
            done({ {}, info });
        } };
}

KeysManagerContext::ProvidersFactory noProviders()
{
    // The locations given are ignored. The only provider is a file-system one with no locations,
    // so the context's own listing finds nothing and only presentKeys decides what is shown.
    return [](const QList<FileSystemKeysProvider::Location>& locations) {
        KeysManagerContext::Providers providers;
        providers.fileSystem = std::make_unique<FileSystemKeysProvider>(QList<FileSystemKeysProvider::Location>());
        Q_UNUSED(locations)
        return providers;
    };
}

// Waits for the context's own listing, which would otherwise replace the keys shown here when it ends.
void settle(const KeysManagerContext& context)
{
    // Pumps events in slices of up to 50 ms until the context is loaded and idle. If the hang cap
    // runs out first, it returns anyway and the pictures are drawn in whatever state has been
    // reached.
    const QDeadlineTimer deadline(TestSupport::hangCap);
    while ((!context.isLoaded() || context.isBusy()) && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

} // namespace

QStringList KeysGallery::render(const QDir& folder, qreal ratio)
{
    QStringList written;
    QDir().mkpath(folder.path());
    const auto save = [&](QWidget* widget, const QSize& size, const QString& name) {
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        if (draw(widget, size, ratio, path)) {
            written.append(path);
        }
    };
    QTemporaryDir scratch;
    const QString keys = scratch.filePath(QStringLiteral("keys"));
    QDir().mkpath(keys);
    makeKey(keys + QStringLiteral("/id_ed25519"), QStringLiteral("ed25519"), QStringLiteral("deploy@workstation"));
    makeKey(keys + QStringLiteral("/id_rsa"), QStringLiteral("rsa"), QStringLiteral("legacy build server"));
    makeKey(keys + QStringLiteral("/github"), QStringLiteral("ecdsa"), QStringLiteral("github"));
    // The store key is generated only for its public file, which both key-store entries below
    // share.
    makeKey(keys + QStringLiteral("/store"), QStringLiteral("ecdsa"), QStringLiteral("Signing key"));
    // The order here sets the indexes used below: 0 is github, 1 is id_ed25519, 2 is id_rsa.
    const QList<KeyInfo> files = { fileKey(keys + QStringLiteral("/github")),
        fileKey(keys + QStringLiteral("/id_ed25519")), fileKey(keys + QStringLiteral("/id_rsa")) };
    const QList<KeyInfo> stored = { storeKey(QStringLiteral("Signing key"), keys + QStringLiteral("/store.pub")),
        storeKey(QStringLiteral("Work laptop"), keys + QStringLiteral("/store.pub")) };
    const AgentInfo ready { true, AgentInfo::correctAuthSockPath(), QStringLiteral("/bin/bash") };

    {
        auto* context = new KeysManagerContext(noProviders(), fixedAgent(ready));
        KeysManagerWindow window(context);
        settle(*context);
        // Called after settle, so no listing in progress can replace these keys. One window gives
        // three pictures as the selection moves from none to the Ed25519 key and then to the RSA
        // key.
        context->presentKeys(true, stored, files);
        context->refreshAgent();
        save(&window, QSize(980, 620), QStringLiteral("keys-manager"));
        context->setSelectedKey(files.at(1));
        save(&window, QSize(980, 620), QStringLiteral("keys-manager-key-details"));
        context->setSelectedKey(files.at(2));
        save(&window, QSize(980, 620), QStringLiteral("keys-manager-rsa-details"));
    }

    // A sheet as it shows at the gallery's width: as tall as its content.
    const auto sheetSize = [](QWidget& sheet) {
        // The width is fixed at 460 and the height starts at the size hint. fitHeight runs after
        // show(), and save then resizes the sheet to the size returned here.
        sheet.resize(460, sheet.sizeHint().height());
        sheet.show();
        GenerateKeyPairController::fitHeight(&sheet);
        return sheet.size();
    };
    // Six passphrases of growing length and mix, one sheet for each; its index becomes the number
    // in the file name, from 0 to 5.
    const QStringList passphrases
        = { QString(), QStringLiteral("abc"), QStringLiteral("abcdefg"), QStringLiteral("horsebattery"),
              QStringLiteral("Correct-Horse-7"), QStringLiteral("Correct Horse, Battery & Staple 42!") };
    {
        auto* context = new KeysManagerContext(noProviders(), fixedAgent(ready));
        settle(*context);
        context->presentKeys(true, {}, {});
        for (int level = 0; level < passphrases.size(); ++level) {
            GenerateKeyPairView sheet(context, GenerateKeyPairView::Generator::keyPair);
            sheet.fileForm()->passphraseField()->setText(passphrases.at(level));
            sheet.fileForm()->verifyPassphraseField()->setText(
                level == 2 ? QStringLiteral("different") : passphrases.at(level));
            save(&sheet, sheetSize(sheet), QStringLiteral("generate-key-pair-strength-%1").arg(level));
        }
        // DSA with its note, and Ed25519 with no size to choose.
        for (const auto& [segment, name] : { std::pair(1, "dsa"), std::pair(3, "ed25519") }) {
            GenerateKeyPairView sheet(context, GenerateKeyPairView::Generator::keyPair);
            // The segment chooses the key type on the sheet; the name is used only in the file
            // name.
            sheet.fileForm()->selectKeyType(segment);
            save(&sheet, sheetSize(sheet), QStringLiteral("generate-key-pair-%1").arg(QLatin1String(name)));
        }
        GenerateKeyPairView storeSheet(context, GenerateKeyPairView::Generator::keyStore);
        save(&storeSheet, sheetSize(storeSheet), QStringLiteral("generate-key-store-key"));
        delete context;
    }

    // Four agent states, each drawn into a fresh panel whose file name is the pair's first
    // element.
    const QList<std::pair<QString, AgentInfo>> agents = {
        { QStringLiteral("agent-ready"), ready },
        { QStringLiteral("agent-not-installed"), AgentInfo { false, {}, QStringLiteral("/bin/bash") } },
        { QStringLiteral("agent-misconfigured-bash"),
            AgentInfo { true, QStringLiteral("/run/user/1000/keyring/ssh"), QStringLiteral("/bin/bash") } },
        { QStringLiteral("agent-misconfigured-other-shell"), AgentInfo { true, {}, QStringLiteral("/bin/tcsh") } },
    };
    for (const auto& [name, info] : agents) {
        KeyStoreInfoView panel;
        panel.setAgent(2, info, false);
        panel.setContentsMargins(16, 16, 16, 16);
        // The height is the panel's size hint plus 40, matching the 16-pixel margins set above.
        save(&panel, QSize(560, panel.sizeHint().height() + 40), name);
    }
    {
        // Installed from a build folder, and a shell file that could not take the line.
        KeyStoreInfoView panel;
        // A fourth AgentInfo field holding a build-folder path, plus one error message passed as
        // the last argument.
        panel.setAgent(2,
            AgentInfo { true, {}, QStringLiteral("/bin/bash"),
                QStringLiteral("/home/me/velloran/build-release/Velloran/VelloranAgent") },
            false,
            { QStringLiteral("The line “export SSH_AUTH_SOCK=/home/me/.local/share/org.quorvex.osx.velloran.agent/"
                             "socket.ssh” cannot be added to ~/.bashrc: Cannot read /home/me/.bashrc: No such file "
                             "or directory") });
        panel.setContentsMargins(16, 16, 16, 16);
        save(&panel, QSize(560, panel.sizeHint().height() + 40), QStringLiteral("agent-install-failed-build-folder"));
    }

    {
        QFile publicKey(keys + QStringLiteral("/id_ed25519.pub"));
        publicKey.open(QIODevice::ReadOnly);
        // Keeps only the first two space-separated fields of the public key, the type and the key
        // data, and drops the comment.
        const QStringList fields = QString::fromUtf8(publicKey.readAll()).split(QLatin1Char(' '));
        const QString key = fields.value(0) + QLatin1Char(' ') + fields.value(1);
        const QString hashedPath = scratch.filePath(QStringLiteral("hashed"));
        QFile hashed(hashedPath);
        if (hashed.open(QIODevice::WriteOnly)) {
            // A one-line file with a single host name, hashed in place by ssh-keygen -H.
            hashed.write((QStringLiteral("secret.example.org ") + key + QLatin1Char('\n')).toUtf8());
            hashed.close();
            // ssh-keygen reports the rewrite on standard output, which carries the list of pictures.
            QProcess hasher;
            hasher.setStandardOutputFile(QProcess::nullDevice());
            hasher.start(QStringLiteral("ssh-keygen"),
                { QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), hashedPath });
            hasher.waitForFinished(TestSupport::hangCapMs);
        }
        // If the file could not be opened, readAll returns nothing and the known-hosts file simply
        // has no hashed line.
        hashed.open(QIODevice::ReadOnly);
        const QByteArray hashedLine = hashed.readAll();
        const QString path = scratch.filePath(QStringLiteral("known_hosts"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // One line for each form the parser meets: a host with an address, a bracketed host
            // and port, a plain host, the @revoked and @cert-authority markers, a commented-out
            // line and an IPv6 address.
            const QStringList lines = { QStringLiteral("bastion.example.org,192.0.2.10 ") + key,
                QStringLiteral("[build.example.org]:2222 ") + key, QStringLiteral("github.com ") + key,
                QStringLiteral("@revoked old.example.org ") + key,
                QStringLiteral("@cert-authority *.corp.example ") + key,
                QStringLiteral("# retired.example.org ") + key + QStringLiteral(" retired in May"),
                QStringLiteral("fe80::1 ") + key };
            // The hashed line goes first, ahead of the plain ones.
            file.write(hashedLine);
            file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            file.close();
        }
        KnownHostsFile document;
        document.read(path, DocumentsController::knownHostsType);
        KnownHostsWindowController controller(document, nullptr, {});
        // The table has the focus, as after a click on a row: the toolbar's items then act on the row.
        controller.viewController()->tableView()->selectRow(1);
        controller.viewController()->tableView()->setFocus();
        save(controller.window(), QSize(980, 420), QStringLiteral("known-hosts"));
        // Searches for the one name whose only entry in the file is the hashed line.
        KnownHostsWindowController::activateSearchField(&controller, QStringLiteral("secret.example.org"));
        save(controller.window(), QSize(980, 300), QStringLiteral("known-hosts-search-hashed"));
        controller.closeWindow();
    }
    return written;
}
