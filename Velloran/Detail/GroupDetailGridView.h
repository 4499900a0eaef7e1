#pragma once

#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Files/ConfigFile.h"

#include <QPointer>
#include <QScrollArea>

class ConfigEntryGroup;
class QLabel;
class QPushButton;

// The hosts of a group as a grid of tiles (columns of at least 250 pixels), at most the first 200 in
// sidebar order (the window's filter applies), a line that counts them, and buttons to add a host
// (not for included files) and to check the availability of the group's hosts.
class GroupDetailGridView : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumTiles = 200;

    // `members` are the group's children as the sidebar shows them.
    GroupDetailGridView(ConfigFile* document, const ConfigEntryGroup& group, const QList<ConfigEntry*>& members,
        QWidget* parent = nullptr);

    int totalCount() const { return m_totalCount; }
    int tileCount() const { return m_tileCount; }
    QLabel* summaryLabel() const { return m_summary; }
    // "1 host configuration", "N host configurations", "N host configurations (only first 200 shown)".
    static QString summaryText(int totalCount);

private:
    QPointer<ConfigFile> m_document;
    int m_totalCount = 0;
    int m_tileCount = 0;
    QLabel* m_summary = nullptr;
};
