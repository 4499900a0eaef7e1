#pragma once

#include "App/Responder.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The link commands of the Help menu and the about window: the home page, the version history, the
// privacy policy, the scripting help and a feedback mail. The addresses are settings of the build
// (CMake cache variables VELLORAN_HOME_PAGE_URL, VELLORAN_VERSION_HISTORY_URL,
// VELLORAN_PRIVACY_POLICY_URL, VELLORAN_SCRIPTING_HELP_URL and VELLORAN_FEEDBACK_ADDRESS), empty unless
// the build names them; a command whose address is empty is disabled. An address that does not parse,
// or that nothing can open, changes nothing. An application responder.
class OpenLinksResponder : public Responder {
    Q_OBJECT

public:
    struct Addresses {
        QString homePage;
        QString versionHistory;
        QString privacyPolicy;
        QString scriptingHelp;
        // The mailbox of the feedback mail (without "mailto:").
        QString feedbackMail;

        // The addresses this build was configured with.
        static Addresses fromBuild();
    };

    // What the feedback mail tells about the running program.
    struct DebugInfo {
        QString version;
        QString build;
        QString variantLetter;
        QString operatingSystem;

        static DebugInfo current();
    };

    using Opener = std::function<void(const QUrl& url)>;

    explicit OpenLinksResponder(QObject* parent = nullptr);
    OpenLinksResponder(Addresses addresses, Opener opener, DebugInfo debugInfo, QObject* parent);

    // The mail body: the text (when given), two line feeds and the debug line.
    static QString feedbackBody(const std::optional<QString>& text, const DebugInfo& info);
    // Percent-encodes a mail body for the query of a "mailto:" URL. Unlike a URL host, "&", "=" and "#"
    // are encoded too: left as they are they would end the body (or the URL) at the first of them.
    static QByteArray encodeBody(const QString& body);
    // "mailto:<address>?subject=Velloran%20Feedback&body=<encoded body>".
    static QString feedbackURL(const QString& address, const std::optional<QString>& text, const DebugInfo& info);

private:
    void addLink(const QString& selector, const QString& address);
    void open(const QString& text) const;

    Addresses m_addresses;
    Opener m_opener;
    DebugInfo m_debugInfo;
};
