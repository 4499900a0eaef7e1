#include "KeysManager/IdentityKeysContextMenu.h"

#include "App/ActionRouter.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/FileSystemKeysProvider.h"
#include "VelloranCore/Keys/SecureEnclaveKeysProvider.h"

#include <QPointer>

namespace {

QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

IdentityKeysContextMenu::IdentityKeysContextMenu(QWidget* parent, Loader loader)
    : QMenu(parent)
    , m_loader(loader ? std::move(loader) : Loader(&IdentityKeysContextMenu::load))
{
    setObjectName(QStringLiteral("identityKeysContextMenu"));
    send = [this](const QString& selector, const QVariant& value) {
        if (ActionRouter* router = ActionRouter::forWindow(parentWidget())) {
            router->send(selector, value);
        } else {
            ActionRouter::sendAction(selector, value);
        }
    };
    connect(this, &QMenu::aboutToShow, this, &IdentityKeysContextMenu::rebuild);
    connect(this, &QMenu::triggered, this, [this](QAction* item) {
        const QString selector = item->property(ActionRouter::selectorProperty).toString();
        if (!selector.isEmpty() && send) {
            send(selector, item->data());
        }
    });
    rebuild();
}

IdentityKeysContextMenu::Listing IdentityKeysContextMenu::load()
{
    Listing listing;
    SecureEnclaveKeysProvider secureEnclave(false);
    if (secureEnclave.isAvailable()) {
        listing.secureEnclaveAvailable = true;
        secureEnclave.loadKeys();
        listing.secureEnclaveKeys = secureEnclave.keys();
    }
    listing.fileSystemKeys
        = FileSystemKeysProvider(Settings::manager().identityKeysLocations<FileSystemKeysProvider::Location>()).keys();
    return listing;
}

void IdentityKeysContextMenu::rebuild()
{
    clear();
    const auto item = [this](const QString& title, const QString& selector, const QString& name) {
        QAction* action = addAction(title);
        action->setObjectName(name);
        action->setProperty(ActionRouter::selectorProperty, selector);
        return action;
    };
    item(tr("Generate Key Pair..."), QStringLiteral("showGenerateKeyPairDialog:"), QStringLiteral("generateKeyPair"));
    item(tr("Find Identity File..."), QStringLiteral("findIdentityFile:"), QStringLiteral("findIdentityFile"));
    // A newer opening makes every older listing stale.
    const quint64 generation = ++m_generation;
    m_loading = true;
    QPointer<IdentityKeysContextMenu> self(this);
    const Loader loader = m_loader;
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([self, loader, generation] {
        const Listing listing = loader();
        DispatchQueue::main().async([self, listing, generation] {
            if (!self || generation != self->m_generation) {
                return;
            }
            self->m_loading = false;
            // A listing that arrives after the menu closed adds nothing; the next opening lists again.
            if (!self->isVisible()) {
                return;
            }
            self->addKeys(listing);
        });
    });
}

void IdentityKeysContextMenu::addKeys(const Listing& listing)
{
    const auto header = [this](const QString& title) {
        addSeparator();
        QAction* action = addAction(title);
        action->setEnabled(false);
        action->setObjectName(QStringLiteral("sectionHeader"));
    };
    const auto keyItem = [this](const KeyInfo& key, const std::optional<QString>& path) {
        QAction* action = addAction(menuText(key.title()));
        action->setObjectName(QStringLiteral("identityKey"));
        action->setProperty(ActionRouter::selectorProperty, QStringLiteral("addIdentityFileWithPath:"));
        if (path) {
            action->setData(*path);
        } else {
            action->setEnabled(false);
        }
    };
    if (listing.secureEnclaveAvailable) {
        header(tr("Key Store"));
        if (listing.secureEnclaveKeys.isEmpty()) {
            QAction* open = addAction(tr("Open Keys Manager to create any"));
            open->setObjectName(QStringLiteral("openKeysManager"));
            open->setProperty(ActionRouter::selectorProperty, QStringLiteral("openKeysManager:"));
        }
        for (const KeyInfo& key : listing.secureEnclaveKeys) {
            keyItem(key, key.publicKeyURL().toLocalFile());
        }
    }
    header(tr("Identity Files"));
    for (const KeyInfo& key : listing.fileSystemKeys) {
        keyItem(key, key.privateKeyURL() ? std::optional(key.privateKeyURL()->toLocalFile()) : std::nullopt);
    }
    emit keysAdded();
}
