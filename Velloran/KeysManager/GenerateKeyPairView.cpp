/*
 * Builds the key-creation dialog: a large title, a "Store in" picker when the context reports the
 * key store available, and the forms in one plain vertical layout. Without a context or key store,
 * only the file form exists and is always the one shown. setGenerator keeps three things in step:
 * which form is visible, which segment is checked, and the dialog's height. The constructor calls
 * it last, once both forms are in the layout. Either form ends the dialog: a finished form accepts
 * it and a cancelled one rejects it.
 */
#include "KeysManager/GenerateKeyPairView.h"

#include "Components/SegmentButton.h"
#include "KeysManager/GenerateKeyPairController.h"
#include "KeysManager/GenerateKeyStoreKeyView.h"
#include "KeysManager/KeysManagerContext.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// m_fileForm takes m_forms as its parent in the initializer list. This works because m_forms is
// declared, and so initialized, before m_fileForm.
GenerateKeyPairView::GenerateKeyPairView(KeysManagerContext* context, Generator generator, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_forms(new QWidget(this))
    , m_fileForm(new GenerateKeyPairController(std::nullopt, {}, {}, m_forms))
{
    setObjectName(QStringLiteral("generateKeyPairView"));
    setWindowTitle(tr("Generate Key Pair"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Generate Key Pair"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    title->setContentsMargins(20, 20, 20, 8);
    layout->addWidget(title);
    if (context && context->isKeyStoreAvailable()) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 8);
        auto* left = new QFrame(this);
        left->setFrameShape(QFrame::HLine);
        left->setMinimumWidth(100);
        row->addWidget(left, 1);
        row->addWidget(new QLabel(tr("Store in"), this));
        m_picker = new QButtonGroup(this);
        int id = 0;
        // The loop gives ids 0 and 1 in this order: 0 is the key store and 1 is the file system.
        // The idClicked handler and setGenerator both rely on this mapping.
        for (const QString& text : { tr("Key Store"), tr("File System") }) {
            auto* segment = new SegmentButton(text, this);
            segment->setObjectName(id == 0 ? QStringLiteral("storeInKeyStore") : QStringLiteral("storeInFileSystem"));
            m_picker->addButton(segment, id++);
            row->addWidget(segment);
        }
        auto* right = new QFrame(this);
        right->setFrameShape(QFrame::HLine);
        right->setFixedWidth(18);
        row->addWidget(right);
        layout->addLayout(row);
        m_keyStoreForm = new GenerateKeyStoreKeyView(context, m_forms);
        connect(m_keyStoreForm, &GenerateKeyStoreKeyView::created, this, &QDialog::accept);
        connect(m_keyStoreForm, &GenerateKeyStoreKeyView::cancelled, this, &QDialog::reject);
        connect(m_picker, &QButtonGroup::idClicked, this,
            [this](int id) { setGenerator(id == 0 ? Generator::keyStore : Generator::keyPair); });
    }
    // One form is shown at a time, and only the one shown counts for the sheet's size: a stack of
    // pages would keep the room of the taller one under the other.
    auto* forms = new QVBoxLayout(m_forms);
    forms->setContentsMargins(0, 0, 0, 0);
    if (m_keyStoreForm) {
        forms->addWidget(m_keyStoreForm);
    }
    forms->addWidget(m_fileForm);
    layout->addWidget(m_forms);
    // The new pair is selected by the private key's file name alone. For example,
    // "/home/u/.ssh/work_ed25519" selects "work_ed25519". m_context is a QPointer, so the
    // selection is skipped if the context is gone, but the dialog still closes.
    connect(m_fileForm, &GenerateKeyPairController::generated, this, [this](const QString& privateKeyPath) {
        if (m_context) {
            m_context->selectKey(QFileInfo(privateKeyPath).fileName());
        }
        accept();
    });
    connect(m_fileForm, &GenerateKeyPairController::cancelled, this, &QDialog::reject);
    setGenerator(generator);
}

void GenerateKeyPairView::setGenerator(Generator generator)
{
    // A key-store request falls back to the file form when no key-store form was made. For
    // example, Generator::keyStore without a key store gives keyStore == false, so only m_fileForm
    // is shown.
    const bool keyStore = m_keyStoreForm && generator == Generator::keyStore;
    if (m_keyStoreForm) {
        m_keyStoreForm->setVisible(keyStore);
        // m_picker is never null here, because it is made in the same branch as m_keyStoreForm.
        m_picker->button(keyStore ? 0 : 1)->setChecked(true);
    }
    m_fileForm->setVisible(!keyStore);
    // Runs after the visibility changes, so the height follows the form that is now shown.
    GenerateKeyPairController::fitHeight(this);
}
