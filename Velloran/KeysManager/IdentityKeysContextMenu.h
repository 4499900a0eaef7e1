#pragma once

#include "VelloranCore/Keys/KeyInfo.h"

#include <QList>
#include <QMenu>

#include <functional>

// The menu of every key the application knows, to add one to the selected entry as IdentityFile:
// "Generate Key Pair...", "Find Identity File...", then the key store's keys and the key files. The
// keys are listed afresh on a worker each time the menu opens; only the newest listing is added, and
// only while the menu is still open. Items send their command ("addIdentityFileWithPath:" with the
// key's path, "showGenerateKeyPairDialog:", "findIdentityFile:", "openKeysManager:") through the
// command routing of the menu's window.
class IdentityKeysContextMenu : public QMenu {
    Q_OBJECT

public:
    // The keys the loaders found, made on a worker.
    struct Listing {
        bool keyStoreAvailable = false;
        QList<KeyInfo> keyStoreKeys;
        QList<KeyInfo> fileSystemKeys;
    };
    using Loader = std::function<Listing()>;
    // Sends an item's command with its value.
    using Sender = std::function<void(const QString& selector, const QVariant& value, QAction* item)>;
    // Whether an item's command can run now; items it refuses are disabled.
    using Validator = std::function<bool(const QString& selector, QAction* item)>;

    // loader empty: the application's providers.
    explicit IdentityKeysContextMenu(QWidget* parent = nullptr, Loader loader = {});

    // Lists the keys into another menu as this menu lists them into itself (the "Add Identity Key"
    // submenus of the sidebar and of the add-option menu): the fixed items at once, the keys when the
    // listing is done and only while that menu is still open; an older listing of the same menu is
    // dropped. Call it each time the menu is about to show.
    static void fill(QMenu* menu, Sender send, Validator validate = {}, Loader loader = {});

    // Rebuilds the fixed items and starts a listing (also run when the menu is about to show).
    void rebuild();
    // True while a listing runs.
    bool isLoading() const;

    // Sends an item's command; tests replace it.
    std::function<void(const QString& selector, const QVariant& value)> send;

    static Listing load();

signals:
    // The keys of a listing were added.
    void keysAdded();
};
