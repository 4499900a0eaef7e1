#include "Velloran/Options/OptionHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

OptionHelp::ManPageRunner& manPageRunner()
{
    static OptionHelp::ManPageRunner runner;
    return runner;
}

} // namespace

OptionHelp::OptionHelp(Keyword keyword, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    m_browser->setObjectName(QStringLiteral("helpLabel"));
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setHtml(page(keyword, palette()));
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { openLink(url.toString(), this); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_browser);
    resize(300, 200);
}

void OptionHelp::popup(const QPoint& at)
{
    QPoint place = at;
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        place.setX(std::min(place.x(), area.right() - width()));
        place.setY(std::min(place.y(), area.bottom() - height()));
    }
    move(place);
    show();
    m_browser->setFocus();
}

QString OptionHelp::page(Keyword keyword, const QPalette& palette)
{
    QString html = keyword.attributedHelp(palette.color(QPalette::Window).lightness() < 128);
    // The page writes colours as #RRGGBBAA, which Qt's style sheets read as #AARRGGBB.
    static const QRegularExpression withAlpha(QStringLiteral("#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})\\b"));
    QRegularExpressionMatch match;
    qsizetype from = 0;
    while ((match = withAlpha.match(html, from)).hasMatch()) {
        const QColor rgb(u'#' + match.captured(1));
        const QString rgba = QStringLiteral("rgba(%1, %2, %3, %4)")
                                 .arg(rgb.red())
                                 .arg(rgb.green())
                                 .arg(rgb.blue())
                                 .arg(match.captured(2).toInt(nullptr, 16));
        html.replace(match.capturedStart(), match.capturedLength(), rgba);
        from = match.capturedStart() + rgba.size();
    }
    return QStringLiteral("<style>a { color: %1; }</style>").arg(palette.color(QPalette::Link).name()) + html;
}

void OptionHelp::setManPageRunner(ManPageRunner runner)
{
    manPageRunner() = std::move(runner);
}

void OptionHelp::openLink(const QString& link, QWidget* parent)
{
    static const QRegularExpression manPage(QStringLiteral("^x-man-page://([0-9a-z]+)/([A-Za-z0-9_.+-]+)$"));
    const QRegularExpressionMatch match = manPage.match(link);
    if (match.hasMatch()) {
        const QString section = match.captured(1);
        const QString name = match.captured(2);
        if (QDesktopServices::openUrl(QUrl(QStringLiteral("man:%1(%2)").arg(name, section)))) {
            return;
        }
        if (manPageRunner() && manPageRunner()(section, name)) {
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("OptionHelp", "Manual page"),
            QCoreApplication::translate("OptionHelp", "No program to show manual pages was found."), QMessageBox::Ok,
            parent);
        box->setInformativeText(QCoreApplication::translate("OptionHelp", "Run \"man %1 %2\" in a terminal to read it.")
                                    .arg(section, name));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
        return;
    }
    const QUrl url(link);
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
        QDesktopServices::openUrl(url);
    }
}
