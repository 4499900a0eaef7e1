/*
 * Builds the fonts, labels and images that the welcome windows share. Each font is a copy of the
 * caller's base font, scaled and given a weight. Labels show their text as plain text. The two
 * image functions load images compiled into the program, and newsImage falls back to
 * applicationIcon. Both image functions first register those resources, which happens once per
 * process.
 */
#include "Welcome/WelcomeStyle.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

// The static local is initialised only once, so later calls register nothing again.
static void initApplicationResources()
{
    // The resources live in a static library: referencing them keeps them linked in.
    static const bool done = [] {
        Q_INIT_RESOURCE(app);
        Q_INIT_RESOURCE(welcome);
        return true;
    }();
    Q_UNUSED(done)
}

namespace WelcomeStyle {

namespace {

QFont scaled(const QFont& base, qreal factor, QFont::Weight weight)
{
    QFont font = base;
    // A font set in pixels reports a point size of -1, so whichever unit is set gets scaled: 10 pt
    // times 1.4 gives 14 pt, and 13 px times 1.4 gives 18.2, which rounds to 18 px.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    font.setWeight(weight);
    return font;
}

} // namespace

QFont largeTitle(const QFont& base)
{
    return scaled(base, 2.0, QFont::Normal);
}

QFont title2(const QFont& base)
{
    return scaled(base, 1.4, QFont::Normal);
}

QFont headline(const QFont& base)
{
    return scaled(base, 1.0, QFont::Bold);
}

QLabel* plainLabel(const QString& text, const QFont& font, Qt::Alignment alignment, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps markup in the text from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setWordWrap(wrap);
    return label;
}

void makeSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    // The placeholder colour serves as the secondary text colour, so it follows the palette of the
    // current theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

QPixmap newsImage(const std::optional<QString>& name, const QSize& size, qreal devicePixelRatio)
{
    initApplicationResources();
    // Only names of our own resources: a name from the data never becomes a path.
    const QString path = name && !name->contains(u'/') && !name->isEmpty()
        ? QStringLiteral(":/welcome/images/") + *name + QStringLiteral(".svg")
        : QString();
    QSvgRenderer renderer;
    // A missing, empty or slash-containing name, an unknown resource or a failed load all fall
    // back to a square icon whose side is the shorter side of the requested size.
    if (path.isEmpty() || !QFile::exists(path) || !renderer.load(path)) {
        return applicationIcon(std::min(size.width(), size.height()), devicePixelRatio);
    }
    // A 200 x 100 image fitted into 550 x 300 becomes 550 x 275; at a pixel ratio of 2 the pixmap
    // is 1100 x 550 device pixels, while painting uses logical coordinates.
    QSizeF fitted = renderer.defaultSize();
    fitted.scale(size, Qt::KeepAspectRatio);
    QPixmap pixmap(fitted.toSize() * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, so it is cleared before the SVG is drawn onto it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), fitted));
    return pixmap;
}

QPixmap applicationIcon(int side, qreal devicePixelRatio)
{
    initApplicationResources();
    QIcon icon = QApplication::windowIcon();
    // Falls back to the bundled icon when no window icon has been set on the application.
    if (icon.isNull()) {
        icon = QIcon(QStringLiteral(":/velloran/icons/org.quorvex.osx.velloran.svg"));
    }
    return icon.pixmap(QSize(side, side), devicePixelRatio);
}

} // namespace WelcomeStyle
