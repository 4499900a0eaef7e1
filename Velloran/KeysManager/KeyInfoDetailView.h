#pragma once

#include "KeysManager/KeyEntry.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

// One fingerprint row: the hash's name, the fingerprint, and a button that opens its random-art
// picture in a popup.
class FingerprintView : public QWidget {
    Q_OBJECT

public:
    FingerprintView(
        const QString& label, const QString& fingerprint, const QString& visualFingerprint, QWidget* parent = nullptr);

    const QString& fingerprint() const { return m_fingerprint; }
    const QString& visualFingerprint() const { return m_visual; }
    QToolButton* pictureButton() const { return m_button; }
    // Opens the popup with the picture at the button (again after it was closed).
    QWidget* showVisual();

private:
    QString m_fingerprint;
    QString m_visual;
    QToolButton* m_button;
};

// The details of one key: its title with badges for the type and size (or "INVALID KEY" and the
// reason), the public key's comment, the creation date, the key file with a button that shows it in
// the file manager, and the MD5 and SHA256 fingerprints.
class KeyInfoDetailView : public QWidget {
    Q_OBJECT

public:
    explicit KeyInfoDetailView(QWidget* parent = nullptr);

    void setKey(const std::optional<KeyEntry>& key);
    const std::optional<KeyEntry>& key() const { return m_key; }

    // Puts the one-line public key on the clipboard and tells the user; nothing for an unreadable
    // key. Returns whether it copied.
    bool copyPublicKey() const;
    // Shows the key file in the file manager.
    void revealKeyFile() const;

    // The texts shown, for tests: badges and rows.
    QStringList badges() const;
    QList<FingerprintView*> fingerprintViews() const;

private:
    void rebuild();

    std::optional<KeyEntry> m_key;
    QVBoxLayout* m_layout;
};
