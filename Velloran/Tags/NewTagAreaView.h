#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ColorPaletteView;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TagIconView;

// The new-tag row of the tags manager: a colour swatch that opens the palette in a popup, the label
// field and "Add" (Return in the field adds too). A refused label is explained in a note under the field, and the typed
// label and colour stay for the user to correct; the field keeps the keyboard meanwhile.
class NewTagAreaView : public QWidget {
    Q_OBJECT

public:
    // Creates the tag; returns why it was refused, nothing on success.
    using CreateAction = std::function<std::optional<QString>(const QString& label, const QString& color)>;

    explicit NewTagAreaView(CreateAction createAction, QWidget* parent = nullptr);

    QString label() const;
    QString colorHex() const { return m_colorHex; }
    void setColorHex(const QString& color);
    bool isColorPickerShown() const;
    void setColorPickerShown(bool shown);
    // The refusal shown under the field; none while no popup shows one.
    std::optional<QString> warningError() const { return m_warningError; }

    TagIconView* swatch() const { return m_swatch; }
    QLineEdit* labelField() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    ColorPaletteView* palette() const;
    QFrame* warningPopup() const { return m_warningPopup; }

    // The "Add" action.
    void add();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showWarning(const QString& message);
    // Puts the popup under the anchor (centred on it, or at its leading edge), inside the screen.
    static void placeUnder(QWidget* popup, const QWidget* anchor, bool centred);

    CreateAction m_createAction;
    QString m_colorHex;
    std::optional<QString> m_warningError;
    TagIconView* m_swatch = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    QPointer<QFrame> m_palettePopup;
    QFrame* m_warningPopup = nullptr;
    QLabel* m_warningLabel = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
