#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class PaletteButton;
class QLineEdit;

// Picks the colour of a new tag: sixteen preset swatches in four rows, and a custom row with a swatch
// that draws a random colour and a field to type one. A preset click or Return in the field is a final
// choice: the palette then says it is done and its host hides it.
class ColorPaletteView : public QWidget {
    Q_OBJECT

public:
    // The preset rows of the tags manager.
    static QList<QStringList> presetRows();
    // "#" and six upper-case hexadecimal digits from the system's random source.
    static QString randomColor();

    ColorPaletteView(int columns, const QList<QStringList>& rows, const QString& color, QWidget* parent = nullptr);

    QString color() const { return m_color; }
    void setColor(const QString& color);
    QString hoveredColor() const { return m_hoveredColor; }

    QList<PaletteButton*> presetButtons() const { return m_presets; }
    PaletteButton* customButton() const { return m_custom; }
    QLineEdit* customField() const { return m_field; }

    // What typing stores: the text trimmed, "#" when nothing is left.
    static QString editedColor(const QString& text);

signals:
    void colorChanged(const QString& color);
    // A final choice was made: hide the palette.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setHoveredColor(const QString& color);

    QString m_color;
    QString m_hoveredColor;
    QList<PaletteButton*> m_presets;
    PaletteButton* m_custom = nullptr;
    QLineEdit* m_field = nullptr;
};
