#pragma once

#include "VelloranCore/Files/ConfigFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QWidget;
class WindowController;

// The application's open documents: ssh config files and known_hosts files. Decides the type of a
// file from its name, opens and shows documents, names untitled configurations "config", and is the
// one road by which documents are saved, reverted and closed, so that a file changed on disk by
// another program, unsaved edits and files that could not be read completely are always asked about
// or refused. Windows are closed before their document is freed. Main thread only.
class DocumentsController : public QObject {
    Q_OBJECT

public:
    static const QString configFileType; // "SSH Config File"
    static const QString knownHostsType; // "known_hosts"

    // Makes the window controller of a document; none when it makes none.
    using WindowControllerFactory
        = std::function<WindowController*(InMemoryDocument& document, DocumentsController* documents)>;
    // By the window set-up name of the documents they make windows for (storyboardName()).
    using WindowControllerFactories = QHash<QString, WindowControllerFactory>;

    // A document whose kind has no factory opens without a window.
    explicit DocumentsController(WindowControllerFactories windowControllers = {}, QObject* parent = nullptr);
    ~DocumentsController() override;

    // The application's controller: the first one made that still exists.
    static DocumentsController* shared();

    QString defaultType() const { return configFileType; }
    // "known_hosts" for a file named exactly so, else the config type.
    static QString typeForContentsOfURL(const QString& path);

    bool hasWindowControllerFactory(const QString& storyboardName) const;

    const QList<InMemoryDocument*>& documents() const { return m_documents; }
    // The open config documents in opening order; the first is the main document.
    QList<ConfigFile*> configFiles() const;
    // Whether `store` is the main configuration's: the first config document's, or any while none is
    // open yet (the one being read). The tray menu and the desktop search show its hosts alone.
    bool holdsMainConfiguration(const Store& store) const;
    InMemoryDocument* documentForPath(const QString& path) const;
    static QString displayName(const InMemoryDocument* document);
    // The first window of the document; none when it has no window.
    QWidget* windowOf(const InMemoryDocument* document) const;
    QList<WindowController*> windowControllers(const InMemoryDocument* document) const;

    struct OpenResult {
        QPointer<InMemoryDocument> document;
        bool alreadyOpen = false;
        QString error; // empty on success
    };
    // Opens the file (or finds it open) and shows its window when asked to. A configuration that
    // could not be read completely opens with the list of what could not be read shown to the user.
    OpenResult openDocument(const QString& path, bool display);
    // A new configuration without a file, shown as "config".
    ConfigFile* openUntitledDocument(bool display);
    // Makes the document's windows when it has none, shows them and brings the first to the front.
    void showWindows(InMemoryDocument* document);

    // Saves; asks first when a file the save replaces (the document's own or an included one) changed
    // on disk since it was read or saved (overwrite, revert to the file, cancel: the default) and
    // where to save an untitled document. Failures are shown. `done` tells whether the document was
    // saved.
    void saveDocument(InMemoryDocument* document, std::function<void(bool saved)> done = {});
    // Asks (when there are edits to lose), then reads the file again, dropping the edits.
    void revertDocumentToSaved(InMemoryDocument* document);
    void revertNow(InMemoryDocument* document);
    // True when a file a save of the document would replace changed on disk since it was read or saved.
    bool fileChangedOnDisk(InMemoryDocument* document) const;

    // Closes the document's windows and the document; asks first (save, don't save, cancel) when it
    // has unsaved edits. `done` tells whether it was closed.
    void closeDocument(InMemoryDocument* document, std::function<void(bool closed)> done = {});
    void closeDocumentNow(InMemoryDocument* document);
    void closeAllNow();
    // Asks about each document with unsaved edits in turn; `done(true)` when every one was saved or
    // given up, `done(false)` as soon as one question is cancelled or a save fails.
    void reviewUnsavedDocuments(std::function<void(bool proceed)> done);

    // Called after a config document was opened (the application makes its tray icon there).
    std::function<void(ConfigFile*)> configFileDidOpen;

signals:
    void documentsChanged();
    // A document and its windows were closed.
    void documentClosed();
    // A document without a file was saved to one for the first time.
    void documentSavedAs(InMemoryDocument* document);

private:
    // Saves now, as `saveDocument` does once the edits asked for before it are made.
    void saveInTurn(InMemoryDocument* document, std::function<void(bool saved)> done);
    void adopt(InMemoryDocument* document);
    void write(
        InMemoryDocument* document, InMemoryDocument::ChangesOnDisk changes, const std::function<void(bool)>& done);
    void saveFailed(InMemoryDocument* document, const std::exception_ptr& error);
    // Overwrite, revert to the files on disk, or cancel (the default), for `changed` files.
    void askAboutChangesOnDisk(
        InMemoryDocument* document, const QStringList& changed, const std::function<void(bool)>& done);
    void askToSave(InMemoryDocument* document, std::function<void(bool proceed)> done);
    void showReadProblems(ConfigFile* document);

    QList<InMemoryDocument*> m_documents;
    WindowControllerFactories m_windowControllers;
    // Config documents whose read problems the user has not been shown yet (opened without a window).
    QList<QPointer<ConfigFile>> m_pendingProblems;
};
