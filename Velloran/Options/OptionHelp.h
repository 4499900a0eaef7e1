#pragma once

#include "VelloranCore/Model/Keyword.h"

#include <QFrame>
#include <QPalette>

class QTextBrowser;

// The documentation of an option keyword: its help page (with manual-page links) in a small popup
// next to the help button, and the opening of those links. A link "x-man-page://5/ssh_config"
// opens man:ssh_config(5) through the desktop; where nothing handles man: links, the page is shown
// by `man` in a terminal, when one is installed.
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
    // How a manual page is shown where the desktop cannot open man: links (the connecting part installs
    // a terminal launcher); it returns whether the page could be shown.
    using ManPageRunner = std::function<bool(const QString& section, const QString& page)>;
    static void setManPageRunner(ManPageRunner runner);

private:
    QTextBrowser* m_browser;
};
