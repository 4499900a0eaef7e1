#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class ConfigEntry;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialog that turns a typed ssh command line into a new host: while the user types it previews
// the options the command means, or why it cannot be read (a line break included), and enables the
// import only for a command with a destination. The entry is made only at the import.
class SSHCommandImportDialog : public QDialog {
    Q_OBJECT

public:
    explicit SSHCommandImportDialog(QWidget* parent = nullptr);

    // Makes the entry to fill (after the entry selected at that moment); set before the dialog opens.
    std::function<ConfigEntry*()> createConfigEntry;

    QLineEdit* commandField() const { return m_command; }
    QPlainTextEdit* preview() const { return m_preview; }
    QPushButton* importButton() const { return m_import; }

    // Imports the command now (the import button). Options the rules cannot judge in full are asked
    // of ssh first, off the GUI thread; the import follows when ssh takes them.
    void importCommand();

private:
    void commandChanged(const QString& text);

    QLineEdit* m_command = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QPushButton* m_import = nullptr;
    // The command ssh took the options of; none while it was not asked or is being asked.
    std::optional<QString> m_judgedCommand;
    bool m_judging = false;
};
