#include "ShellServices/EventActionsResponder.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>

namespace {

// The first of the entries in the configuration's order: root entries in order, each group followed
// by its members.
ConfigEntry* firstInOrder(const ConfigFile& document, const QList<ConfigEntry*>& candidates)
{
    if (candidates.size() < 2) {
        return candidates.value(0);
    }
    ConfigEntry* found = nullptr;
    const std::function<void(const QList<ConfigEntry*>&)> walk = [&](const QList<ConfigEntry*>& entries) {
        for (ConfigEntry* entry : entries) {
            if (found) {
                return;
            }
            if (candidates.contains(entry)) {
                found = entry;
                return;
            }
            walk(entry->childEntries());
        }
    };
    walk(document.fetch(FetchConfiguration<>::rootEntries().fetchRequest));
    return found ? found : candidates.first();
}

} // namespace

EventActionsResponder::EventActionsResponder(ConfigFile* document, QWidget* window, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_window(window)
{
    setObjectName(QStringLiteral("eventActionsResponder"));
    // Keys go to the focused widget; the application's filter sees them whichever widget has the focus.
    qApp->installEventFilter(this);
    addAction(QStringLiteral("entryFilterSubmitted:"), [document = m_document](const ActionSender&) {
        NotificationCenter::defaultCenter().post(NotificationName::navigateInTree, document.data());
    });
}

EventActionsResponder::~EventActionsResponder()
{
    qApp->removeEventFilter(this);
}

ConfigEntry* EventActionsResponder::shortcutEntry(const ConfigFile& document, const QKeyEvent& event)
{
    // Ctrl alone: Shift, Alt, Meta and the keypad's digits are left to others.
    if (event.modifiers() != Qt::ControlModifier || event.key() < Qt::Key_0 || event.key() > Qt::Key_9) {
        return nullptr;
    }
    const int digit = event.key() - Qt::Key_0;
    return firstInOrder(document, document.fetch(FetchConfiguration<>::entry(digit).fetchRequest));
}

bool EventActionsResponder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_window || !m_document || widget->window() != m_window) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    ConfigEntry* entry = shortcutEntry(*m_document, *key);
    if (!entry) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Claims the key, so that no menu shortcut with the same keys takes it; the key press follows.
        key->accept();
        return true;
    }
    NotificationCenter::defaultCenter().post(NotificationName::entrySelectionDidChangedExternally, entry);
    return true;
}
