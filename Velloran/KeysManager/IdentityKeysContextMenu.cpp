/*
 * Gives any QMenu a key listing: two fixed commands, then key-store and identity-file sections
 * filled from a background listing. The state lives in a KeysMenuFilling child that is found by
 * type. Calling fill again on the same menu therefore reuses one filling and its single triggered
 * connection. Each rebuild advances a generation number. Only the newest listing, arriving while
 * the menu is visible, adds items. IdentityKeysContextMenu applies this to itself: it rebuilds on
 * each aboutToShow, routes commands through the window's router, and emits keysAdded once items
 * are in.
 */
#include "KeysManager/IdentityKeysContextMenu.h"

#include "App/ActionRouter.h"
#include "Components/PlainText.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/FileSystemKeysProvider.h"
#include "VelloranCore/Keys/KeyStoreKeysProvider.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The listing state of one menu, kept as the menu's child: where its items go, and which opening is
// the newest, so that an older listing still running is never added.
class KeysMenuFilling : public QObject {
public:
    explicit KeysMenuFilling(QMenu* menu)
        : QObject(menu)
        , m_menu(menu)
    {
        // Items without a selector property, such as section headers, send nothing. A key item's
        // data is its file path.
        connect(menu, &QMenu::triggered, this, [this](QAction* item) {
            const QString selector = item->property(ActionRouter::selectorProperty).toString();
            if (!selector.isEmpty() && send) {
                send(selector, item->data(), item);
            }
        });
    }

    // Returns the first child of this type, or null when the menu has none.
    static KeysMenuFilling* find(const QMenu* menu)
    {
        for (QObject* child : menu->children()) {
            if (auto* filling = dynamic_cast<KeysMenuFilling*>(child)) {
                return filling;
            }
        }
        return nullptr;
    }
    static KeysMenuFilling* of(QMenu* menu)
    {
        KeysMenuFilling* filling = find(menu);
        // A new filling takes the menu as its parent, so the menu deletes it.
        return filling ? filling : new KeysMenuFilling(menu);
    }

    void rebuild();
    bool isLoading() const { return m_loading; }

    IdentityKeysContextMenu::Loader loader;
    IdentityKeysContextMenu::Sender send;
    IdentityKeysContextMenu::Validator validate;
    std::function<void()> keysAdded;

private:
    QAction* command(const QString& title, const QString& selector, const QString& name);
    void addKeys(const IdentityKeysContextMenu::Listing& listing);

    QMenu* m_menu;
    quint64 m_generation = 0;
    bool m_loading = false;
};

QAction* KeysMenuFilling::command(const QString& title, const QString& selector, const QString& name)
{
    QAction* action = m_menu->addAction(title);
    action->setObjectName(name);
    action->setProperty(ActionRouter::selectorProperty, selector);
    if (validate) {
        // With no validator every command stays enabled. With one, the validator decides.
        action->setEnabled(validate(selector, action));
    }
    return action;
}

void KeysMenuFilling::rebuild()
{
    // Clearing first drops the items added by an earlier listing.
    m_menu->clear();
    command(QCoreApplication::translate("IdentityKeysContextMenu", "Generate Key Pair..."),
        QStringLiteral("showGenerateKeyPairDialog:"), QStringLiteral("generateKeyPair"));
    command(QCoreApplication::translate("IdentityKeysContextMenu", "Find Identity File..."),
        QStringLiteral("findIdentityFile:"), QStringLiteral("findIdentityFile"));
    // A newer opening makes every older listing stale.
    const quint64 generation = ++m_generation;
    m_loading = true;
    QPointer<KeysMenuFilling> self(this);
    // The loader is copied, so the worker never reads the filling's fields. Without a loader,
    // load() is used.
    const IdentityKeysContextMenu::Loader work
        = loader ? loader : IdentityKeysContextMenu::Loader(&IdentityKeysContextMenu::load);
    // The worker only lists keys; the items are made here, on the GUI thread.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([self, work, generation] {
        const IdentityKeysContextMenu::Listing listing = work();
        DispatchQueue::main().async([self, listing, generation] {
            if (!self || generation != self->m_generation) {
                return;
            }
            // Loading ends here even when the menu has already closed.
            self->m_loading = false;
            // A listing that arrives after the menu closed adds nothing; the next opening lists again.
            if (!self->m_menu->isVisible()) {
                return;
            }
            self->addKeys(listing);
        });
    });
}

