#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces every settings pane is laid out with, so that the panes look alike.
namespace SettingsLayout {

// The outer layout of a pane, with the pane's margins and spacing.
QVBoxLayout* paneLayout(QWidget* pane);
// A wrapping explanation in the palette's secondary colour, shown as plain text.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// How far a check box's text stands from its left edge.
int checkBoxTextIndent(const QCheckBox* box);
// A check box with its explanation beneath, indented to the box's text; returns the box.
QCheckBox* checkWithExplanation(
    QVBoxLayout* layout, const QString& objectName, const QString& title, const QString& explanation, QWidget* parent);

} // namespace SettingsLayout
