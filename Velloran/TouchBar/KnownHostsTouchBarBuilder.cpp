/*
 * Makes the known_hosts Touch Bar of two titled image buttons; any other identifier it is asked
 * for gets no item.
 */
#include "TouchBar/KnownHostsTouchBarBuilder.h"

#include "TouchBar/TouchBarItemIdentifier.h"

#include <QCoreApplication>

namespace Id = TouchBarItemIdentifier;

QStringList KnownHostsTouchBarBuilder::defaultItemIdentifiers() const
{
    return { Id::commentKnownHostItem, Id::removeKnownHostItem };
}

std::shared_ptr<TouchBarItem> KnownHostsTouchBarBuilder::makeItem(const QString& identifier)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("KnownHostsTouchBarBuilder", text); };
    // Neither button is disabled anywhere in this builder, and both titles are translated under
    // its own context.
    if (identifier == Id::commentKnownHostItem) {
        return makeImageButtonItem(
            identifier, ImageSymbol::comment, QStringLiteral("changeComment:"), tr("Comment Selected"));
    }
    if (identifier == Id::removeKnownHostItem) {
        return makeImageButtonItem(identifier, ImageSymbol::trash, QStringLiteral("delete:"), tr("Remove selected"));
    }
    return nullptr;
}
