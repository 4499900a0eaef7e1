#include "Tags/NewTagAreaView.h"

#include "Tags/ColorPaletteView.h"
#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

NewTagAreaView::NewTagAreaView(CreateAction createAction, QWidget* parent)
    : QWidget(parent)
    , m_createAction(std::move(createAction))
{
    setObjectName(QStringLiteral("newTagArea"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(4);

    m_swatch = new TagIconView(Qt::transparent, this);
    m_swatch->setObjectName(QStringLiteral("newTagColor"));
    m_swatch->setFixedSize(16, 16);
    m_swatch->setCursor(Qt::PointingHandCursor);
    m_swatch->setToolTip(QCoreApplication::translate("NewTagAreaView", "Color"));
    m_swatch->setAccessibleName(m_swatch->toolTip());
    m_swatch->installEventFilter(this);
    layout->addWidget(m_swatch);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("newTagLabel"));
    m_field->setPlaceholderText(QCoreApplication::translate("NewTagAreaView", "Label"));
    layout->addWidget(m_field, 1);

    m_add = new QPushButton(QCoreApplication::translate("NewTagAreaView", "Add"), this);
    m_add->setObjectName(QStringLiteral("addTag"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &NewTagAreaView::add);
    layout->addWidget(m_add);

    m_warningPopup = new QFrame(this, Qt::Popup);
    m_warningPopup->setObjectName(QStringLiteral("newTagWarning"));
    m_warningPopup->setFrameShape(QFrame::StyledPanel);
    auto* warningLayout = new QVBoxLayout(m_warningPopup);
    m_warningLabel = new QLabel(m_warningPopup);
    m_warningLabel->setTextFormat(Qt::PlainText);
    warningLayout->addWidget(m_warningLabel);
    m_warningPopup->installEventFilter(this);
}

QString NewTagAreaView::label() const
{
    return m_field->text();
}

void NewTagAreaView::setColorHex(const QString& color)
{
    m_colorHex = color;
    m_swatch->setColor(TagColor::orClear(color));
}

ColorPaletteView* NewTagAreaView::palette() const
{
    return m_palettePopup ? m_palettePopup->findChild<ColorPaletteView*>() : nullptr;
}

bool NewTagAreaView::isColorPickerShown() const
{
    return m_palettePopup && m_palettePopup->isVisible();
}

void NewTagAreaView::setColorPickerShown(bool shown)
{
    if (!shown) {
        if (m_palettePopup) {
            m_palettePopup->close();
        }
        return;
    }
    if (isColorPickerShown()) {
        return;
    }
    // A fresh palette each time: it picks a random colour when none is chosen yet.
    delete m_palettePopup;
    m_palettePopup = new QFrame(this, Qt::Popup);
    m_palettePopup->setObjectName(QStringLiteral("colorPalettePopup"));
    m_palettePopup->setAttribute(Qt::WA_DeleteOnClose);
    m_palettePopup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_palettePopup);
    auto* palette = new ColorPaletteView(8, ColorPaletteView::presetRows(), m_colorHex, m_palettePopup);
    connect(palette, &ColorPaletteView::colorChanged, this, &NewTagAreaView::setColorHex);
    connect(palette, &ColorPaletteView::finished, this, [this] { setColorPickerShown(false); });
    layout->addWidget(palette);
    m_palettePopup->adjustSize();
    m_palettePopup->move(
        m_swatch->mapToGlobal(QPoint(m_swatch->width() / 2 - m_palettePopup->width() / 2, m_swatch->height() + 2)));
    m_palettePopup->show();
}

void NewTagAreaView::add()
{
    const std::optional<QString> refusal = m_createAction(m_field->text(), m_colorHex);
    if (refusal) {
        showWarning(*refusal);
        return;
    }
    m_warningError.reset();
    m_warningPopup->hide();
    m_field->clear();
    setColorHex(QString());
}

void NewTagAreaView::showWarning(const QString& message)
{
    m_warningError = message;
    m_warningLabel->setText(message);
    m_warningPopup->adjustSize();
    m_warningPopup->move(m_field->mapToGlobal(QPoint(0, m_field->height() + 2)));
    m_warningPopup->show();
}

bool NewTagAreaView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_swatch && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            setColorPickerShown(!isColorPickerShown());
            return true;
        }
    }
    if (watched == m_warningPopup && event->type() == QEvent::Hide) {
        m_warningError.reset();
    }
    return QWidget::eventFilter(watched, event);
}
