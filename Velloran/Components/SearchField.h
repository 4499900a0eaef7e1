#pragma once

#include <QLineEdit>

#include <functional>

// A search field bound to a text kept elsewhere (a filter, a model). The owner pushes its text in with
// setBoundText, which touches the field only when the text differs, so the cursor, the selection and
// the undo history survive updates. What the user types is reported once per edit through the callback
// (and textEdited), never for text set by the owner.
class SearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchField(std::function<void(const QString& text)> onEditingChanged = {}, bool isFirstResponder = false,
        QWidget* parent = nullptr);

    void setBoundText(const QString& text);
    bool didBecomeFirstResponder() const { return m_didBecomeFirstResponder; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(const QString& text)> m_onEditingChanged;
    bool m_isFirstResponder;
    bool m_didBecomeFirstResponder = false;
};
