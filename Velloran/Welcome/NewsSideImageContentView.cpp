/*
 * Builds a row with a 200 by 200 news image on the left and, on the right, a column with the title
 * and one wrapped label per description element. An absent title still produces a label, with
 * empty text. A stretch at the end of the column pushes the text to the top.
 */
#include "Welcome/NewsSideImageContentView.h"

#include "Welcome/WelcomeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

NewsSideImageContentView::NewsSideImageContentView(const NewFeatureItem& item, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("newsSide"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(WelcomeStyle::sizeLarge);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("newsImage"));
    image->setPixmap(WelcomeStyle::newsImage(item.image, QSize(200, 200), devicePixelRatioF()));
    row->addWidget(image, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(WelcomeStyle::sizeLarge);
    QLabel* title = WelcomeStyle::plainLabel(
        item.title.value_or(QString()), WelcomeStyle::largeTitle(font()), Qt::AlignHCenter, false, this);
    title->setObjectName(QStringLiteral("newsTitle"));
    column->addWidget(title);
    for (const QString& element : item.description) {
        // Only the first character is checked and only one sign is removed. For example, "<<a"
        // shows as "<a", flush left.
        const bool leading = element.startsWith(u'<');
        QLabel* text = WelcomeStyle::plainLabel(
            leading ? element.mid(1) : element, font(), leading ? Qt::AlignLeft : Qt::AlignHCenter, true, this);
        text->setObjectName(leading ? QStringLiteral("newsLeading") : QStringLiteral("newsCentred"));
        column->addWidget(text);
    }
    column->addStretch(1);
    // The stretch factor 1 gives the text column all the width the image leaves.
    row->addLayout(column, 1);
}