void KeysMenuFilling::addKeys(const IdentityKeysContextMenu::Listing& listing)
{
    const auto header = [this](const QString& title) {
        m_menu->addSeparator();
        QAction* action = m_menu->addAction(title);
        action->setEnabled(false);
        action->setObjectName(QStringLiteral("sectionHeader"));
    };
    // A key without a path still gets an item, but a disabled one.
    const auto keyItem = [this](const KeyInfo& key, const std::optional<QString>& path) {
        QAction* action = command(PlainText::actionText(key.title()), QStringLiteral("addIdentityFileWithPath:"),
            QStringLiteral("identityKey"));
        if (path) {
            action->setData(*path);
        } else {
            action->setEnabled(false);
        }
    };
    if (listing.keyStoreAvailable) {
        header(QCoreApplication::translate("IdentityKeysContextMenu", "Key Store"));
        // An empty key store gets a command to open the keys manager instead of key items.
        if (listing.keyStoreKeys.isEmpty()) {
            command(QCoreApplication::translate("IdentityKeysContextMenu", "Open Keys Manager to create any"),
                QStringLiteral("openKeysManager:"), QStringLiteral("openKeysManager"));
        }
        for (const KeyInfo& key : listing.keyStoreKeys) {
            // Key-store keys carry their public-key path. File keys carry their private-key path
            // and are disabled when they have none.
            keyItem(key, key.publicKeyURL().toLocalFile());
        }
    }
    header(QCoreApplication::translate("IdentityKeysContextMenu", "Identity Files"));
    for (const KeyInfo& key : listing.fileSystemKeys) {
        keyItem(key, key.privateKeyURL() ? std::optional(key.privateKeyURL()->toLocalFile()) : std::nullopt);
    }
    if (keysAdded) {
        keysAdded();
    }
}

} // namespace

IdentityKeysContextMenu::IdentityKeysContextMenu(QWidget* parent, Loader loader)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("identityKeysContextMenu"));
    send = [this](const QString& selector, const QVariant& value) {
        if (ActionRouter* router = ActionRouter::forWindow(parentWidget())) {
            router->send(selector, value);
        } else {
            ActionRouter::sendAction(selector, value);
        }
    };
    KeysMenuFilling* filling = KeysMenuFilling::of(this);
    filling->loader = std::move(loader);
    // Forwards through the menu's own send member, read when triggered, so a send assigned later
    // still takes effect.
    filling->send = [this](const QString& selector, const QVariant& value, QAction*) {
        if (send) {
            send(selector, value);
        }
    };
    filling->keysAdded = [this] { emit keysAdded(); };
    // The menu lists again each time it is about to show.
    connect(this, &QMenu::aboutToShow, this, &IdentityKeysContextMenu::rebuild);
    // At construction the menu is not visible, so this listing only clears loading and adds no
    // keys. The two commands are there at once.
    rebuild();
}

// Menus filled this way get no aboutToShow connection, so the caller calls fill again for a fresh
// listing. Each call replaces send, validate and loader.
void IdentityKeysContextMenu::fill(QMenu* menu, Sender send, Validator validate, Loader loader)
{
    KeysMenuFilling* filling = KeysMenuFilling::of(menu);
    filling->send = std::move(send);
    filling->validate = std::move(validate);
    filling->loader = std::move(loader);
    filling->rebuild();
}

IdentityKeysContextMenu::Listing IdentityKeysContextMenu::load()
{
    Listing listing;
    KeyStoreKeysProvider keyStore(false);
    // Key-store keys are listed only when the provider reports the store available. Otherwise
    // keyStoreAvailable stays false and the section is left out.
    if (keyStore.isAvailable()) {
        listing.keyStoreAvailable = true;
        keyStore.loadKeys();
        listing.keyStoreKeys = keyStore.keys();
    }
    listing.fileSystemKeys
        = FileSystemKeysProvider(Settings::manager().identityKeysLocations<FileSystemKeysProvider::Location>()).keys();
    return listing;
}

void IdentityKeysContextMenu::rebuild()
{
    KeysMenuFilling::of(this)->rebuild();
}

bool IdentityKeysContextMenu::isLoading() const
{
    // Uses find rather than of, so this const query never creates a filling. It returns false for
    // a menu that was never filled.
    const KeysMenuFilling* filling = KeysMenuFilling::find(this);
    return filling && filling->isLoading();
}
