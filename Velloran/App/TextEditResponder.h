#pragma once

#include "App/Responder.h"

#include <QPointer>

class QWidget;

// The editing commands of a text field: cut, copy, paste, delete, select all, and undo and redo of
// the field's own typing while it has any (otherwise the document's undo answers them). A label whose
// text can be selected answers copy and select all.
class TextEditResponder : public Responder {
    Q_OBJECT

public:
    // The responder of a text editor (line edit, editable combo box, spin box, text edit, selectable
    // label), made as a child of the widget on first use; none for other widgets.
    static TextEditResponder* forWidget(QWidget* widget);

    bool respondsTo(const QString& selector) const override;

private:
    explicit TextEditResponder(QWidget* editor);

    QPointer<QWidget> m_editor;
};
