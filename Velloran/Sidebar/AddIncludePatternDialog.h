#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class ConfigFile;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog that adds an Include line to the global options: the user types a path or pattern (or
// picks a file, or a folder for "folder/*"), sees how many files it matches, and confirms. Typed text
// is configuration text (blanks separate patterns, quotes keep them); a chosen path is taken as it is.
// The line goes in through the edit API, in its turn among the application's edits; the document is saved
// and read again, so the new include group shows with its files. A failed save takes the option back,
// shows why and keeps the dialog open with the pattern.
//
// Patterns are expanded relative to ~/.ssh, on a worker thread, a moment after the last keystroke;
// a result that is no longer the latest is dropped.
class AddIncludePatternDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int evaluateDelayMs = 150;

    struct Evaluation {
        // tooMany: the pattern reaches more than GlobParser::maxMatches paths, whose files are not read.
        enum class Kind { empty, unresolved, directory, files, tooMany };
        Kind kind = Kind::empty;
        int files = 0;
    };
    // What the patterns match together (run on a worker).
    static Evaluation evaluate(const QStringList& patterns);

    explicit AddIncludePatternDialog(ConfigFile* document, QWidget* parent = nullptr);

    QLineEdit* patternField() const { return m_pattern; }
    QLabel* infoLabel() const { return m_info; }
    QPushButton* confirmButton() const { return m_confirm; }
    // The last evaluation shown; none while one is running.
    const std::optional<Evaluation>& evaluation() const { return m_evaluation; }

    // Adds the pattern (the OK button). Whether it matches a file is the worker's last evaluation of it,
    // or one started now; the dialog waits for it without blocking.
    void addIncludePattern();

private:
    // The patterns ssh reads from the field's text: the chosen path itself, or the words of the typed text.
    QStringList patternsOf(const QString& text) const;
    void scheduleEvaluation();
    void startEvaluation();
    // Evaluates the pattern on a worker and hands the result to `done` on the GUI thread, unless the
    // dialog is gone by then.
    void evaluateLater(const QString& pattern, std::function<void(AddIncludePatternDialog&, const Evaluation&)> done);
    void confirm(const QString& pattern, const Evaluation& evaluation);
    void showEvaluation(const Evaluation& evaluation);
    void selectPath();
    // Adds the Include line; `judged` is its line when ssh accepted it already.
    void addConfirmed(const QString& pattern, const EntryEdit::Judged& judged = {});
    // What the edit adding the line came to: a line for ssh to judge, a refusal, or the line added, then
    // saved and read again.
    void added(const QString& pattern, const EntryEdit::Result& result);
    void setBusy(bool busy);

    QPointer<ConfigFile> m_document;
    QLineEdit* m_pattern = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_selectPath = nullptr;
    QTimer m_timer;
    quint64 m_generation = 0;
    std::optional<Evaluation> m_evaluation;
    // The path the chooser last put into the field: a literal path, not configuration text.
    std::optional<QString> m_chosenPath;
};
