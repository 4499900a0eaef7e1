#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// The text styles and images the welcome, news and about windows share.
namespace WelcomeStyle {

constexpr int sizeSmall = 4;
constexpr int sizeRegular = 8;
constexpr int sizeLarge = 20;

// The large title, the second title level (tips) and the headline (bold) from a base font.
QFont largeTitle(const QFont& base);
QFont title2(const QFont& base);
QFont headline(const QFont& base);
// A label showing the text as it stands, in a font, wrapping when asked to.
QLabel* plainLabel(const QString& text, const QFont& font, Qt::Alignment alignment, bool wrap, QWidget* parent);
// Makes the label's text the palette's secondary colour.
void makeSecondary(QLabel* label);
// A news image by resource name, fitted into the size with its aspect kept; the application's icon
// when the name is missing or unknown.
QPixmap newsImage(const std::optional<QString>& name, const QSize& size, qreal devicePixelRatio);
// The application's icon at a side length.
QPixmap applicationIcon(int side, qreal devicePixelRatio);

} // namespace WelcomeStyle
