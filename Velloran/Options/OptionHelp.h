#pragma once

#include "VelloranCore/Model/Keyword.h"

#include <QFrame>
#include <QPalette>

#include <functional>
#include <optional>
#include <utility>

class QTextBrowser;

// The documentation of an option keyword: its help page (with manual-page links) in a small popup
// next to the help button, and the opening of those links. A link "x-man-page://5/ssh_config" is
// shown by the installed manual-page runner (the start-up's opens man:ssh_config(5) through the
// desktop, else runs `man 5 ssh_config` in the user's terminal); without one, or when it cannot, the
// user is told how to read the page.
class OptionHelp : public QFrame {
    Q_OBJECT

public:
    explicit OptionHelp(Keyword keyword, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }
    // Shows the popup at a point (global coordinates); it closes on a click outside.
    void popup(const QPoint& at);

    // The help page of the keyword in colours that suit the palette.
    static QString page(Keyword keyword, const QPalette& palette);
    // Opens a link of a help page: a manual page, or a web address in the browser.
    static void openLink(const QString& link, QWidget* parent);
    // The section and page of a manual-page link; none for other links and for a section or page that
    // is not a plain name (a page starting with "-" would be an option of man).
    static std::optional<std::pair<QString, QString>> manPage(const QString& link);
    // Opens man:page(section) with the desktop's handler of man: links; false when nothing handles them.
    static bool openManPageOnDesktop(const QString& section, const QString& page);
    // How a manual page is shown (installed at start-up); it gets a section and page that manPage()
    // accepted and returns whether the page could be shown.
    using ManPageRunner = std::function<bool(const QString& section, const QString& page)>;
    static void setManPageRunner(ManPageRunner runner);

private:
    QTextBrowser* m_browser;
};
