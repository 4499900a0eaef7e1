#pragma once

#include "Platform/Store/ObjectID.h"
#include "Platform/Store/ObservationToken.h"
#include "VelloranCore/Files/ConfigFile.h"

#include <QPointer>
#include <QWidget>

class ConfigEntry;

// One host of a group's grid: a title band coloured by the last availability result (the accent
// colour while the pointer is over the tile) with the host's icon, alias and tags, and below it the
// address the host is reached at. A click selects the host in the sidebar. The tile holds the entry
// by id, reads it again at each painting, and repaints whenever the entry changes (a new
// availability result, alias, address or tags).
class ConfigEntryThumbnailView : public QWidget {
    Q_OBJECT

public:
    ConfigEntryThumbnailView(ConfigFile* document, const ObjectID& entry, QWidget* parent = nullptr);

    ConfigEntry* entry() const;
    // "user@host:port" (user and port only when set).
    static QString addressLine(const ConfigEntry& entry);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked(const ObjectID& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<ConfigFile> m_document;
    ObjectID m_entry;
    ObservationToken m_observation;
    bool m_hovered = false;
};
