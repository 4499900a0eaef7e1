/*
 * Maps the application's editing selectors onto Qt's text widgets. editorOf picks the kind of
 * widget and wraps it in an Editor of closures, one set per kind. The constructor registers each
 * selector with a command and a test, and both build that Editor again on every call, so they act
 * on the widget as it is at that moment. forWidget makes at most one responder per widget and
 * reuses it as a direct child, and respondsTo narrows what a label, or a field with nothing to
 * undo, claims.
 */
#include "App/TextEditResponder.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace {

// The operations of the three kinds of editor, behind one face.
struct Editor {
    // Each member closes over one widget pointer and the Editor keeps no state of its own; it is
    // built for a single call and dropped, so it never outlives the check that the widget still
    // exists.
    std::function<bool()> readOnly;
    std::function<bool()> hasSelection;
    std::function<bool()> isEmpty;
    std::function<bool()> canUndo;
    std::function<bool()> canRedo;
    std::function<void()> cut, copy, paste, del, selectAll, undo, redo;
};

template <class T> Editor textDocumentEditor(T* edit)
{
    // Serves QTextEdit and QPlainTextEdit alike. Undo and redo count as available only in a
    // writable editor, and delete removes just the selection through a copy of the text cursor,
    // which still edits the document.
    return Editor {
        [edit] { return edit->isReadOnly(); },
        [edit] { return edit->textCursor().hasSelection(); },
        [edit] { return edit->document()->isEmpty(); },
        [edit] { return !edit->isReadOnly() && edit->document()->isUndoAvailable(); },
        [edit] { return !edit->isReadOnly() && edit->document()->isRedoAvailable(); },
        [edit] { edit->cut(); },
        [edit] { edit->copy(); },
        [edit] { edit->paste(); },
        [edit] { edit->textCursor().removeSelectedText(); },
        [edit] { edit->selectAll(); },
        [edit] { edit->undo(); },
        [edit] { edit->redo(); },
    };
}

Editor lineEditor(QLineEdit* edit)
{
    // del() would remove the character after the cursor when nothing is selected, but the delete:
    // test enables it only while there is a selection.
    return Editor {
        [edit] { return edit->isReadOnly(); },
        [edit] { return edit->hasSelectedText(); },
        [edit] { return edit->text().isEmpty(); },
        [edit] { return !edit->isReadOnly() && edit->isUndoAvailable(); },
        [edit] { return !edit->isReadOnly() && edit->isRedoAvailable(); },
        [edit] { edit->cut(); },
        [edit] { edit->copy(); },
        [edit] { edit->paste(); },
        [edit] { edit->del(); },
        [edit] { edit->selectAll(); },
        [edit] { edit->undo(); },
        [edit] { edit->redo(); },
    };
}

// A label whose text can be selected: only copied from, and selected whole.
Editor labelEditor(QLabel* label)
{
    // `none` fills the commands a label cannot perform, so every member can be called; copy writes
    // the selected text to the clipboard itself.
    const auto none = [] {};
    return Editor {
        [] { return true; },
        [label] { return label->hasSelectedText(); },
        [label] { return label->text().isEmpty(); },
        [] { return false; },
        [] { return false; },
        none,
        [label] { QGuiApplication::clipboard()->setText(label->selectedText()); },
        none,
        none,
        [label] { label->setSelection(0, int(label->text().size())); },
        none,
        none,
    };
}

// A combo box counts only when it is editable, and a label only when its text can be selected by
// mouse or keyboard. A spin box without a direct child line edit falls through the later tests and
// ends as nullopt, as does a null widget.
std::optional<Editor> editorOf(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return lineEditor(line);
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
        return lineEditor(combo->lineEdit());
    }
    // A spin box keeps the focus itself and hands the keys to its line edit.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        if (auto* line = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
            return lineEditor(line);
        }
    }
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) {
        return labelEditor(label);
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        return textDocumentEditor(text);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        return textDocumentEditor(plain);
    }
    return std::nullopt;
}

} // namespace

TextEditResponder* TextEditResponder::forWidget(QWidget* widget)
{
    // The Editor built here only decides whether the widget is an editor at all, and is then
    // dropped.
    if (!widget || !editorOf(widget)) {
        return nullptr;
    }
    // A responder already made for this widget is returned, so repeated calls do not stack
    // children.
    if (auto* existing = widget->findChild<TextEditResponder*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new TextEditResponder(widget);
}

TextEditResponder::TextEditResponder(QWidget* editor)
    : Responder(editor)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("textEditResponder"));
    // Each command looks the editor up again: a combo box may have changed its line edit.
    auto run = [this](void (*step)(const Editor&)) {
        return [this, step](const ActionSender&) {
            if (const auto editor = editorOf(m_editor)) {
                step(*editor);
            }
        };
    };
    // With no editor, the test answers false and the command stays disabled.
    auto when = [this](bool (*test)(const Editor&)) {
        return [this, test](QAction*) {
            const auto editor = editorOf(m_editor);
            return editor && test(*editor);
        };
    };
    // Cut and delete need a writable editor and a selection, while copy needs only a selection, so
    // it also works in read-only fields and labels.
    addAction(QStringLiteral("cut:"), run([](const Editor& e) { e.cut(); }),
        when([](const Editor& e) { return !e.readOnly() && e.hasSelection(); }));
    addAction(QStringLiteral("copy:"), run([](const Editor& e) { e.copy(); }),
        when([](const Editor& e) { return e.hasSelection(); }));
    addAction(QStringLiteral("paste:"), run([](const Editor& e) { e.paste(); }),
        when([](const Editor& e) { return !e.readOnly(); }));
    addAction(QStringLiteral("delete:"), run([](const Editor& e) { e.del(); }),
        when([](const Editor& e) { return !e.readOnly() && e.hasSelection(); }));
    // Select all is offered only while there is text to select.
    addAction(QStringLiteral("selectAll:"), run([](const Editor& e) { e.selectAll(); }),
        when([](const Editor& e) { return !e.isEmpty(); }));
    addAction(QStringLiteral("undo:"), run([](const Editor& e) { e.undo(); }),
        when([](const Editor& e) { return e.canUndo(); }));
    addAction(QStringLiteral("redo:"), run([](const Editor& e) { e.redo(); }),
        when([](const Editor& e) { return e.canRedo(); }));
}

bool TextEditResponder::respondsTo(const QString& selector) const
{
    // A selector with no registered action is declined before the kind of widget is looked at.
    if (!Responder::respondsTo(selector)) {
        return false;
    }
    // Nothing can be typed into a label: the other editing commands stay with whoever answers them.
    if (qobject_cast<QLabel*>(m_editor.data())) {
        return selector == QLatin1String("copy:") || selector == QLatin1String("selectAll:");
    }
    // Undo and redo of the field's own typing only while it has any; the document's answer otherwise.
    if (selector == QLatin1String("undo:") || selector == QLatin1String("redo:")) {
        // The tests built by `when` ignore their QAction argument, so validating with none still
        // tells whether the field has typing to undo or redo.
        return validate(selector, nullptr);
    }
    return true;
}
