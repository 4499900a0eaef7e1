#pragma once

#include <QPointer>
#include <QScrollArea>

class FileSystemInfoView;
class KeysManagerContext;
class QGroupBox;
class QPushButton;
class KeyStoreInfoView;

// The keys manager's information pane, shown while no key is selected: the key-file box (count,
// folders and their editor) and, when the key store is there, the agent panel. The agent's state is
// collected in the background each time the pane is shown and after each agent action; the box
// appears when the first collection lands.
class HelpView : public QScrollArea {
    Q_OBJECT

public:
    explicit HelpView(KeysManagerContext* context, QWidget* parent = nullptr);

    FileSystemInfoView* fileSystemInfoView() const { return m_fileSystemInfo; }
    KeyStoreInfoView* keyStoreInfoView() const { return m_keyStoreInfo; }
    QGroupBox* keyStoreBox() const { return m_keyStoreBox; }
    QPushButton* editLocationsButton() const { return m_editLocations; }

    // Collects the agent's state again (only where the key store is available).
    void refreshAgent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();

    QPointer<KeysManagerContext> m_context;
    FileSystemInfoView* m_fileSystemInfo;
    QPushButton* m_editLocations;
    QGroupBox* m_keyStoreBox;
    KeyStoreInfoView* m_keyStoreInfo;
};
