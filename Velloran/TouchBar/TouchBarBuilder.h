#pragma once

#include "TouchBar/TouchBar.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// What every window and dialog with Touch Bar items has: a builder that makes its Touch Bar as data and
// finds its items again in it to update them. Its customisation identifier is the bundle identifier, a
// dot and the builder's name. There is no Touch Bar to draw on here; the model is what the windows
// offer.
class TouchBarBuilder {
public:
    virtual ~TouchBarBuilder() = default;

    // The builder's name, as in its customisation identifier.
    virtual QString builderName() const = 0;
    virtual QStringList defaultItemIdentifiers() const = 0;
    // The item for an identifier; none for one the builder does not list.
    virtual std::shared_ptr<TouchBarItem> makeItem(const QString& identifier) = 0;

    // A new Touch Bar of the default items, kept as the builder's current one.
    std::shared_ptr<TouchBar> makeTouchBar();
    // The Touch Bar made last; none before the first.
    const std::shared_ptr<TouchBar>& touchBar() const { return m_touchBar; }

    static QString customizationIdentifier(const QString& builderName);
    // The default items of a dialog: a flexible space, then the Cancel and default buttons.
    static QStringList dialogItemIdentifiers();

    static std::shared_ptr<TouchBarItem> makeButtonItem(const QString& identifier, const QString& title,
        const QString& action, const QString& keyEquivalent = {}, qreal width = 0);
    static std::shared_ptr<TouchBarItem> makeImageButtonItem(
        const QString& identifier, ImageSymbol image, const QString& action, const QString& title = {});
    // A dialog's group: Cancel, the default button (Return presses it), a 40-point gap.
    static std::shared_ptr<TouchBarItem> makeActionGroupItem(const QString& identifier, const QString& title,
        const QString& defaultAction, const QString& cancelAction, qreal width);
    // A button that opens a popover with one scrubber of the entries.
    static std::shared_ptr<TouchBarItem> makePopoverItem(const QString& identifier, ImageSymbol image,
        const QString& scrubberIdentifier, const QList<ScrubblerItemDefinition>& entries);

    // How items send their commands: with no target, to the active window's commands (replaceable for
    // tests).
    using ActionSender = std::function<void(const QString& action, const QVariant& sender)>;
    static void setActionSender(ActionSender sender);
    static void sendAction(const QString& action, const QVariant& sender = {});

private:
    std::shared_ptr<TouchBar> m_touchBar;
};

// A dialog mirrors whether its input is valid on its default button; nothing when the Touch Bar, the
// group or the button is missing.
void setDefaultActionEnabled(bool enabled, const TouchBar* touchBar);
