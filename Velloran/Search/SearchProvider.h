#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DesktopSearchResponder;

// The desktop search (GNOME Shell's org.gnome.Shell.SearchProvider2) at
// /org/quorvex/osx/velloran/SearchProvider on the application's bus name: the shell searches the
// hosts of the index and activating a result connects the host. Calls are served on the GUI thread;
// one that comes while the index is being rebuilt is answered once the new index is in, so a search
// after a save finds what was saved.
// An activation that opens nothing answers with the error org.quorvex.osx.velloran.Error.NotFound.
class SearchProvider : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    static constexpr const char* objectPath = "/org/quorvex/osx/velloran/SearchProvider";
    static constexpr const char* interfaceName = "org.gnome.Shell.SearchProvider2";

    // What the application supplies.
    struct Hooks {
        // Called before a new search when the index has no open configuration behind it (its document
        // was closed): opens the main configuration, whose reading fills the index again.
        std::function<void()> openConfiguration;
        // Shows the application's own search with the text (the terms joined by blanks).
        std::function<void(const QString& text)> launchSearch;
        // Connects the entry of a chosen result, given its id; throws Scriptable::Error when it cannot.
        std::function<void(const QString& entryURI)> connectEntry;
    };

    SearchProvider(DesktopSearchResponder& responder, Hooks hooks, QObject* parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Puts the object on the connection; false when the path is taken.
    bool registerOn(QDBusConnection connection);

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previous_results, const QStringList& terms);
    // For each current id: "id", "name" (the title) and "description".
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    // Runs `answer` and replies with what it returns, now or, while the index is being rebuilt, once
    // it is in.
    template <class F> auto whenIndexCurrent(F answer) -> decltype(answer());
    void answerWaitingCalls();

    DesktopSearchResponder& m_responder;
    Hooks m_hooks;
    // Calls waiting for the index, each of which sends its own reply.
    QList<std::function<void()>> m_waiting;
};
