/*
 * Shows an option keyword's help page in a small popup frame and handles the links on that page.
 * The constructor builds the HTML with page() and shows it in a text browser that does not follow
 * links itself, so every click goes to openLink(). For an "x-man-page:" link, openLink() checks
 * the link with manPage() and hands the section and name to the runner; if the runner is missing
 * or fails, it shows a message box instead. A web link is opened in the desktop browser.
 * openManPageOnDesktop() asks GIO's default handler for a man: URI.
 */
#include "Options/OptionHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#undef signals
#include <gio/gio.h>

OptionHelp::OptionHelp(Keyword keyword, OptionsServices::ManPageRunner manPageRunner, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_browser(new QTextBrowser(this))
    , m_manPageRunner(std::move(manPageRunner))
{
    setObjectName(QStringLiteral("HelpPopover"));
    // The popup deletes itself when it closes, so callers create it with new and keep no pointer
    // to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    m_browser->setObjectName(QStringLiteral("helpLabel"));
    // With this off, the browser never navigates on its own, and anchorClicked is the only way a
    // link is followed.
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    // The page is built once, from the palette the frame has at construction; a later palette
    // change does not rebuild it.
    m_browser->setHtml(page(keyword, palette()));
    connect(m_browser, &QTextBrowser::anchorClicked, this,
        [this](const QUrl& url) { openLink(url.toString(), m_manPageRunner, this); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_browser);
    resize(300, 200);
}

void OptionHelp::popup(const QPoint& at)
{
    QPoint place = at;
    // screenAt gives null for a point that is on no screen, and then the point is used as it is.
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        // Only the right and bottom edges are kept inside the screen. For example, with
        // area.right() 1919, width 300 and at.x 1800, x becomes 1619; a point left of or above the
        // screen is not moved.
        place.setX(std::min(place.x(), area.right() - width()));
        place.setY(std::min(place.y(), area.bottom() - height()));
    }
    move(place);
    show();
    m_browser->setFocus();
}

QString OptionHelp::page(Keyword keyword, const QPalette& palette)
{
    // A palette whose window colour has lightness below 128 counts as dark, and attributedHelp
    // gets true for it.
    QString html = keyword.attributedHelp(palette.color(QPalette::Window).lightness() < 128);
    // The page writes colours as #RRGGBBAA, which Qt's style sheets read as #AARRGGBB.
    static const QRegularExpression withAlpha(QStringLiteral("#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})\\b"));
    QRegularExpressionMatch match;
    qsizetype from = 0;
    // Each search starts after the text that was put in last, so the loop always moves forward.
    // For example, "#FF000080" has captures "FF0000" and "80" and becomes "rgba(255, 0, 0, 128)".
    while ((match = withAlpha.match(html, from)).hasMatch()) {
        const QColor rgb(u'#' + match.captured(1));
        const QString rgba
            = QStringLiteral("rgba(%1, %2, %3, %4)")
                  .arg(QString::number(rgb.red()), QString::number(rgb.green()), QString::number(rgb.blue()),
                      QString::number(match.captured(2).toInt(nullptr, 16)));
        html.replace(match.capturedStart(), match.capturedLength(), rgba);
        // The rgba() text contains no "#", so it cannot be matched again.
        from = match.capturedStart() + rgba.size();
    }
    // The style rule comes before the page and gives links the palette's link colour, as the
    // #rrggbb name.
    return QStringLiteral("<style>a { color: %1; }</style>").arg(palette.color(QPalette::Link).name()) + html;
}

std::optional<std::pair<QString, QString>> OptionHelp::manPage(const QString& link)
{
    // The section and page reach a command line: plain names only, the page never starting with
    // "-" or ".".
    static const QRegularExpression pattern(
        QStringLiteral("\\Ax-man-page://([0-9A-Za-z]{1,16})/([A-Za-z0-9_][A-Za-z0-9_.+-]{0,127})\\z"));
    const QRegularExpressionMatch match = pattern.match(link);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::pair(match.captured(1), match.captured(2));
}

bool OptionHelp::openManPageOnDesktop(const QString& section, const QString& page)
{
    // Asking GIO directly: xdg-open would start even where nothing handles man: links, and fail unseen.
    const QByteArray uri = QStringLiteral("man:%1(%2)").arg(page, section).toUtf8();
    GError* error = nullptr;
    // Any GError is freed and dropped; the caller learns only whether the launch succeeded.
    const bool opened = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    if (error) {
        g_error_free(error);
    }
    return opened;
}

void OptionHelp::openLink(const QString& link, const OptionsServices::ManPageRunner& manPageRunner, QWidget* parent)
{
    if (link.startsWith(QLatin1String("x-man-page:"))) {
        const std::optional<std::pair<QString, QString>> found = manPage(link);
        // A link that has the man-page prefix but fails the strict pattern is ignored silently; it
        // never reaches the web branch.
        if (!found) {
            return;
        }
        const auto& [section, name] = *found;
        // An empty runner counts as not having one; a runner that returns false also leads to the
        // message box below.
        if (manPageRunner && manPageRunner(section, name)) {
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("OptionHelp", "Manual page"),
            QCoreApplication::translate("OptionHelp", "No program to show manual pages was found."), QMessageBox::Ok,
            parent);
        box->setInformativeText(QCoreApplication::translate("OptionHelp", "Run \"man %1 %2\" in a terminal to read it.")
                                    .arg(section, name));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // open() does not block. The box is modal to the parent's window and deletes itself when
        // it closes.
        box->open();
        return;
    }
    const QUrl url(link);
    // Only http and https links are opened; any other scheme is dropped.
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
        QDesktopServices::openUrl(url);
    }
}
