#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"
#include "TouchBar/TouchBarBuilder.h"

#include <QMetaType>

#include <functional>

struct IconsCollectionProvider;

// A service the share item offers; it is handed the texts to share.
struct SharingService {
    QString title;
    std::function<void(const QStringList& items)> perform;
};
Q_DECLARE_METATYPE(SharingService)

// The Touch Bar of a main window: create, add option, icons, authentication, keys manager, share,
// more actions and connect. One of the window's responders, it follows the selected entry: connect is
// usable (and shows the terminal) only for an entry that can connect, more actions only for one whose
// availability can be checked.
class ConfigFileTouchBarResponder : public Responder, public SelectedEntryAware, public TouchBarBuilder {
    Q_OBJECT

public:
    explicit ConfigFileTouchBarResponder(QObject* parent = nullptr);

    QString builderName() const override { return QStringLiteral("ConfigFileTouchBarResponder"); }
    QStringList defaultItemIdentifiers() const override;
    std::shared_ptr<TouchBarItem> makeItem(const QString& identifier) override;

    // The entries of the popovers.
    static QList<ScrubblerItemDefinition> moreActionsEntries();
    // The add-option commands, a gap, then the most-used keywords as they are now.
    static QList<ScrubblerItemDefinition> addOptionEntries();
    // Per collection a header and its icons, a gap between collections.
    static QList<ScrubblerItemDefinition> iconsEntries(const IconsCollectionProvider& provider);

    // What sharing hands over: nothing without a selection, else one text of "# Export from Velloran"
    // and the entry's block as it would be saved.
    QStringList exportItems() const;
    // Shares through the service the sender carries; any other sender is ignored.
    void shareConfiguration(const QVariant& sender) const;

    // Follows the selection into the current Touch Bar.
    void updateItems();

protected:
    void selectedEntryDidChange() override;
};
