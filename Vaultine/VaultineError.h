#pragma once

#include <QUrl>

#include <exception>

// The errors of the key vault's public-key readers.
class VaultineError : public std::exception {
public:
    enum class Case {
        invalidPublicKey, // the file at url() does not hold a public-key line
        invalidPublicKeyData, // the key's base64 text or its blob cannot be used
    };

    static VaultineError invalidPublicKey(const QUrl& url) { return VaultineError(Case::invalidPublicKey, url); }
    static VaultineError invalidPublicKeyData() { return VaultineError(Case::invalidPublicKeyData, QUrl()); }

    Case errorCase() const { return m_case; }
    // The file of an invalidPublicKey error; empty otherwise.
    QUrl url() const { return m_url; }

    const char* what() const noexcept override;

    bool operator==(const VaultineError& other) const { return m_case == other.m_case && m_url == other.m_url; }

private:
    VaultineError(Case errorCase, const QUrl& url)
        : m_case(errorCase)
        , m_url(url)
    {
    }

    Case m_case;
    QUrl m_url;
};
