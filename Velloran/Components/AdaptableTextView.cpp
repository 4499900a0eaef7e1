#include "Components/AdaptableTextView.h"

#include <QTextDocument>

AdaptableTextView::AdaptableTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    document()->setDocumentMargin(0);
    // The margin area around the text has the text's background.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void AdaptableTextView::setInsets(const QMargins& insets)
{
    m_insets = insets;
    setViewportMargins(insets);
}
