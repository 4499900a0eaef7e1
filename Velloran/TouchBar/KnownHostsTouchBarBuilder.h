#pragma once

#include "TouchBar/TouchBarBuilder.h"

// The known_hosts window's Touch Bar: comment and remove the selected hosts.
class KnownHostsTouchBarBuilder : public TouchBarBuilder {
public:
    QString builderName() const override { return QStringLiteral("KnownHostsTouchBarBuilder"); }
    QStringList defaultItemIdentifiers() const override;
    std::shared_ptr<TouchBarItem> makeItem(const QString& identifier) override;
};
