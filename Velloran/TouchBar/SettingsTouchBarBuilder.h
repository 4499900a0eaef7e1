#pragma once

#include "TouchBar/TouchBarBuilder.h"

// The settings window's Touch Bar: one segment per settings pane, in the panes' order (General, SSH,
// Scripting, Update); choosing segment i sends selectTab: for pane i.
class SettingsTouchBarBuilder : public TouchBarBuilder {
public:
    struct Pane {
        QString identifier;
        ImageSymbol image;
        QString label;
    };
    // The settings panes in tab order, by their toolbar item identifiers.
    static QList<Pane> panes();

    QString builderName() const override { return QStringLiteral("SettingsTouchBarBuilder"); }
    QStringList defaultItemIdentifiers() const override;
    std::shared_ptr<TouchBarItem> makeItem(const QString& identifier) override;

    // The pane a segment stands for; none for an index outside the switch.
    static std::optional<QString> paneForSegment(int segment);
    // Keeps the switch on the pane that is shown.
    void setSelectedSegment(int segment);
    // Choosing a segment: selects it and sends selectTab: with its index.
    void chooseSegment(int segment);
};
