#pragma once

#include <QPointer>
#include <QWidget>

class KeysManagerContext;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The form that creates a key in the key store: its label and whether each use needs the user's
// confirmation. The label is checked as it is typed: empty, a name the key store cannot take, the
// label of an existing key or of an existing public-key file are refused before anything is made.
// Creation runs on the context's worker (the keyring may ask to be unlocked); a failure is shown and
// the form stays open.
class GenerateKeyStoreKeyView : public QWidget {
    Q_OBJECT

public:
    explicit GenerateKeyStoreKeyView(KeysManagerContext* context, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QCheckBox* authenticationToggle() const { return m_authentication; }
    QPushButton* createButton() const { return m_create; }
    QLabel* validationLabel() const { return m_validation; }
    void create();

signals:
    void created(const QString& title);
    void cancelled();

private:
    void validate();

    QPointer<KeysManagerContext> m_context;
    QLineEdit* m_name;
    QCheckBox* m_authentication;
    QLabel* m_validation;
    QPushButton* m_create;
    QPushButton* m_cancel;
};
