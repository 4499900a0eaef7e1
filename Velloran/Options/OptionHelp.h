#pragma once

#include "Options/OptionsServices.h"

#include "VelloranCore/Model/Keyword.h"

#include <QFrame>
#include <QPalette>

#include <functional>
#include <optional>
#include <utility>

class QTextBrowser;

// The documentation of an option keyword: its help page (with manual-page links) in a small popup
// next to the help button, and the opening of those links. A link "x-man-page://5/ssh_config" is
// shown by the manual-page runner it is given (the application's opens man:ssh_config(5) through the
// desktop, else runs `man 5 ssh_config` in the user's terminal); without one, or when it cannot, the
// user is told how to read the page.
class OptionHelp : public QFrame {
    Q_OBJECT

public:
    OptionHelp(Keyword keyword, OptionsServices::ManPageRunner manPageRunner, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }
    // Shows the popup at a point (global coordinates); it closes on a click outside.
    void popup(const QPoint& at);

    // The help page of the keyword in colours that suit the palette.
    static QString page(Keyword keyword, const QPalette& palette);
    // Opens a link of a help page: a manual page (through the runner), or a web address in the browser.
    static void openLink(const QString& link, const OptionsServices::ManPageRunner& manPageRunner, QWidget* parent);
    // The section and page of a manual-page link; none for other links and for a section or page that
    // is not a plain name (a page starting with "-" would be an option of man).
    static std::optional<std::pair<QString, QString>> manPage(const QString& link);
    // Opens man:page(section) with the desktop's handler of man: links; false when nothing handles them.
    static bool openManPageOnDesktop(const QString& section, const QString& page);

private:
    QTextBrowser* m_browser;
    OptionsServices::ManPageRunner m_manPageRunner;
};
