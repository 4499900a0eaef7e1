/*
 * Shared helpers for the shell-service tests: a QString printer for gtest, a recorder for the
 * services ApplicationActionsResponder calls, and helpers that render or walk a QMenu, find an
 * entry by alias, read fixture data and open a configuration. The menu helpers call TrayMenu::fill
 * on each submenu they enter, so lazily filled submenus have items when inspected.
 * RecordedServices stores check callbacks without calling them, so a test can answer checks later
 * and in any order.
 */
#pragma once

#include "App/ActionRouter.h"
#include "App/Responder.h"
#include "ShellServices/ApplicationActionsResponder.h"
#include "ShellServices/TrayMenu.h"
#include "TestPaths.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/tests/Files/ConfigFixture.h"

#include <QAction>
#include <QMenu>
#include <QMutex>

#include <memory>
#include <ostream>

// Lets failing expectations print QString values as quoted text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ShellServicesTestSupport {

// The tray commands' services, recorded: checks wait for the test to answer them.
struct RecordedServices {
    using Callback = ApplicationActionsResponder::Services::CheckCallback;
    // The callback is kept so the test can later report the port as open or closed.
    struct PortCheck {
        int64_t port;
        QString host;
        Callback callback;
    };
    struct HostCheck {
        HostConnection connection;
        Callback callback;
    };
    QList<PortCheck> portChecks;
    QList<HostCheck> hostChecks;
    QList<HostConnection> connected;
    int settingsOpened = 0;
    // Knocking runs on a worker.
    QMutex mutex;
    // Only this list is guarded, since knock may be called from a worker thread; read its size
    // through knockCount.
    QList<std::pair<HostConnection, PortKnockingService::KnockingSequenceType>> knocks;

    // The lambdas capture this, so the returned Services must not outlive this recorder.
    ApplicationActionsResponder::Services services()
    {
        ApplicationActionsResponder::Services result;
        result.checkPort = [this](int64_t port, const QString& host, Callback callback) {
            portChecks.append({ port, host, callback });
        };
        result.checkHost = [this](const HostConnection& connection, Callback callback) {
            hostChecks.append({ connection, callback });
        };
        result.knock = [this](const HostConnection& connection, PortKnockingService::KnockingSequenceType type) {
            QMutexLocker lock(&mutex);
            knocks.append({ connection, type });
        };
        result.connect = [this](const HostConnection& connection) { connected.append(connection); };
        result.openRemoteLoginSettings = [this] { ++settingsOpened; };
        // A fixed port the tests expect to see in portChecks.
        result.sshPort = [] { return 2200; };
        return result;
    }
    // Locks so that polling the count does not race the worker's append.
    qsizetype knockCount()
    {
        QMutexLocker lock(&mutex);
        return knocks.size();
    }
};

// "a, g[b, c], -, d": the titles of a menu's items, "-" for separators, submenus in brackets.
inline QString shape(const QMenu& menu)
{
    QStringList parts;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            parts.append(QStringLiteral("-"));
            continue;
        }
        QString part = item->text();
        if (item->menu()) {
            // Fills the submenu before recursing, so its items exist to be listed.
            TrayMenu::fill(item->menu());
            part += u'[' + shape(*item->menu()) + u']';
        }
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

// The item at a path of titles ("Work && Play", "Lab", "knock"); none when there is none. Tray
// submenus on the way are filled as if they opened.
inline QAction* item(const QMenu& menu, const QStringList& path)
{
    const QMenu* current = &menu;
    QAction* found = nullptr;
    for (const QString& title : path) {
        // Reset at each step so that a title that is not found gives nullptr, not the previous
        // level's item.
        found = nullptr;
        // When the previous item had no submenu, current is null and nothing matches, so a longer
        // path yields nullptr.
        for (QAction* candidate : current ? current->actions() : QList<QAction*>()) {
            if (candidate->text() == title) {
                found = candidate;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        current = found->menu();
        if (current) {
            TrayMenu::fill(found->menu());
        }
    }
    return found;
}

inline ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias)
{
    // Linear search; the first entry with the alias wins, nullptr when none matches.
    for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->alias() == alias) {
            return entry;
        }
    }
    return nullptr;
}

inline QByteArray fixture(const QString& name)
{
    // The macro is a string literal, so it joins with "/" at compile time.
    return TestSupport::readFile(QStringLiteral(VELLORAN_TEST_DATA_DIR "/") + name);
}

// Opens the text as the application opens a configuration.
inline std::unique_ptr<ConfigFile> openConfig(const QString& path)
{
    auto document = std::make_unique<ConfigFile>();
    // The document is read with the SSH config type name and gets the same path as its file URL.
    document->read(path, QStringLiteral("SSH Config File"));
    document->setFileURL(path);
    return document;
}

} // namespace ShellServicesTestSupport
