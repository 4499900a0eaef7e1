/*
 * Shared helpers that build pane layouts, grey explanation labels and check boxes with an indented
 * explanation. checkWithExplanation combines the other two helpers.
 */
#include "Settings/SettingsLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace SettingsLayout {

QVBoxLayout* paneLayout(QWidget* pane)
{
    auto* layout = new QVBoxLayout(pane);
    // Margins of 20 pixels on every side and 6 pixels between items, the same for each pane that
    // uses this layout.
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(6);
    return layout;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // The label's text takes the palette's placeholder colour, so it follows the current style and
    // theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

int checkBoxTextIndent(const QCheckBox* box)
{
    const QStyle* style = box->style();
    // The indicator's width plus the gap before the label text, both read from the box's own
    // style.
    return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
        + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
}

QCheckBox* checkWithExplanation(
    QVBoxLayout* layout, const QString& objectName, const QString& title, const QString& explanation, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(objectName);
    layout->addWidget(box);
    QLabel* label = secondaryLabel(explanation, parent);
    label->setObjectName(objectName + QStringLiteral("Explanation"));
    // Under the box's text, not under the box itself.
    label->setContentsMargins(checkBoxTextIndent(box), 0, 0, 6);
    layout->addWidget(label);
    return box;
}

} // namespace SettingsLayout
