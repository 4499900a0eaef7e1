#pragma once

#include "App/Responder.h"

#include <QPointer>

class ConfigEntry;
class ConfigFile;
class QKeyEvent;
class QWidget;

// The keyboard behaviours of one main window. Ctrl with a digit selects the host to which the user
// gave that digit as its shortcut: the sidebar is told to select it, and the key goes no further (no
// menu shortcut with the same keys fires). Only keys typed in this window count, only the digit keys
// 0 to 9 of the main keyboard, and only with Ctrl alone; when no host has the digit, the key goes on
// as usual. "entryFilterSubmitted:", sent when the window's search field is submitted with Return,
// moves the focus into the entry tree. Main thread only.
class EventActionsResponder : public Responder {
    Q_OBJECT

public:
    EventActionsResponder(ConfigFile* document, QWidget* window, QObject* parent = nullptr);
    ~EventActionsResponder() override;

    // The entry the key would select in the document: the first in the configuration's order whose
    // shortcut is the key's digit; none when the key is no shortcut key or no entry has its digit.
    static ConfigEntry* shortcutEntry(const ConfigFile& document, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ConfigFile> m_document;
    QPointer<QWidget> m_window;
};
