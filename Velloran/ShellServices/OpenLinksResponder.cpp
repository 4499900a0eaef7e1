/*
 * Registers the link commands against addresses fixed at build time, plus a feedback mail command.
 * The mail command builds a mailto URL from the mailbox, an optional text from the sender and a
 * debug line about the running program. Each command's validator enables it only when its address
 * is non-empty. Performing goes through open, which parses strictly and drops invalid or relative
 * URLs before calling the opener. The second constructor takes the opener and the debug info as
 * arguments; the default constructor uses QDesktopServices and the current build.
 */
#include "ShellServices/OpenLinksResponder.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Bundle.h"

#include <QDesktopServices>
#include <QMetaType>
#include <QSysInfo>

OpenLinksResponder::Addresses OpenLinksResponder::Addresses::fromBuild()
{
    // Each macro is a string literal of the build. Trimming means a blank value counts as empty,
    // which disables its command.
    return {
        QStringLiteral(VELLORAN_HOME_PAGE_URL).trimmed(),
        QStringLiteral(VELLORAN_VERSION_HISTORY_URL).trimmed(),
        QStringLiteral(VELLORAN_PRIVACY_POLICY_URL).trimmed(),
        QStringLiteral(VELLORAN_SCRIPTING_HELP_URL).trimmed(),
        QStringLiteral(VELLORAN_FEEDBACK_ADDRESS).trimmed(),
    };
}

OpenLinksResponder::DebugInfo OpenLinksResponder::DebugInfo::current()
{
    const std::optional<AppType> variant = AppType::current();
    // variantLetter is empty when AppType::current() reports no variant.
    return { Bundle::appVersion(), Bundle::appBuild(), variant ? variant->shortName() : QString(),
        QSysInfo::prettyProductName() };
}

OpenLinksResponder::OpenLinksResponder(QObject* parent)
    : OpenLinksResponder(
        Addresses::fromBuild(), [](const QUrl& url) { QDesktopServices::openUrl(url); }, DebugInfo::current(), parent)
{
}

OpenLinksResponder::OpenLinksResponder(Addresses addresses, Opener opener, DebugInfo debugInfo, QObject* parent)
    : Responder(parent)
    , m_addresses(std::move(addresses))
    , m_opener(std::move(opener))
    , m_debugInfo(std::move(debugInfo))
{
    setObjectName(QStringLiteral("openLinksResponder"));
    addLink(QStringLiteral("openHomePage:"), m_addresses.homePage);
    addLink(QStringLiteral("openVersionHistory:"), m_addresses.versionHistory);
    addLink(QStringLiteral("showPrivacyPolicy:"), m_addresses.privacyPolicy);
    addLink(QStringLiteral("showScriptingHelp:"), m_addresses.scriptingHelp);
    // Copied so the lambdas hold their own mailbox string.
    const QString mailbox = m_addresses.feedbackMail;
    addAction(
        QStringLiteral("openSendFeedbackMailto:"),
        [this, mailbox](const ActionSender& sender) {
            // Only a QString value becomes the mail's text; for any other value the body holds
            // just the debug line.
            const std::optional<QString> text = sender.value.metaType() == QMetaType::fromType<QString>()
                ? std::optional(sender.value.toString())
                : std::nullopt;
            open(feedbackURL(mailbox, text, m_debugInfo));
        },
        [mailbox](QAction*) { return !mailbox.isEmpty(); });
}

void OpenLinksResponder::addLink(const QString& selector, const QString& address)
{
    addAction(
        selector, [this, address](const ActionSender&) { open(address); },
        [address](QAction*) { return !address.isEmpty(); });
}

void OpenLinksResponder::open(const QString& text) const
{
    // StrictMode marks text containing characters that need encoding, such as a space, as invalid
    // instead of repairing it.
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative()) {
        return;
    }
    m_opener(url);
}

QString OpenLinksResponder::feedbackBody(const std::optional<QString>& text, const DebugInfo& info)
{
    // Version, underscore, build and variant letter run together: version "A", build "7" and
    // letter "x" give "app A_7x".
    const QString debug = QStringLiteral("\n\ndebug info (feel free to delete): app ") + info.version + u'_'
        + info.build + info.variantLetter + QStringLiteral(", os ") + info.operatingSystem;
    return text.value_or(QString()) + debug;
}

QByteArray OpenLinksResponder::encodeBody(const QString& body)
{
    // Letters, digits and "-._~" stay, and these marks, which a query may hold as they are.
    return QUrl::toPercentEncoding(body, QByteArrayLiteral("!$'()*+,;:"));
}

QString OpenLinksResponder::feedbackURL(
    const QString& address, const std::optional<QString>& text, const DebugInfo& info)
{
    // The subject is written already percent-encoded. The address is inserted as given; only the
    // body is encoded.
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=Velloran%20Feedback&body=")
        + QString::fromLatin1(encodeBody(feedbackBody(text, info)));
}
