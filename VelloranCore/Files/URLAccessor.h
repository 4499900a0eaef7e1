#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the accessor needs to know of one file: its kind in words, where its bookmark and path are
// kept in the settings, its required file name and its standard location.
struct AccessorConfig {
    QString type;
    std::function<std::optional<QByteArray>()> bookmark;
    std::function<void(const std::optional<QByteArray>&)> setBookmark;
    std::function<QString()> filePath;
    std::function<void(const QString&)> setFilePath;
    QString fileName;
    std::function<QString()> rightPath;
};

// Judges the files a user picks in the open or save panel of a sandboxed build.
class CheckConfigFileOpenSavePanelDelegate {
public:
    explicit CheckConfigFileOpenSavePanelDelegate(AccessorConfig config);

    // Only files named exactly like the required file can be chosen.
    bool shouldEnable(const QString& path) const;
    // Throws AppError for a wrong file name; for a file away from the standard place asks whether to
    // use it (else `tryAgain` is set so that the panel is shown again).
    void validate(const QString& path);

    bool tryAgain = false;
    const AccessorConfig& config() const { return m_config; }

private:
    AccessorConfig m_config;
};

// The panels and alerts of file access, filled in by the application. The core never builds a window.
class URLAccessPrompter {
public:
    virtual ~URLAccessPrompter() = default;
    // Asks the user to pick the existing file (sandboxed builds); none when cancelled.
    virtual std::optional<QString> runOpenPanel(
        const QString& startPath, CheckConfigFileOpenSavePanelDelegate& delegate)
        = 0;
    // Asks the user where to create the file; none when cancelled.
    virtual std::optional<QString> runSavePanel(
        const QString& startFolder, CheckConfigFileOpenSavePanelDelegate& delegate)
        = 0;
    // The chosen file is not at the standard place: true to use it anyway, false to choose again.
    virtual bool confirmNonStandardFile(const AccessorConfig& config, const QString& path) = 0;
    // The file chosen earlier (in the settings) no longer exists; nothing is opened in its place.
    virtual void reportMissingFile(const AccessorConfig& config, const QString& path) = 0;
};

// Gives the path through which the config or known_hosts file may be read and written, creating the
// standard file when it is missing and remembering the choice (bookmark and path) in the settings.
class URLAccessor {
public:
    explicit URLAccessor(AccessorConfig config);

    static const URLAccessor& configFile();
    static const URLAccessor& knownHosts();

    // Installs the application's panels and alerts; none (the default) answers every question with
    // "cancel" and reports nothing.
    static void setPrompter(std::shared_ptr<URLAccessPrompter> prompter);

    const AccessorConfig& config() const { return m_config; }

    // A path that may be used for `path` (or for the stored bookmark), or none when there is no access.
    std::optional<QString> requestAccess(const std::optional<QString>& path) const;

    // The bookmark of a path (on Linux the path's bytes) and the path it names.
    static QByteArray bookmarkData(const QString& path);
    static std::optional<QString> resolveBookmark(const QByteArray& bookmark);
    // Stores bookmark and path of `path` in the settings.
    void storeBookmark(const QString& path) const;

private:
    std::optional<QString> askForAccess(const QString& path, int depth) const;
    std::optional<QString> createStandardFile(const QString& path) const;

    AccessorConfig m_config;
};
