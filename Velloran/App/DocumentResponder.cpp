/*
 * Gives a document window its save, revert, undo and redo commands. Each command is registered as
 * a pair: a handler that acts and a check that tells whether the menu item is enabled. The
 * document and the controller are both held through QPointer, and every handler and check tests
 * them first. A command that arrives after either is gone does nothing and stays disabled. Save
 * and revert go through DocumentsController, while undo and redo act directly on the document's
 * undo stack.
 */
#include "App/DocumentResponder.h"

#include "App/DocumentsController.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/InMemoryDocument.h"

#include <QAction>

namespace {

// Names the undo or redo item after the step it takes back or repeats.
void retitle(QAction* item, const QString& base, const QString& step)
{
    if (item) {
        // An empty step leaves the plain base. For example, base "Undo" with step "Typing" gives
        // "Undo Typing".
        item->setText(step.isEmpty() ? base : base + u' ' + step);
    }
}

} // namespace

DocumentResponder::DocumentResponder(InMemoryDocument* document, DocumentsController* documents, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_documents(documents)
{
    setObjectName(QStringLiteral("documentResponder"));
    addAction(
        QStringLiteral("saveDocument:"),
        [this](const ActionSender&) {
            if (m_document && m_documents) {
                m_documents->saveDocument(m_document);
            }
        },
        // A read-only document holds no edit, and its file was never read.
        [this](QAction*) { return m_document && m_documents && !m_document->isReadOnly(); });
    addAction(
        QStringLiteral("revertDocumentToSaved:"),
        [this](const ActionSender&) {
            if (m_document && m_documents) {
                m_documents->revertDocumentToSaved(m_document);
            }
        },
        [this](QAction*) {
            // A read-only document is read again once its file is fixed.
            return m_document && m_documents && !m_document->fileURL().isEmpty()
                && (m_document->isDocumentEdited() || m_document->isReadOnly());
        });
    addAction(
        QStringLiteral("undo:"),
        [this](const ActionSender&) {
            // canUndo is checked again here instead of relying on the item having been enabled
            // when it was last checked.
            if (UndoStack* stack = m_document ? m_document->undoManager() : nullptr; stack && stack->canUndo()) {
                stack->undo();
            }
        },
        [this](QAction* item) {
            UndoStack* stack = m_document ? m_document->undoManager() : nullptr;
            // The retitle happens inside the enable check, so the item's text follows the stack
            // each time it is checked. With no stack, the item shows only "Undo".
            retitle(item, tr("Undo"), stack ? stack->undoActionName() : QString());
            return stack && stack->canUndo();
        });
    addAction(
        QStringLiteral("redo:"),
        [this](const ActionSender&) {
            if (UndoStack* stack = m_document ? m_document->undoManager() : nullptr; stack && stack->canRedo()) {
                stack->redo();
            }
        },
        [this](QAction* item) {
            UndoStack* stack = m_document ? m_document->undoManager() : nullptr;
            // This mirrors undo: with no stack or nothing to redo, the item reads just "Redo" and
            // is disabled.
            retitle(item, tr("Redo"), stack ? stack->redoActionName() : QString());
            return stack && stack->canRedo();
        });
}
