/*
 * Builds the first-run welcome window and applies its choices. create gathers the environment
 * (tray availability, executable path, desktop name and a callback) and passes it to the
 * constructor, so the widget can also be built with other values. Installed terminals appear as
 * TerminalSwitch rows held to one selected index, next to tray-icon and launch-on-startup
 * switches. The finish button writes the choices into Settings, enables the login item if asked,
 * closes the window, emits finished and runs the callback. Closing the window any other way emits
 * closedUnfinished instead.
 */
#include "Welcome/WelcomeScene.h"

#include "App/Alert.h"
#include "Welcome/HorizontalCheck.h"
#include "Welcome/TerminalSwitch.h"
#include "Welcome/WelcomeStyle.h"
#include "Welcome/WelcomeTitle.h"

#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

// Desktop ids compared with each terminal's desktopId when the default selection is chosen.
const QString gnomeTerminal = QStringLiteral("org.gnome.Terminal");
const QString konsole = QStringLiteral("org.kde.konsole");

} // namespace

WelcomeScene* WelcomeScene::create(std::function<void()> openMainDocument)
{
    Environment environment;
    // Tray availability is read once here; a tray that appears later does not add the switch.
    environment.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    environment.applicationPath = QCoreApplication::applicationFilePath();
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    environment.openMainDocument = std::move(openMainDocument);
    return new WelcomeScene(TerminalInfo::installedTerminals(true), std::move(environment));
}

