#pragma once

#include "TouchBar/TouchBarBuilder.h"

// The keys manager's Touch Bar: create a key, copy its public key to the clipboard or to a host, delete
// it. The three key items follow whether a key is selected.
class KeysManagerTouchBarBuilder : public TouchBarBuilder {
public:
    QString builderName() const override { return QStringLiteral("KeysManagerTouchBarBuilder"); }
    QStringList defaultItemIdentifiers() const override;
    std::shared_ptr<TouchBarItem> makeItem(const QString& identifier) override;

    void updateKeyItems(bool enabled);
};
