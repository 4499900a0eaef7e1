#pragma once

#include <QMargins>
#include <QPlainTextEdit>

// A plain-text editor for free notes with a placeholder and adjustable margins around the text; the
// placeholder stands where the text begins.
class AdaptableTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit AdaptableTextView(QWidget* parent = nullptr);

    void setPlaceholder(const QString& placeholder) { setPlaceholderText(placeholder); }
    QMargins insets() const { return m_insets; }
    void setInsets(const QMargins& insets);

private:
    QMargins m_insets;
};
