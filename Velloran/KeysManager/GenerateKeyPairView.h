#pragma once

#include <QDialog>
#include <QPointer>

class GenerateKeyPairController;
class GenerateKeyStoreKeyView;
class KeysManagerContext;
class QButtonGroup;

// The keys manager's "create key" sheet: the title, and, when the key store is there, the choice
// between a key of the key store and a pair of key files, with the matching form. A new key is
// selected in the keys manager when the sheet closes.
class GenerateKeyPairView : public QDialog {
    Q_OBJECT

public:
    enum class Generator { keyStore, keyPair };

    GenerateKeyPairView(KeysManagerContext* context, Generator generator, QWidget* parent = nullptr);

    void setGenerator(Generator generator);
    GenerateKeyPairController* fileForm() const { return m_fileForm; }
    GenerateKeyStoreKeyView* keyStoreForm() const { return m_keyStoreForm; }

private:
    QPointer<KeysManagerContext> m_context;
    QButtonGroup* m_picker = nullptr;
    QWidget* m_forms;
    GenerateKeyPairController* m_fileForm;
    GenerateKeyStoreKeyView* m_keyStoreForm = nullptr;
};
