/*
 * Builds the tips page: a fixed translated heading, then one entry for each description element,
 * which pieces splits into lines. Two-line tips become a bold heading over plain text, and
 * anything else is one label in the tip font. Stretches above and below the tips centre them
 * vertically.
 */
#include "Welcome/TipsContentView.h"

#include "Welcome/WelcomeStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

QStringList TipsContentView::pieces(const QString& element)
{
    // Blank lines are dropped. For example, "A\n\nB\n" gives ["A", "B"], a two-line tip.
    return element.split(u'\n', Qt::SkipEmptyParts);
}

TipsContentView::TipsContentView(const NewFeatureItem& item, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("newsTips"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* heading = WelcomeStyle::plainLabel(QCoreApplication::translate("TipsContentView", "Tip of the Version"),
        WelcomeStyle::largeTitle(font()), Qt::AlignHCenter, false, this);
    heading->setObjectName(QStringLiteral("newsTitle"));
    column->addWidget(heading);
    column->addStretch(1);
    auto* tips = new QVBoxLayout;
    tips->setSpacing(WelcomeStyle::sizeLarge);
    const QFont tipFont = WelcomeStyle::title2(font());
    for (const QString& element : item.description) {
        const QStringList parts = pieces(element);
        // Only the first two pieces are shown, so a third line or later is left out.
        if (parts.size() >= 2) {
            auto* tip = new QVBoxLayout;
            // The bold heading uses the title2 size, the same as whole tips, while the second line
            // uses the widget's plain font.
            QFont bold = tipFont;
            bold.setBold(true);
            QLabel* first = WelcomeStyle::plainLabel(parts.at(0), bold, Qt::AlignHCenter, true, this);
            first->setObjectName(QStringLiteral("tipHeading"));
            tip->addWidget(first);
            QLabel* second = WelcomeStyle::plainLabel(parts.at(1), font(), Qt::AlignHCenter, true, this);
            second->setObjectName(QStringLiteral("tipText"));
            tip->addWidget(second);
            tips->addLayout(tip);
        } else {
            // An element of one piece, or of line breaks only, is shown unsplit, so any line
            // breaks it has stay in the label.
            QLabel* whole = WelcomeStyle::plainLabel(element, tipFont, Qt::AlignHCenter, true, this);
            whole->setObjectName(QStringLiteral("tipWhole"));
            tips->addWidget(whole);
        }
    }
    column->addLayout(tips);
    column->addStretch(1);
}
