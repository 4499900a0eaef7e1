#include "Settings/UpdatesSettingsViewController.h"

#include "Settings/SettingsLayout.h"
#include "Welcome/WelcomeStyle.h"

#include "VelloranCore/Foundation/Bundle.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

UpdatesSettingsViewController::UpdatesSettingsViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updatesSettingsPane"));
    QVBoxLayout* layout = SettingsLayout::paneLayout(this);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(WelcomeStyle::applicationIcon(48, 2.0));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* version = new QLabel(this);
    version->setObjectName(QStringLiteral("applicationVersion"));
    version->setTextFormat(Qt::PlainText);
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    // A build made without a version or build number says nothing rather than "?".
    QString text = Bundle::appName();
    const QString number = Bundle::appVersion();
    const QString build = Bundle::appBuild();
    if (!number.isEmpty() && number != QStringLiteral("?")) {
        text += u' ' + number;
    }
    if (!build.isEmpty() && build != QStringLiteral("?")) {
        text += QStringLiteral(" (") + build + u')';
    }
    version->setText(text);
    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    m_explanation = SettingsLayout::secondaryLabel(
        tr("Updates come from your package manager: new versions are installed the way this one was, for example "
           "with the desktop's software centre or apt. The application does not look for updates itself."),
        this);
    m_explanation->setObjectName(QStringLiteral("updatesExplanation"));
    // It takes the focus (a screen reader reads it then) and its text can be selected for copying,
    // but it shows no caret: nothing can be typed here.
    m_explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_explanation->setFocusPolicy(Qt::StrongFocus);
    texts->addWidget(m_explanation);
    header->addLayout(texts, 1);
    layout->addLayout(header);
    layout->addStretch(1);
}

QWidget* UpdatesSettingsViewController::initialFirstResponder() const
{
    return m_explanation;
}
