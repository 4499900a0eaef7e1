/*
 * Tests for the About window: it reports the name, version, build and current year, and shows "?"
 * for any empty value. Its privacy and version-history buttons send actions through ActionRouter
 * to whichever responder is registered, and nothing happens when none is. With OpenLinksResponder
 * registered as an application responder, both buttons are enabled only when link addresses are
 * configured, and clicking them hands each URL to the opener.
 */
#include "App/ActionRouter.h"
#include "App/Responder.h"
#include "BuildValue.h"
#include "ShellServices/OpenLinksResponder.h"
#include "Welcome/AboutScene.h"

#include "VelloranCore/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(About, ShowsNameVersionBuildAndTheYear)
{
    // Handed in as the program hands it in.
    Bundle::setAppBuild(QString::fromUtf8(BuildValue::text()));
    // Info::current reads the build set just above along with the application's version, and gives
    // the year as a decimal string of today's year.
    const AboutScene::Info info = AboutScene::Info::current();
    EXPECT_EQ(info.currentYear, QString::number(QDate::currentDate().year()));
    // Every build says what it was built from.
    EXPECT_NE(info.build, QStringLiteral("?"));
    EXPECT_FALSE(info.build.isEmpty());
    // The application version is process-wide state, so it is saved and restored around the
    // empty-version check to keep it out of later tests.
    const QString savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AboutScene::Info::current().version, QStringLiteral("?"));
    QCoreApplication::setApplicationVersion(savedVersion);

    // Fields are name, version, build and year in that order; the version label combines the
    // second and third as "Version <version> (<build>)".
    AboutScene full({ "Velloran", "1.4", "207", "2031" });
    EXPECT_EQ(full.nameLabel()->text(), QStringLiteral("Velloran"));
    EXPECT_EQ(full.versionLabel()->text(), QStringLiteral("Version 1.4 (207)"));
    EXPECT_TRUE(full.noticeLabel()->text().contains(QStringLiteral("2031")));
    // Empty name, version and build each show as "?", while the year is still given.
    AboutScene bare({ "", "", "", "2031" });
    EXPECT_EQ(bare.nameLabel()->text(), QStringLiteral("?"));
    EXPECT_EQ(bare.versionLabel()->text(), QStringLiteral("Version ? (?)"));
    // Nobody answers the links here: nothing happens.
    bare.privacyButton()->click();
    bare.historyButton()->click();
}

TEST(About, ButtonsSendTheirCommands)
{
    // The scene is created as a child of the window the router is attached to, so its button
    // actions reach the window responder.
    QWidget window;
    ActionRouter router(&window);
    Responder links;
    QStringList sent;
    // Each handler records its click so that both one dispatch per button and the order of
    // dispatch can be checked.
    links.addAction(QStringLiteral("showPrivacyPolicy:"), [&sent](const ActionSender&) { sent << "privacy"; });
    links.addAction(QStringLiteral("openVersionHistory:"), [&sent](const ActionSender&) { sent << "history"; });
    router.addWindowResponder(&links);
    auto* about = new AboutScene({ "Velloran", "1", "2", "2031" }, &window);
    about->privacyButton()->click();
    about->historyButton()->click();
    EXPECT_EQ(sent, QStringList({ "privacy", "history" }));
}

// As the Help menu's items: a link without an address in this build leaves its button disabled.
TEST(About, LinkButtonsNeedTheirAddresses)
{
    QList<QUrl> opened;
    // Each pass registers a fresh responder and removes it at the end, so the pass without
    // addresses cannot leak into the pass with them.
    for (const bool withAddresses : { false, true }) {
        SCOPED_TRACE(withAddresses);
        OpenLinksResponder::Addresses addresses;
        if (withAddresses) {
            addresses.privacyPolicy = QStringLiteral("https://example.org/privacy");
            addresses.versionHistory = QStringLiteral("https://example.org/history");
        }
        // The opener lambda collects URLs instead of opening them; disabled buttons ignore
        // click(), so only the pass with addresses adds to the list.
        OpenLinksResponder links(
            addresses, [&opened](const QUrl& url) { opened << url; }, {}, nullptr);
        ActionRouter::addApplicationResponder(&links);
        // showWindow makes a top-level scene; the QPointer turns null once that scene is deleted.
        QPointer<AboutScene> about = AboutScene::showWindow();
        EXPECT_EQ(about->privacyButton()->isEnabled(), withAddresses);
        EXPECT_EQ(about->historyButton()->isEnabled(), withAddresses);
        about->privacyButton()->click();
        about->historyButton()->click();
        about->close();
        // Closing only schedules deletion; delivering the posted DeferredDelete events deletes the
        // window now, so the QPointer check below is meaningful.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(about.isNull());
        ActionRouter::removeApplicationResponder(&links);
    }
    // Only the second pass had enabled buttons, so exactly two URLs are expected, privacy first,
    // in click order.
    EXPECT_EQ(opened,
        QList<QUrl>({ QUrl(QStringLiteral("https://example.org/privacy")),
            QUrl(QStringLiteral("https://example.org/history")) }));
}

} // namespace