WelcomeScene::WelcomeScene(const QList<TerminalInfo>& terminals, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_terminals(terminals)
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("welcomeWindow"));
    setWindowTitle(Bundle::appName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(WelcomeStyle::sizeLarge, WelcomeStyle::sizeLarge, WelcomeStyle::sizeLarge, 0);
    // The window takes the size of its contents, so a long terminal list would grow it without the
    // scroll area below.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* icon = new QLabel(this);
    icon->setPixmap(WelcomeStyle::applicationIcon(128, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* name
        = WelcomeStyle::plainLabel(Bundle::appName(), WelcomeStyle::largeTitle(font()), Qt::AlignHCenter, false, this);
    name->setContentsMargins(0, 0, 0, WelcomeStyle::sizeLarge);
    layout->addWidget(name);

    auto* terminalsSection = new QVBoxLayout;
    terminalsSection->setContentsMargins(0, WelcomeStyle::sizeRegular, 0, 0);
    auto* terminalTitle = new WelcomeTitle(
        tr("Default terminal"), tr("Select terminal application to use for connections to servers"), this);
    terminalTitle->setContentsMargins(0, 0, 0, WelcomeStyle::sizeRegular);
    terminalsSection->addWidget(terminalTitle);
    QWidget* rowsParent = this;
    QVBoxLayout* rowsLayout = terminalsSection;
    QScrollArea* scroll = nullptr;
    // Seven or more rows go into a scroll area capped at 250 high; fewer rows go straight into the
    // section. The inner widget has no parent yet because setWidget later takes ownership of it.
    if (m_terminals.size() >= 7) {
        scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("terminalsScroll"));
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        rowsParent = new QWidget;
        rowsLayout = new QVBoxLayout(rowsParent);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
    }
    for (int index = 0; index < m_terminals.size(); ++index) {
        // Each row starts on only if its index matches the current selection;
        // selectDefaultTerminal fixes the states afterwards.
        auto* row = new TerminalSwitch(m_terminals.at(index), index == m_selectedIndex, rowsParent);
        // Exactly one row is on: turning one on selects it, turning the selected one off keeps it.
        connect(row, &TerminalSwitch::toggled, this, [this, index] { setSelectedIndex(index); });
        rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // With no terminals there are no rows, and this label explains the empty section.
    if (m_terminals.isEmpty()) {
        QLabel* none = WelcomeStyle::plainLabel(
            tr("No terminal application that opens ssh:// links was found."), font(), Qt::AlignLeft, false, this);
        none->setObjectName(QStringLiteral("noTerminals"));
        WelcomeStyle::makeSecondary(none);
        terminalsSection->addWidget(none);
    }
    // The scroll area gets its content only after every row has been added to the inner layout.
    if (scroll) {
        scroll->setWidget(rowsParent);
        scroll->setMaximumHeight(250);
        terminalsSection->addWidget(scroll);
    }
    layout->addLayout(terminalsSection);

    // Without a tray the icon could not be shown, and the application would keep running with no way
    // back to it: the choice is not offered.
    if (m_environment.trayAvailable) {
        // The switch starts on. finish writes the tray and dock settings only when this switch
        // exists.
        m_menuBarIcon = new HorizontalCheck(tr("Show tray icon"),
            tr("From the tray icon you can easily open connections") + u'\n'
                + tr("to the servers of your SSH config file"),
            true, this);
        m_menuBarIcon->setObjectName(QStringLiteral("showMenuBarIcon"));
        layout->addWidget(m_menuBarIcon);
    }
    m_launch = new HorizontalCheck(
        tr("Launch on startup"), tr("Start application automatically after system restart"), false, this);
    m_launch->setObjectName(QStringLiteral("launchOnStartup"));
    layout->addWidget(m_launch);

    m_finishButton = new QPushButton(this);
    m_finishButton->setObjectName(QStringLiteral("finishWelcome"));
    // As the default button it answers the Enter key.
    m_finishButton->setDefault(true);
    m_finishButton->setFont(WelcomeStyle::headline(font()));
    m_finishButton->setMinimumHeight(32);
    // Palette roles in the style sheet keep the button's colours in line with the current theme.
    m_finishButton->setStyleSheet(
        QStringLiteral("QPushButton { padding: 8px 40px; border-radius: 8px;"
                       " background: palette(highlight); color: palette(highlighted-text); }"));
    connect(m_finishButton, &QPushButton::clicked, this, &WelcomeScene::finish);
    auto* buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(0, WelcomeStyle::sizeLarge, 0, WelcomeStyle::sizeLarge);
    buttonRow->addWidget(m_finishButton, 0, Qt::AlignHCenter);
    layout->addLayout(buttonRow);
    // Sets the button text before the first show; showEvent refreshes it in case the configuration
    // file was created or removed in the meantime.
    updateFinishTitle();
    // Must run after the rows exist, because selecting updates every row's switch.
    selectDefaultTerminal();
}

void WelcomeScene::setSelectedIndex(int index)
{
    // Out-of-range indexes are ignored, so with no terminals the selection stays as it was.
    if (index < 0 || index >= m_terminals.size()) {
        return;
    }
    m_selectedIndex = index;
    for (int row = 0; row < m_rows.size(); ++row) {
        // setOn does not emit toggled, so updating the other rows here causes no loop.
        m_rows.at(row)->setOn(row == index);
    }
}

bool WelcomeScene::showMenuBarIcon() const
{
    return m_menuBarIcon && m_menuBarIcon->isOn();
}

void WelcomeScene::setShowMenuBarIcon(bool on)
{
    if (m_menuBarIcon) {
        m_menuBarIcon->toggle()->setChecked(on);
    }
}

bool WelcomeScene::launchOnStartup() const
{
    return m_launch->isOn();
}

void WelcomeScene::selectDefaultTerminal()
{
    // Matches "KDE" anywhere in the variable, ignoring case, so a colon-separated list such as
    // "KDE:plasma" also counts.
    const bool kde = m_environment.currentDesktop.contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    // The preferred ids are tried in order, and the first one installed wins. For example, on KDE
    // with both installed, Konsole is chosen.
    for (const QString& preferred :
        kde ? QStringList { konsole, gnomeTerminal } : QStringList { gnomeTerminal, konsole }) {
        for (int index = 0; index < m_terminals.size(); ++index) {
            if (m_terminals.at(index).desktopId == preferred) {
                setSelectedIndex(index);
                return;
            }
        }
    }
    // Neither preferred terminal is installed: the current index is applied again so the row
    // states match it; an out-of-range index is ignored.
    setSelectedIndex(m_selectedIndex);
}

void WelcomeScene::updateFinishTitle()
{
    // The text depends only on whether a regular file exists at the configured path.
    const bool exists = QFileInfo(Settings::manager().configFilePath()).isFile();
    m_finishButton->setText(exists ? tr("Open Configuration") : tr("Create Configuration"));
}

void WelcomeScene::showEvent(QShowEvent* event)
{
    updateFinishTitle();
    QWidget::showEvent(event);
}

void WelcomeScene::finish()
{
    // A second activation, such as a double click before the window closes, must not write the
    // settings or run the callback twice.
    if (m_finished) {
        return;
    }
    Settings& settings = Settings::manager();
    settings.setWelcomeScreenWasShowed(true);
    // With no terminal to choose from, the stored one stays as it is.
    if (m_selectedIndex >= 0 && m_selectedIndex < m_terminals.size()) {
        settings.setSshTerminal(m_terminals.at(m_selectedIndex).desktopId);
    }
    if (m_menuBarIcon) {
        settings.setShowMenuBarIcon(showMenuBarIcon());
        // The tray icon and the dock icon are stored as opposites of each other.
        settings.setShowDockIcon(!showMenuBarIcon());
    }
    // An unchecked switch leaves the launch setting and the login item unchanged.
    if (launchOnStartup()) {
        settings.setLaunchOnStart(true);
        QString error;
        if (!LoginItem::application(m_environment.applicationPath).setEnabled(true, &error)) {
            Alert::inform(nullptr, QStringLiteral("launchAtLoginFailed"),
                tr("The application cannot be set to start at login."), error);
        }
    }
    // Set before close() so that closeEvent does not report an unfinished close.
    m_finished = true;
    close();
    emit finished();
    // The callback is optional; an empty std::function is skipped.
    if (m_environment.openMainDocument) {
        m_environment.openMainDocument();
    }
}

void WelcomeScene::closeEvent(QCloseEvent* event)
{
    // A close after finish has already set m_finished, so only the other ways of closing emit
    // closedUnfinished.
    QWidget::closeEvent(event);
    if (!m_finished) {
        emit closedUnfinished();
    }
}
