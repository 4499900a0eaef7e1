#pragma once

#include <QFrame>

class InMemoryDocument;
class QLabel;
class QPushButton;

// The bar above a main window's panes while its document is read-only: it says why the file could
// not be read, how to fix that, and offers to read the file again. Hidden while the document can be
// edited.
class ReadOnlyBar : public QFrame {
    Q_OBJECT

public:
    explicit ReadOnlyBar(QWidget* parent = nullptr);

    // Shows the document's reason and how to fix it, unless the reason says so itself; hides the bar while
    // the document is editable.
    void update(const InMemoryDocument* document);
    QLabel* label() const { return m_label; }
    QPushButton* revertButton() const { return m_revert; }

    // What the user can do about a file at `path` that could not be read.
    static QString fix(const QString& path);

signals:
    void revertRequested();

private:
    QLabel* m_label = nullptr;
    QPushButton* m_revert = nullptr;
};
