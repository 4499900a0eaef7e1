/*
 * Builds the icon picker as a scroll area over one content widget: a remove button, then for each
 * collection a bold title and rows of IconButtons. Every press goes to the single ChooseAction
 * callback, with the icon name, or none for remove. The lookup helpers search that content widget,
 * so they find buttons only after the constructor has set it.
 */
#include "Icons/IconsCollectionView.h"

#include "Components/ImageSymbol.h"
#include "Icons/IconButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// The row width used by rows(); with 30-point buttons and 2-point spacing a full row is 190 points
// wide.
constexpr int iconsPerRow = 6;
} // namespace

IconsCollectionView::IconsCollectionView(
    const IconsCollectionProvider& iconsProvider, ChooseAction chooseAction, bool forGroup, QWidget* parent)
    : QScrollArea(parent)
    , m_chooseAction(std::move(chooseAction))
{
    setObjectName(QStringLiteral("iconPicker"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeping the bar always shown keeps the width steady, and sizeHint counts the bar in.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(true);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(2);
    // SetFixedSize holds the content at its size hint, so rows do not stretch across the area.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    m_remove = new QPushButton(ImageSymbol(ImageSymbol::minusCircleFill).tintedIcon(QColor(0xFF, 0x3B, 0x30)),
        QCoreApplication::translate("IconsCollectionView", "Remove Current Icon"), content);
    m_remove->setObjectName(QStringLiteral("removeCurrentIcon"));
    m_remove->setFlat(true);
    QPalette red = m_remove->palette();
    red.setColor(QPalette::ButtonText, QColor(0xFF, 0x3B, 0x30));
    m_remove->setPalette(red);
    connect(m_remove, &QPushButton::clicked, this, [this] { m_chooseAction(std::nullopt); });
    header->addWidget(m_remove);
    header->addStretch(1);
    layout->addLayout(header);

    for (const IconCollection& collection : iconsProvider.collections) {
        auto* title = new QLabel(collection.name, content);
        // Plain text, so a collection name is never read as markup.
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("iconSection"));
        QFont headline = title->font();
        headline.setBold(true);
        title->setFont(headline);
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        title->setPalette(secondary);
        title->setContentsMargins(0, 8, 0, 2);
        layout->addWidget(title);
        for (const QStringList& row : rows(collection.icons)) {
            auto* line = new QHBoxLayout;
            line->setSpacing(2);
            for (const QString& icon : row) {
                auto* button = new IconButton(icon, content);
                button->setObjectName(QStringLiteral("icon:") + icon);
                // In a group picker, names failing allowedForGroup stay visible but cannot be
                // pressed.
                button->setEnabled(!forGroup || allowedForGroup(icon));
                // The name is captured by value, so each button reports its own icon.
                connect(button, &QAbstractButton::clicked, this, [this, icon] { m_chooseAction(icon); });
                line->addWidget(button);
            }
            // The stretch keeps a short last row left-aligned.
            line->addStretch(1);
            layout->addLayout(line);
        }
    }
    setWidget(content);
}

bool IconsCollectionView::allowedForGroup(const QString& icon)
{
    return !icon.contains(u'-') && !icon.contains(u':');
}

QList<QStringList> IconsCollectionView::rows(const QStringList& icons)
{
    QList<QStringList> result;
    // Fifteen names give rows of 6, 6 and 3, because mid() returns fewer names at the end; an
    // empty list gives no rows.
    for (qsizetype start = 0; start < icons.size(); start += iconsPerRow) {
        result.append(icons.mid(start, iconsPerRow));
    }
    return result;
}

IconButton* IconsCollectionView::button(const QString& icon) const
{
    // A linear search in which the first button with that name wins; it returns null when none
    // matches.
    for (IconButton* candidate : buttons()) {
        if (candidate->icon() == icon) {
            return candidate;
        }
    }
    return nullptr;
}

QList<IconButton*> IconsCollectionView::buttons() const
{
    // findChildren searches the whole content tree, because the buttons are parented to the
    // content widget and not to the row layouts.
    return widget() ? widget()->findChildren<IconButton*>() : QList<IconButton*>();
}

QSize IconsCollectionView::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    // Adds the always-shown scroll bar and 2 points to the content width; the height is fixed at
    // 400.
    return { content.width() + verticalScrollBar()->sizeHint().width() + 2, 400 };
}
