#pragma once

#include "VelloranCore/Foundation/Clipboard.h"

// The core's clipboard over the desktop's clipboard. Copies from other threads are handed to the GUI
// thread, which owns the clipboard.
class QtClipboard : public Clipboard {
public:
    void setContents(const QList<Format>& formats) override;
};
