/*
 * Tests OpenLinksResponder, which builds feedback mailto URLs that carry a debug line,
 * percent-encodes mail bodies, opens page addresses, and disables its commands when the addresses
 * are empty or malformed. Each test builds a responder from fixed addresses and debug info,
 * passing an opener lambda that only records each URL. The test calls validate, respondsTo or
 * perform with a selector and a sender pair (menu item, value). It then checks what the recorder
 * collected.
 */
#include "ShellServices/OpenLinksResponder.h"
#include "ShellServicesTestSupport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace ShellServicesTestSupport;

namespace {

// As the expected body shows, the fields join as "app 2.3_157a": the first field, an underscore,
// then the second and third fields run together; the last field follows "os".
const OpenLinksResponder::DebugInfo info { "2.3", "157", "a", "Version 11.2 (Build 20D64)" };
// Aggregate order is homePage, versionHistory, privacyPolicy, scriptingHelp, feedbackMail; the
// expected lists and the feedbackMail checks below rely on it.
const OpenLinksResponder::Addresses addresses { "https://velloran.example.org/", "https://velloran.example.org/history",
    "https://velloran.example.org/privacy", "https://velloran.example.org/help/scripting",
    "help@velloran.example.org" };
// Same order as the first four addresses, so index i pairs a selector with its page.
const QStringList pageSelectors
    = { "openHomePage:", "openVersionHistory:", "showPrivacyPolicy:", "showScriptingHelp:" };

TEST(Links, FeedbackMailCarriesTheDebugLine)
{
    // With no user text (std::nullopt) the body starts with two newlines, %0A%0A, before the debug
    // line.
    EXPECT_EQ(OpenLinksResponder::feedbackURL(QStringLiteral("help@velloran.example.org"), std::nullopt, info),
        QStringLiteral("mailto:help@velloran.example.org?subject=Velloran%20Feedback&body=%0A%0Adebug%20info%20(feel%"
                       "20free%20to%20delete):%20app%202.3_157a,%20os%20Version%2011.2%20(Build%2020D64)"));
}

TEST(Links, BodyEncodingKeepsTheUsersTextWhole)
{
    // Space becomes %20 and "(", ")", ":", ",", ";", "!" stay. "&", "=", "#", "?", "/", "@", "[",
    // "]" and "%" are escaped. Non-ASCII goes out as UTF-8 bytes: "ü" is %C3%BC. Unreserved
    // characters pass unchanged.
    const QList<std::pair<QString, QByteArray>> table = {
        { "a&b=c#d", "a%26b%3Dc%23d" },
        { "x (y): z, w; v!", "x%20(y):%20z,%20w;%20v!" },
        { "line\nnext", "line%0Anext" },
        { "100% ?/@", "100%25%20%3F%2F%40" },
        { "[x]", "%5Bx%5D" },
        { "grüß", "gr%C3%BC%C3%9F" },
        { "A-z_0.9~", "A-z_0.9~" },
    };
    for (const auto& [body, encoded] : table) {
        EXPECT_EQ(OpenLinksResponder::encodeBody(body), encoded) << body.toStdString();
    }

    // A text sent with the command comes first, "&" and "#" included, and reads back whole.
    QList<QUrl> opened;
    OpenLinksResponder links(
        addresses, [&](const QUrl& url) { opened.append(url); }, info, nullptr);
    const QString text = QStringLiteral("Tom & Jerry = #1?\nsecond line");
    // No menu item, but a text: the text must come first in the body.
    links.perform(QStringLiteral("openSendFeedbackMailto:"), { nullptr, text });
    QAction menuItem;
    // A fresh QAction's data is an empty QVariant, so this second mail must match the no-text URL
    // exactly.
    links.perform(QStringLiteral("openSendFeedbackMailto:"), { &menuItem, menuItem.data() });
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[0].path(), addresses.feedbackMail);
    // Reading the body back through QUrlQuery proves "&" and "#" were escaped; unescaped, the
    // value would stop early.
    const QUrlQuery query(opened[0]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Velloran Feedback"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        text + QStringLiteral("\n\ndebug info (feel free to delete): app 2.3_157a, os Version 11.2 (Build 20D64)"));
    EXPECT_EQ(QUrlQuery(opened[1]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        OpenLinksResponder::feedbackBody(std::nullopt, info));
    EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded),
        OpenLinksResponder::feedbackURL(addresses.feedbackMail, std::nullopt, info));
}

TEST(Links, PagesOpenTheirAddressWhateverTheSender)
{
    QList<QUrl> opened;
    OpenLinksResponder links(
        addresses, [&](const QUrl& url) { opened.append(url); }, info, nullptr);
    const QStringList expected
        = { addresses.homePage, addresses.versionHistory, addresses.privacyPolicy, addresses.scriptingHelp };
    // Each selector runs twice, once from an item whose value must be ignored and once with no
    // sender, so two URLs are added per round at 2i and 2i+1.
    for (qsizetype i = 0; i < pageSelectors.size(); ++i) {
        QAction item;
        EXPECT_TRUE(links.validate(pageSelectors[i], &item));
        links.perform(pageSelectors[i], { &item, QStringLiteral("ignored") });
        links.perform(pageSelectors[i], { nullptr, {} });
        ASSERT_EQ(opened.size(), 2 * (i + 1));
        EXPECT_EQ(opened[2 * i], QUrl(expected[i]));
        EXPECT_EQ(opened[2 * i + 1], QUrl(expected[i]));
    }
}

TEST(Links, EmptyOrBrokenAddressesOpenNothing)
{
    // This build names no addresses: every link command is disabled.
    const OpenLinksResponder::Addresses built = OpenLinksResponder::Addresses::fromBuild();
    // The test expects every address from the build to be empty.
    EXPECT_TRUE(built.homePage.isEmpty() && built.versionHistory.isEmpty() && built.privacyPolicy.isEmpty()
        && built.scriptingHelp.isEmpty() && built.feedbackMail.isEmpty());
    QList<QUrl> opened;
    const auto opener = [&](const QUrl& url) { opened.append(url); };
    OpenLinksResponder empty(OpenLinksResponder::Addresses {}, opener, info, nullptr);
    for (const QString& selector : pageSelectors + QStringList { "openSendFeedbackMailto:" }) {
        EXPECT_FALSE(empty.validate(selector, nullptr)) << selector.toStdString();
    }
    // respondsTo differs from validate: this selector is not handled at all.
    EXPECT_FALSE(empty.respondsTo(QStringLiteral("openRateAppURL:"))) << "there is no application store here";

    // A host with a space, a relative path and an unclosed IPv6 bracket, then empty fields;
    // performing each page command must open nothing.
    OpenLinksResponder broken(
        { "http://exa mple.org/", "relative/page", "https://[::1", "", "" }, opener, info, nullptr);
    for (const QString& selector : pageSelectors) {
        broken.perform(selector, { nullptr, {} });
    }
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
