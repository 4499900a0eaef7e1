#pragma once

#include "VelloranCore/Files/URLAccessor.h"

// The panels and alerts through which the user picks the config or known_hosts file when it cannot be
// reached on its own. The core asks synchronously, so each question is a modal dialog.
class FileAccessPrompter : public URLAccessPrompter {
public:
    std::optional<QString> runOpenPanel(
        const QString& startPath, CheckConfigFileOpenSavePanelDelegate& delegate) override;
    std::optional<QString> runSavePanel(
        const QString& startFolder, CheckConfigFileOpenSavePanelDelegate& delegate) override;
    bool confirmNonStandardFile(const AccessorConfig& config, const QString& path) override;
    // Only logged: the caller's own alert names the missing file.
    void reportMissingFile(const AccessorConfig& config, const QString& path) override;
};
