/*
 * Lays out the Scripting pane's two check boxes with their explanations. Each click writes its
 * setting, and the boxes are set from the settings in the constructor and again on each show.
 */
#include "Settings/ScriptingSettingsViewController.h"

#include "Settings/SettingsLayout.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QCheckBox>
#include <QVBoxLayout>

ScriptingSettingsViewController::ScriptingSettingsViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scriptingSettingsPane"));
    QVBoxLayout* layout = SettingsLayout::paneLayout(this);
    // The object name also names the explanation label, with "Explanation" appended by
    // checkWithExplanation.
    m_allowScripting = SettingsLayout::checkWithExplanation(layout, QStringLiteral("allowAppleScript"),
        tr("Allow scripting over D-Bus"),
        tr("Other programs of your session may list, connect and change the hosts of your configuration through "
           "the interface org.quorvex.osx.velloran.Scripting."),
        this);
    // Writes only on a user's click; the setChecked() calls below and in showEvent emit no
    // `clicked`, so they never write the setting back.
    connect(m_allowScripting, &QCheckBox::clicked, this, [](bool on) { Settings::manager().setAllowAppleScript(on); });
    m_allowURLHandling = SettingsLayout::checkWithExplanation(layout, QStringLiteral("allowURLHandling"),
        tr("Allow URL handling"),
        tr("ssh:// links opened by other programs (a browser, the desktop) are connected by this application."), this);
    connect(
        m_allowURLHandling, &QCheckBox::clicked, this, [](bool on) { Settings::manager().setAllowURLHandling(on); });
    layout->addStretch(1);
    // These two settings announce no changes: the boxes read them whenever the pane is shown.
    m_allowScripting->setChecked(Settings::manager().allowAppleScript());
    m_allowURLHandling->setChecked(Settings::manager().allowURLHandling());
}

QWidget* ScriptingSettingsViewController::initialFirstResponder() const
{
    return m_allowScripting;
}

void ScriptingSettingsViewController::showEvent(QShowEvent* event)
{
    // Updates the boxes before the base handler runs.
    m_allowScripting->setChecked(Settings::manager().allowAppleScript());
    m_allowURLHandling->setChecked(Settings::manager().allowURLHandling());
    QWidget::showEvent(event);
}
