/*
 * Lays out the swatch, label field and Add button, and passes the label and colour to the
 * CreateAction given at construction. Two top-level frames belong to it: a palette popup, built
 * anew each time the swatch opens it, and a warning note shown under the field when the action
 * refuses. An event filter on the swatch, the field, the note and the top-level window opens the
 * palette, handles Escape and hides the note.
 */
#include "Tags/NewTagAreaView.h"

#include "Tags/ColorPaletteView.h"
#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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
    // The swatch is a plain view, so clicks on it are caught in eventFilter().
    m_swatch->installEventFilter(this);
    layout->addWidget(m_swatch);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("newTagLabel"));
    m_field->setPlaceholderText(QCoreApplication::translate("NewTagAreaView", "Label"));
    layout->addWidget(m_field, 1);
    // Only user edits fire textEdited; clearing the field after a successful add does not.
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_warningPopup->hide(); });
    connect(m_field, &QLineEdit::returnPressed, this, &NewTagAreaView::add);
    m_field->installEventFilter(this);

    m_add = new QPushButton(QCoreApplication::translate("NewTagAreaView", "Add"), this);
    m_add->setObjectName(QStringLiteral("addTag"));
    // Return already adds through returnPressed; with autoDefault off the button does not become a
    // dialog's default button.
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &NewTagAreaView::add);
    layout->addWidget(m_add);

    // A note beside the field, not a popup: a popup would take the keys the user types to correct
    // the label. It goes when the label is edited, the window moves or loses the focus.
    m_warningPopup = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    // The note is its own window; showing it must not take the focus from the field.
    m_warningPopup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_warningPopup->setObjectName(QStringLiteral("newTagWarning"));
    m_warningPopup->setFrameShape(QFrame::StyledPanel);
    auto* warningLayout = new QVBoxLayout(m_warningPopup);
    m_warningLabel = new QLabel(m_warningPopup);
    m_warningLabel->setTextFormat(Qt::PlainText);
    warningLayout->addWidget(m_warningLabel);
    // Filtered so that hiding the note also forgets the refusal.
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
    // The popup deletes itself on close, so the QPointer is null and this returns null once it has
    // closed.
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
    // colorChanged keeps the swatch in step, including the random colour the palette picks when it
    // shows without one.
    connect(palette, &ColorPaletteView::colorChanged, this, &NewTagAreaView::setColorHex);
    connect(palette, &ColorPaletteView::finished, this, [this] { setColorPickerShown(false); });
    layout->addWidget(palette);
    m_palettePopup->adjustSize();
    placeUnder(m_palettePopup, m_swatch, true);
    m_palettePopup->show();
}

void NewTagAreaView::add()
{
    // The typed text goes as it is; any trimming or checking is up to the action.
    const std::optional<QString> refusal = m_createAction(m_field->text(), m_colorHex);
    if (refusal) {
        showWarning(*refusal);
        // The user corrects the label next: the keys go to the field, whatever pressed "Add".
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_warningError.reset();
    m_warningPopup->hide();
    m_field->clear();
    // An empty colour lets the next palette pick a random one.
    setColorHex(QString());
}

void NewTagAreaView::showWarning(const QString& message)
{
    m_warningError = message;
    m_warningLabel->setText(message);
    m_warningPopup->adjustSize();
    placeUnder(m_warningPopup, m_field, false);
    m_warningPopup->show();
    // The window filter is installed once and stays; moving the window or deactivating it then
    // hides the note.
    if (!m_watchedWindow) {
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

void NewTagAreaView::placeUnder(QWidget* popup, const QWidget* anchor, bool centred)
{
    const int x = centred ? anchor->width() / 2 - popup->width() / 2 : 0;
    QPoint at = anchor->mapToGlobal(QPoint(x, anchor->height() + 2));
    // Inside the screen of the anchor, above it when there is no room below.
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::bottom() is one less than top + height, hence the +1. With the anchor at y = 950,
        // 20 high, a popup 100 high and the screen ending at 1000: 972 + 100 > 1000, so the popup
        // moves above, to 950 − 2 − 100 = 848.
        if (at.y() + popup->height() > room.bottom() + 1) {
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - 2 - popup->height());
        }
        // The max() keeps the range valid when the popup is wider than the screen; it then lines
        // up with the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popup->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - popup->height())));
    }
    popup->move(at);
}

void NewTagAreaView::hideEvent(QHideEvent* event)
{
    // The note is a separate window and would otherwise stay on screen after this row hides.
    m_warningPopup->hide();
    QWidget::hideEvent(event);
}

bool NewTagAreaView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_swatch && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Consumed, so a release on the swatch only toggles the palette.
            setColorPickerShown(!isColorPickerShown());
            return true;
        }
    }
    // Escape takes the note away first, before it reaches the window (which it would close).
    if (watched == m_field && m_warningPopup->isVisible()
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting ShortcutOverride delivers Escape to the field as a key press instead of a
        // shortcut; the note hides only on that press.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            m_warningPopup->hide();
        }
        return true;
    }
    if (watched == m_warningPopup && event->type() == QEvent::Hide) {
        m_warningError.reset();
    }
    if (watched == m_watchedWindow
        && (event->type() == QEvent::Move || event->type() == QEvent::WindowDeactivate
            || event->type() == QEvent::Hide)) {
        m_warningPopup->hide();
    }
    return QWidget::eventFilter(watched, event);
}
