/*
 * Builds a scrolling information pane with two group boxes: key files, always shown, and key
 * store, hidden until update finds both the key store and the agent's info. update pulls
 * everything from the context (file key count, locations, agent info, busy state, failures) and
 * pushes it into the two info views. It runs at construction and on every keysChanged and
 * agentInfoChanged. The agent's state is requested on each show, and also after a listing while
 * the pane is visible and no agent info exists yet. Requests from the info views go back to the
 * context, each skipped once the context is gone.
 */
#include "KeysManager/HelpView.h"

#include "KeysManager/FileSystemInfoView.h"
#include "KeysManager/KeyStoreInfoView.h"
#include "KeysManager/KeysManagerContext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns a bold label owned by parent, used as each box's heading.
QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

HelpView::HelpView(KeysManagerContext* context, QWidget* parent)
    : QScrollArea(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("helpView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    auto* files = new QGroupBox(content);
    files->setObjectName(QStringLiteral("identityKeysBox"));
    auto* filesLayout = new QVBoxLayout(files);
    auto* filesHeader = new QHBoxLayout();
    filesHeader->addWidget(headline(tr("Identity Keys"), files));
    filesHeader->addStretch(1);
    m_editLocations = new QPushButton(tr("Edit Locations"), files);
    m_editLocations->setObjectName(QStringLiteral("editLocationsLink"));
    m_editLocations->setFlat(true);
    m_editLocations->setCursor(Qt::PointingHandCursor);
    QPalette link = m_editLocations->palette();
    // Takes the pane's link color for the flat button's text, so it reads as a link.
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    m_editLocations->setPalette(link);
    filesHeader->addWidget(m_editLocations);
    filesLayout->addLayout(filesHeader);
    m_fileSystemInfo = new FileSystemInfoView(files);
    filesLayout->addWidget(m_fileSystemInfo);
    layout->addWidget(files);

    m_keyStoreBox = new QGroupBox(content);
    m_keyStoreBox->setObjectName(QStringLiteral("keyStoreBox"));
    auto* keyStoreLayout = new QVBoxLayout(m_keyStoreBox);
    keyStoreLayout->addWidget(headline(tr("Key Store"), m_keyStoreBox));
    m_keyStoreInfo = new KeyStoreInfoView(m_keyStoreBox);
    keyStoreLayout->addWidget(m_keyStoreInfo);
    // Hidden at the start; only update shows it.
    m_keyStoreBox->hide();
    layout->addWidget(m_keyStoreBox);
    layout->addStretch(1);
    setWidget(content);

    // The file-system view is the connection's context object, so the connection ends with that
    // view.
    connect(m_editLocations, &QPushButton::clicked, m_fileSystemInfo, [this] { m_fileSystemInfo->setEditMode(true); });
    // Edit Locations is hidden while the editor is open and comes back when edit mode ends.
    connect(m_fileSystemInfo, &FileSystemInfoView::editModeChanged, m_editLocations,
        [this](bool editing) { m_editLocations->setVisible(!editing); });
    connect(m_fileSystemInfo, &FileSystemInfoView::locationsStored, this,
        [this](const QList<FileSystemKeysProvider::Location>& locations) {
            if (m_context) {
                m_context->setLocations(locations);
            }
        });
    connect(m_keyStoreInfo, &KeyStoreInfoView::installRequested, this, [this] {
        if (m_context) {
            m_context->installAgent();
        }
    });
    connect(m_keyStoreInfo, &KeyStoreInfoView::disableRequested, this, [this] {
        if (m_context) {
            m_context->disableAgent();
        }
    });
    if (context) {
        connect(context, &KeysManagerContext::keysChanged, this, [this] {
            // The key store's availability is known only after the first listing.
            if (m_context->isKeyStoreAvailable() && !m_context->agentInfo() && isVisible()) {
                refreshAgent();
            }
            update();
        });
        connect(context, &KeysManagerContext::agentInfoChanged, this, &HelpView::update);
    }
    update();
}

void HelpView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Calls the base handler first, then asks for the agent's state on every show. refreshAgent
    // skips this when there is no key store.
    refreshAgent();
}

void HelpView::refreshAgent()
{
    if (m_context && m_context->isKeyStoreAvailable()) {
        m_context->refreshAgent();
    }
}

void HelpView::update()
{
    if (!m_context) {
        return;
    }
    m_fileSystemInfo->setKeys(m_context->fileSystemKeys().size(), m_context->locations());
    // The box needs both conditions. If the key store is available but no agent info has arrived,
    // the box stays hidden.
    const bool hasAgent = m_context->isKeyStoreAvailable() && m_context->agentInfo().has_value();
    if (hasAgent) {
        // The agent info is dereferenced only after hasAgent confirmed it has a value. Without an
        // agent, the key-store view is left as it was and only its box is hidden.
        m_keyStoreInfo->setAgent(m_context->keyStoreKeys().size(), *m_context->agentInfo(), m_context->isAgentBusy(),
            m_context->agentFailures());
    }
    m_keyStoreBox->setVisible(hasAgent);
}
