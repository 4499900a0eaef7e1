/*
 * Builds the colour picker from rows of preset swatches plus a custom row and keeps one colour
 * string, m_color, in step across them. Preset clicks, the random swatch and typing in the field
 * all go through setColor(), which updates the custom swatch and the field and emits colorChanged.
 * Hover signals from the preset buttons enlarge the swatch under the pointer. A preset click or
 * Return emits finished.
 */
#include "Tags/ColorPaletteView.h"

#include "Components/ImageSymbol.h"
#include "Tags/PaletteButton.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QVBoxLayout>

QList<QStringList> ColorPaletteView::presetRows()
{
    return {
        { "#B60205", "#D93F0B", "#FFC600", "#62BA46" },
        { "#006B75", "#007AFF", "#0052CC", "#5319E7" },
        { "#E99695", "#F9D0C4", "#FEF2C0", "#C2E0C6" },
        { "#BFDADC", "#C5DEF5", "#BFD4F2", "#D4C5F9" },
    };
}

QString ColorPaletteView::randomColor()
{
    // Shifting out 40 of 64 bits leaves 24, so the value is 0 to 0xFFFFFF; 0x0A1B2C gives
    // "#0A1B2C", with zero padding keeping six digits.
    const quint64 bits = QRandomGenerator::system()->generate64() >> 40;
    return u'#' + QStringLiteral("%1").arg(bits, 6, 16, QLatin1Char('0')).toUpper();
}

QString ColorPaletteView::editedColor(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "  #abc " gives "#abc"; blank text gives "#", not an empty string.
    return trimmed.isEmpty() ? QStringLiteral("#") : trimmed;
}

ColorPaletteView::ColorPaletteView(int columns, const QList<QStringList>& rows, const QString& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setObjectName(QStringLiteral("colorPalette"));
    auto* layout = new QVBoxLayout(this);
    // The palette takes the size of its contents, so a popup holding it fits them.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (const QStringList& row : rows) {
        auto* line = new QHBoxLayout;
        for (const QString& preset : row) {
            auto* button = new PaletteButton(preset, this);
            // "#B60205" gives "presetB60205": the leading "#" is dropped.
            button->setObjectName(QStringLiteral("preset") + preset.mid(1));
            connect(button, &PaletteButton::hoverEntered, this, &ColorPaletteView::setHoveredColor);
            connect(button, &PaletteButton::hoverLeft, this, [this](const QString& left) {
                // Moving straight onto the next swatch may already have set it: leave that alone.
                if (m_hoveredColor == left) {
                    setHoveredColor(QString());
                }
            });
            // A preset click is a final choice; the random swatch below sets a colour but does not
            // emit finished.
            connect(button, &QAbstractButton::clicked, this, [this, preset] {
                setColor(preset);
                emit finished();
            });
            m_presets.append(button);
            line->addWidget(button);
        }
        layout->addLayout(line);
    }

    auto* custom = new QHBoxLayout;
    custom->setSpacing(4);
    m_custom = new PaletteButton(m_color, this);
    m_custom->setObjectName(QStringLiteral("customColorButton"));
    m_custom->setToolTip(QCoreApplication::translate("ColorPaletteView", "Random color"));
    m_custom->setAccessibleName(m_custom->toolTip());
    auto* refresh = new QLabel(m_custom);
    // The icon lies over the custom swatch and lets clicks through to it; it is centred on the
    // button's size at this point.
    refresh->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh->setPixmap(ImageSymbol(ImageSymbol::arrowTriangle2Circlepath).bundledIcon().pixmap(12, 12));
    refresh->setGeometry((m_custom->width() - 12) / 2, (m_custom->height() - 12) / 2, 12, 12);
    auto* fade = new QGraphicsOpacityEffect(refresh);
    fade->setOpacity(0.5);
    refresh->setGraphicsEffect(fade);
    connect(m_custom, &QAbstractButton::clicked, this, [this] { setColor(randomColor()); });
    custom->addWidget(m_custom);
    m_field = new QLineEdit(m_color, this);
    m_field->setObjectName(QStringLiteral("customColorField"));
    m_field->setPlaceholderText(QCoreApplication::translate("ColorPaletteView", "Custom color"));
    // textEdited fires only for the user's typing, not for setText() in setColor(), so the two do
    // not feed each other.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { setColor(editedColor(text)); });
    connect(m_field, &QLineEdit::returnPressed, this, &ColorPaletteView::finished);
    custom->addWidget(m_field);
    layout->addLayout(custom);
    // The rows are laid out as given; the column count only says how wide they are meant to be.
    Q_UNUSED(columns)
}

void ColorPaletteView::setColor(const QString& color)
{
    if (m_color == color) {
        return;
    }
    m_color = color;
    m_custom->setColor(color);
    // Keep what the user is typing; only a colour set from elsewhere replaces the field's text.
    if (editedColor(m_field->text()) != color) {
        m_field->setText(color);
    }
    emit colorChanged(color);
}

void ColorPaletteView::setHoveredColor(const QString& color)
{
    m_hoveredColor = color;
    for (PaletteButton* button : std::as_const(m_presets)) {
        button->setEnlarged(!color.isEmpty() && button->color() == color);
    }
}

void ColorPaletteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_color.isEmpty()) {
        // A palette opened with no colour gets a random one, announced through colorChanged like
        // any other choice.
        setColor(randomColor());
    }
}
