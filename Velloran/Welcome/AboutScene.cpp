/*
 * Builds the about window: the icon beside a column holding the name, a selectable version line
 * and a notice, with two buttons below that send command names through WindowRouting. Info comes
 * from Bundle and today's date by default, and any empty name, version or build is shown as "?".
 * Each button is enabled only while WindowRouting validates its command. That check runs when the
 * window is built and again on every show, so the buttons follow handlers that appear or go away
 * between showings. showWindow makes a fresh window that deletes itself on close.
 */
#include "Welcome/AboutScene.h"

#include "App/ActionRouter.h"
#include "App/WindowPlacement.h"
#include "Tags/WindowRouting.h"
#include "Welcome/AppTitleView.h"
#include "Welcome/WelcomeStyle.h"

#include "VelloranCore/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keeps a blank name, version or build from leaving an empty gap in the title or in the "Version
// %1 (%2)" line.
QString orQuestionMark(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace

// The texts are taken as Bundle returns them; the constructor replaces empty ones when it shows
// them.
AboutScene::Info AboutScene::Info::current()
{
    return { Bundle::appName(), Bundle::appVersion(), Bundle::appBuild(),
        QString::number(QDate::currentDate().year()) };
}

AboutScene* AboutScene::showWindow()
{
    auto* window = new AboutScene;
    // A new window is made on every call, so each one frees itself when closed instead of
    // accumulating.
    window->setAttribute(Qt::WA_DeleteOnClose);
    (new ActionRouter(window))->addCloseCommands(true);
    WindowPlacement::centre(window, WindowPlacement::anchorWindow(window));
    // Raising and activating after showing brings the window to the front with focus, even when
    // another window was active.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

AboutScene::AboutScene(const Info& info, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QCoreApplication::translate("AboutScene", "About %1").arg(orQuestionMark(info.name)));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(WelcomeStyle::sizeLarge);
    layout->setContentsMargins(
        WelcomeStyle::sizeLarge, WelcomeStyle::sizeLarge, WelcomeStyle::sizeLarge, WelcomeStyle::sizeLarge);
    // The window takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* top = new QHBoxLayout;
    top->setSpacing(WelcomeStyle::sizeLarge);
    auto* icon = new QLabel(this);
    // The pixmap is requested at the widget's device pixel ratio so the 128-point icon stays sharp
    // on dense screens.
    icon->setPixmap(WelcomeStyle::applicationIcon(128, devicePixelRatioF()));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(WelcomeStyle::sizeSmall);
    auto* title = new AppTitleView(orQuestionMark(info.name), this);
    // The name label belongs to the AppTitleView; it is kept here only for nameLabel().
    m_name = title->nameLabel();
    text->addWidget(title);
    m_version = WelcomeStyle::plainLabel(QCoreApplication::translate("AboutScene", "Version %1 (%2)")
                                             .arg(orQuestionMark(info.version), orQuestionMark(info.build)),
        font(), Qt::AlignLeft, false, this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    // The version line can be selected with the mouse, so it can be copied.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(m_version);
    // The stretch pushes the notice to the bottom of the text column.
    text->addStretch(1);
    m_notice = WelcomeStyle::plainLabel(
        QCoreApplication::translate("AboutScene", "© 2020–%1 Quorvex. All rights reserved.").arg(info.currentYear),
        font(), Qt::AlignLeft, false, this);
    m_notice->setObjectName(QStringLiteral("aboutNotice"));
    WelcomeStyle::makeSecondary(m_notice);
    text->addWidget(m_notice);
    auto* topWidget = new QWidget(this);
    // The fixed 128 height matches the icon size, so the notice ends level with the icon's bottom
    // edge.
    topWidget->setFixedHeight(128);
    top->setContentsMargins(0, 0, 0, 0);
    top->addLayout(text);
    topWidget->setLayout(top);
    layout->addWidget(topWidget);

    auto* buttons = new QHBoxLayout;
    m_privacy = new QPushButton(QCoreApplication::translate("AboutScene", "Privacy Policy"), this);
    m_privacy->setObjectName(QStringLiteral("privacyPolicy"));
    connect(m_privacy, &QPushButton::clicked, this,
        [this] { WindowRouting::send(this, QStringLiteral("showPrivacyPolicy:")); });
    buttons->addWidget(m_privacy);
    buttons->addStretch(1);
    m_history = new QPushButton(QCoreApplication::translate("AboutScene", "Version History"), this);
    m_history->setObjectName(QStringLiteral("versionHistory"));
    connect(m_history, &QPushButton::clicked, this,
        [this] { WindowRouting::send(this, QStringLiteral("openVersionHistory:")); });
    buttons->addWidget(m_history);
    layout->addLayout(buttons);
    // Sets the button states before the first show; showEvent checks them again each time.
    updateButtons();
}

void AboutScene::showEvent(QShowEvent* event)
{
    // Validation runs before the base class shows the window, so the buttons never appear in an
    // outdated state.
    updateButtons();
    QWidget::showEvent(event);
}

void AboutScene::updateButtons()
{
    m_privacy->setEnabled(WindowRouting::validate(this, QStringLiteral("showPrivacyPolicy:")));
    m_history->setEnabled(WindowRouting::validate(this, QStringLiteral("openVersionHistory:")));
}
