#include "App/DocumentsController.h"
#include "App/InterfaceIdentifier.h"
#include "ShellServices/StatusImage.h"
#include "ShellServices/TrayMenu.h"
#include "ShellServicesTestSupport.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/KnownHostsFile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ShellServicesTestSupport;

namespace {

namespace Id = InterfaceIdentifier;

QString fixedItems()
{
    return QStringLiteral("-, Open Editor, Open Known Hosts, Local SSH (checking), -, Quit ")
        + QCoreApplication::applicationName();
}

// A loopback server that lets clients connect (the kernel completes the handshake) and never says a
// word, so that every check of it waits for the server's first line until it gives up.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::listen(m_socket, 16) == 0
            && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentServer()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

class TrayMenuTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        actions = std::make_unique<ApplicationActionsResponder>(recorded.services(), nullptr);
        ActionRouter::addApplicationResponder(actions.get());
        for (const QString& selector :
            { QStringLiteral("openMainDocument:"), QStringLiteral("openKnownHosts:"), QStringLiteral("terminate:") }) {
            documentCommands.addAction(selector, [this, selector](const ActionSender& sender) {
                sent.append(selector);
                senders.append(sender.item);
            });
        }
        ActionRouter::addApplicationResponder(&documentCommands);
        // Made before any document is read: reading saves the store, and that fills the menu.
        menu = std::make_unique<TrayMenu>();
    }
    void TearDown() override
    {
        menu.reset();
        ActionRouter::removeApplicationResponder(&documentCommands);
        ActionRouter::removeApplicationResponder(actions.get());
        actions.reset();
        ConfigFixture::TearDown();
    }

    std::unique_ptr<ConfigFile> openFixture(const QByteArray& text = fixture(QStringLiteral("tray.config")))
    {
        write(QStringLiteral("config"), text);
        return openConfig(config());
    }

    // Shows each menu as the tray does: its items are validated as it opens.
    static void open(QMenu* menu)
    {
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->menu()) {
                open(item->menu());
            }
        }
    }

    RecordedServices recorded;
    std::unique_ptr<ApplicationActionsResponder> actions;
    Responder documentCommands;
    QStringList sent;
    QList<QPointer<QAction>> senders;
    std::unique_ptr<TrayMenu> menu;
};

TEST_F(TrayMenuTest, ShowsGroupsAndHostsThatCanConnectThenTheFixedItems)
{
    EXPECT_TRUE(menu->actions().isEmpty()) << "empty until a configuration is read or saved";
    const auto document = openFixture();
    // build-* and * cannot be connected; the empty group stays; "&" in a title is shown as typed.
    EXPECT_EQ(shape(*menu),
        QStringLiteral("Work && Play[bastion, Lab[knock[Connect, -, Knock Opening Sequence, Knock Closing "
                       "Sequence]]], Empty[], home, ")
            + fixedItems());

    const QString quit = QStringLiteral("Quit ") + QCoreApplication::applicationName();
    struct Expected {
        QStringList path;
        int tag;
        QString selector;
        QString identifier;
        QString connectionOf; // the alias whose connection the item carries; empty for none
        bool enabled;
    };
    const QList<Expected> table = {
        { { "Work && Play" }, 1, "", "", "", true },
        { { "Work && Play", "bastion" }, 2, "openConnection:", "openConnection", "bastion", true },
        { { "Work && Play", "Lab" }, 1, "", "", "", true },
        { { "Work && Play", "Lab", "knock" }, 2, "", "", "", true },
        { { "Work && Play", "Lab", "knock", "Connect" }, 0, "openConnection:", Id::portKnockingConnect, "knock", true },
        { { "Work && Play", "Lab", "knock", "Knock Opening Sequence" }, 0, "runPortSequence:", Id::open, "knock",
            true },
        // The close sequence is empty: its item is there, disabled.
        { { "Work && Play", "Lab", "knock", "Knock Closing Sequence" }, 0, "runPortSequence:", Id::close, "knock",
            false },
        { { "Empty" }, 1, "", "", "", true },
        { { "home" }, 2, "openConnection:", "openConnection", "home", true },
        { { "Open Editor" }, 0, "openMainDocument:", "openMainDocument", "", true },
        { { "Open Known Hosts" }, 0, "openKnownHosts:", "openKnownHosts", "", true },
        { { "Local SSH (checking)" }, 0, "switchRemoteLogin:", Id::sshd, "", true },
        { { quit }, 0, "terminate:", "terminate", "", true },
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(row.path.join(QStringLiteral(" > ")).toStdString());
        QAction* found = item(*menu, row.path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->property(TrayMenu::tagProperty).toInt(), row.tag);
        EXPECT_EQ(found->property(ActionRouter::selectorProperty).toString(), row.selector);
        if (!row.selector.isEmpty()) {
            EXPECT_EQ(found->objectName(), row.identifier);
        }
        EXPECT_EQ(found->isEnabled(), row.enabled);
        EXPECT_TRUE(found->shortcut().isEmpty());
        const std::optional<HostConnection> carried = ApplicationActionsResponder::hostConnection(found->data());
        if (row.connectionOf.isEmpty()) {
            EXPECT_FALSE(carried.has_value());
        } else {
            ConfigEntry* entry = entryNamed(*document, row.connectionOf);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(carried.has_value());
            EXPECT_EQ(*carried, HostConnection(*entry));
        }
    }

    // The first line of the notes is the tool tip, as plain text; the local ssh item starts mixed.
    EXPECT_EQ(
        item(*menu, { "Work && Play", "bastion" })->toolTip(), QStringLiteral("<qt>Jump host of the office</qt>"));
    EXPECT_EQ(item(*menu, { "home" })->toolTip(), QStringLiteral("<qt>Router &lt;fritz&gt; &amp; NAS</qt>"));
    auto* sshd = menu->findChild<QAction*>(InterfaceIdentifier::sshd);
    EXPECT_EQ(StatusImage::state(sshd), StatusImage::State::mixed);
    EXPECT_EQ(StatusImage::image(sshd), StatusImage::Name::none);
}

TEST_F(TrayMenuTest, OpeningTheMenuValidatesItemsAndShowsLiveStates)
{
    const auto document = openFixture();
    open(menu.get());

    QAction* sshd = menu->findChild<QAction*>(Id::sshd);
    ASSERT_NE(sshd, nullptr);
    EXPECT_FALSE(sshd->isEnabled());
    EXPECT_EQ(sshd->text(), QStringLiteral("Local SSH (checking...)"));
    EXPECT_EQ(StatusImage::state(sshd), StatusImage::State::mixed);
    ASSERT_EQ(recorded.portChecks.size(), 1);
    EXPECT_EQ(recorded.portChecks[0].port, 2200);
    EXPECT_EQ(recorded.portChecks[0].host, QStringLiteral("127.0.0.1"));

    QAction* knockConnect = item(*menu, { "Work && Play", "Lab", "knock", "Connect" });
    EXPECT_TRUE(knockConnect->isEnabled());
    EXPECT_EQ(StatusImage::image(knockConnect), StatusImage::Name::none);
    ASSERT_EQ(recorded.hostChecks.size(), 1);
    EXPECT_EQ(recorded.hostChecks[0].connection, HostConnection(*entryNamed(*document, QStringLiteral("knock"))));
    // Validation keeps an empty sequence disabled and the other one enabled.
    EXPECT_TRUE(item(*menu, { "Work && Play", "Lab", "knock", "Knock Opening Sequence" })->isEnabled());
    EXPECT_FALSE(item(*menu, { "Work && Play", "Lab", "knock", "Knock Closing Sequence" })->isEnabled());
    for (const QString& fixed : { QStringLiteral("Open Editor"), QStringLiteral("Open Known Hosts") }) {
        EXPECT_TRUE(item(*menu, { fixed })->isEnabled()) << fixed.toStdString();
    }

    // A second opening queues a second check; each result sets the item when it comes.
    open(menu.get());
    ASSERT_EQ(recorded.portChecks.size(), 2);
    recorded.portChecks[0].callback(true);
    EXPECT_TRUE(sshd->isEnabled());
    EXPECT_EQ(sshd->text(), QStringLiteral("Change Local SSH Status"));
    EXPECT_EQ(StatusImage::state(sshd), StatusImage::State::on);
    EXPECT_EQ(StatusImage::image(sshd), StatusImage::Name::available);
    recorded.portChecks[1].callback(false);
    EXPECT_TRUE(sshd->isEnabled());
    EXPECT_EQ(StatusImage::state(sshd), StatusImage::State::off);
    EXPECT_EQ(StatusImage::image(sshd), StatusImage::Name::unavailable);

    recorded.hostChecks[1].callback(true);
    EXPECT_EQ(StatusImage::image(knockConnect), StatusImage::Name::available);
    recorded.hostChecks[0].callback(false);
    EXPECT_EQ(StatusImage::image(knockConnect), StatusImage::Name::unavailable);
}

TEST_F(TrayMenuTest, ItemsSendTheirCommandsToTheApplication)
{
    const auto document = openFixture();
    open(menu.get());

    item(*menu, { "Work && Play", "bastion" })->trigger();
    item(*menu, { "home" })->trigger();
    ASSERT_EQ(recorded.connected.size(), 2);
    EXPECT_EQ(recorded.connected[0], HostConnection(*entryNamed(*document, QStringLiteral("bastion"))));
    EXPECT_EQ(recorded.connected[1].alias(), QStringLiteral("home"));

    item(*menu, { "Work && Play", "Lab", "knock", "Connect" })->trigger();
    ASSERT_EQ(recorded.connected.size(), 3);
    EXPECT_EQ(recorded.connected[2].alias(), QStringLiteral("knock"));

    item(*menu, { "Work && Play", "Lab", "knock", "Knock Opening Sequence" })->trigger();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return recorded.knockCount() == 1; }));
    EXPECT_EQ(recorded.knocks[0].first.alias(), QStringLiteral("knock"));
    EXPECT_EQ(recorded.knocks[0].second, PortKnockingService::KnockingSequenceType::open);

    QAction* editor = item(*menu, { "Open Editor" });
    editor->trigger();
    item(*menu, { "Open Known Hosts" })->trigger();
    item(*menu, { QStringLiteral("Quit ") + QCoreApplication::applicationName() })->trigger();
    EXPECT_EQ(sent, QStringList({ "openMainDocument:", "openKnownHosts:", "terminate:" }));
    EXPECT_EQ(senders.value(0), editor);
}

TEST_F(TrayMenuTest, OnlyConfigurationSavesRebuildTheMenuAndNeverTwice)
{
    const auto document = openFixture();
    const QString built = shape(*menu);
    QList<QPointer<QAction>> before;
    for (QAction* item : menu->actions()) {
        before.append(item);
    }

    // known_hosts: read and saved; a store of unknown kind; a kind that is no text.
    write(QStringLiteral("known_hosts"),
        "bastion.example.org ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");
    KnownHostsFile knownHosts;
    knownHosts.read(path(QStringLiteral("known_hosts")), DocumentsController::knownHostsType);
    knownHosts.setFileURL(path(QStringLiteral("known_hosts")));
    knownHosts.save();
    Store bare;
    bare.save();
    std::optional<StoreOwnerRights> wrongKindOwner;
    Store wrongKind(wrongKindOwner);
    wrongKindOwner->setUserInfoValue(InMemoryDocument::userInfoClassName, 42);
    wrongKind.save();
    QCoreApplication::processEvents();
    EXPECT_EQ(shape(*menu), built);
    ASSERT_EQ(menu->actions().size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(menu->actions()[i], before[i].data()) << "item " << i << " was replaced";
    }

    // A saved change inside a group leaves the top level as it is; the group shows it when it opens.
    ASSERT_TRUE(EntryEdit::rename(*entryNamed(*document, QStringLiteral("bastion")), QStringLiteral("jump")).done());
    document->save();
    document->save();
    QString renamed = QString(built).replace(QStringLiteral("[bastion,"), QStringLiteral("[jump,"));
    EXPECT_EQ(shape(*menu), renamed);
    EXPECT_EQ(ApplicationActionsResponder::hostConnection(item(*menu, { "Work && Play", "jump" })->data())->alias(),
        QStringLiteral("jump"));
    ASSERT_EQ(menu->actions().size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(menu->actions()[i], before[i].data()) << "item " << i << " was rebuilt though it shows the same";
    }

    // A saved change the top level shows rebuilds it; two saves leave one set of items.
    ASSERT_TRUE(EntryEdit::rename(*entryNamed(*document, QStringLiteral("home")), QStringLiteral("house")).done());
    document->save();
    document->save();
    EXPECT_EQ(shape(*menu), renamed.replace(QStringLiteral(", home,"), QStringLiteral(", house,")));
    EXPECT_EQ(menu->actions().size(), before.size());
    // The replaced items go once control is back in the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QAction>& old : before) {
        EXPECT_TRUE(old.isNull());
    }
    EXPECT_EQ(menu->findChildren<QMenu*>().size(), 4) << "Work && Play, Lab, knock and Empty, once each";
}

TEST_F(TrayMenuTest, NothingIsBuiltWhileNoTrayShowsTheMenu)
{
    menu->setLive(false);
    const auto document = openFixture();
    document->save();
    EXPECT_TRUE(menu->actions().isEmpty());
    menu->setLive(true);
    EXPECT_TRUE(shape(*menu).startsWith(QStringLiteral("Work && Play[bastion, Lab[knock[")));
    EXPECT_TRUE(shape(*menu).endsWith(fixedItems()));
}

// 10,000 hosts at the top, and groups of many: no level shows more than a screenful, the fixed items
// stay at the top level, every host is still reachable, and a save makes only what the top level shows.
TEST_F(TrayMenuTest, ManyHostsGoIntoSubmenusByGroupThenByLetter)
{
    const QByteArray big = "6B1E3C0A-0000-4000-8000-00000000000B";
    const QByteArray small = "6B1E3C0A-0000-4000-8000-00000000000C";
    QByteArray text = "#VELLORAN_GROUP:" + big + ":::Big\n#VELLORAN_GROUP:" + small + ":::Small\n\n";
    for (int i = 0; i < 100; ++i) {
        text += "Host big" + QByteArray::number(i) + "\n    HostName 10.1.0.1\n    #VELLORANGroup " + big + "\n";
    }
    text += "Host small\n    HostName 10.2.0.1\n    #VELLORANGroup " + small + "\n";
    QStringList expected;
    const QStringList stems = { "alpha", "Bravo", "charlie", "delta", "0day", "_x" };
    for (int i = 0; i < 10000; ++i) {
        const QString alias = stems.at(i % stems.size()) + QString::number(i);
        expected.append(alias);
        text += "Host " + alias.toUtf8() + "\n    HostName 10.0.0.1\n";
    }
    const auto document = openFixture(text);
    // The program's own limit: at most maxItemsPerMenu, and a screenful of the icon's screen.
    const int limit = menu->itemsPerMenu();
    EXPECT_LE(limit, TrayMenu::maxItemsPerMenu);
    ASSERT_NE(menu->iconScreen(), nullptr);
    const int screenHeight = menu->iconScreen()->availableGeometry().height();

    QStringList top;
    for (QAction* action : menu->actions()) {
        top.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    // The groups stay, the hosts go by first letter ("#" for the rest), then the fixed items.
    EXPECT_EQ(top.join(QStringLiteral(", ")), QStringLiteral("Big, Small, #, A, B, C, D, ") + fixedItems());
    EXPECT_LT(menu->findChildren<QAction*>().size(), 40) << "only the top level is made by a save";

    // Every level fits, and every host is reachable exactly once.
    QStringList reached;
    const std::function<void(QMenu*, int)> walk = [&](QMenu* level, int depth) {
        EXPECT_LE(level->actions().size(), limit) << depth << " " << level->title().toStdString();
        EXPECT_LE(level->sizeHint().height(), screenHeight) << depth << " " << level->title().toStdString();
        for (QAction* action : level->actions()) {
            if (QMenu* submenu = action->menu()) {
                TrayMenu::fill(submenu);
                walk(submenu, depth + 1);
            } else if (action->property(TrayMenu::tagProperty).toInt() == TrayMenu::hostTag) {
                reached.append(action->text());
            }
        }
    };
    walk(menu.get(), 0);
    QStringList all = expected;
    for (int i = 0; i < 100; ++i) {
        all.append(QStringLiteral("big%1").arg(i));
    }
    all.append(QStringLiteral("small"));
    reached.sort();
    all.sort();
    EXPECT_EQ(reached, all);

    // A letter with more hosts than fit is split into ranges of names, in order.
    QAction* letterA = item(*menu, { "A" });
    ASSERT_NE(letterA, nullptr);
    const QList<QAction*> ranges = letterA->menu()->actions();
    ASSERT_FALSE(ranges.isEmpty());
    EXPECT_TRUE(ranges.first()->text().startsWith(QStringLiteral("alpha0 – ")));
    EXPECT_TRUE(ranges.last()->text().endsWith(QStringLiteral(" – alpha9996")));
    // A group's own hosts follow the same rule inside it.
    QAction* bigGroup = item(*menu, { "Big" });
    ASSERT_NE(bigGroup, nullptr);
    EXPECT_EQ(bigGroup->menu()->actions().size(), 1) << "all 100 begin with b";
    EXPECT_EQ(bigGroup->menu()->actions().first()->text(), QStringLiteral("B"));
}

// Ranges of names follow natural order (h2 before h10), whatever order the file holds them in.
TEST_F(TrayMenuTest, RangesOfNamesFollowNaturalOrder)
{
    const int count = 2000;
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        // Each of 1 … 2000 once, shuffled: neither the file's order nor the order of the characters.
        const int number = i * 7919 % count + 1;
        text += "Host h" + QByteArray::number(number) + "\n    HostName 10.0.0.1\n";
    }
    const auto document = openFixture(text);
    QAction* letter = item(*menu, { "H" });
    ASSERT_NE(letter, nullptr);
    TrayMenu::fill(letter->menu());
    ASSERT_GT(letter->menu()->actions().size(), 1);
    // Ranges are split again as they open; at every level each range starts where the one before
    // ended ("h<first> – h<last>").
    QStringList hosts;
    int next = 1;
    const std::function<void(QMenu*)> walk = [&](QMenu* level) {
        ASSERT_LE(level->actions().size(), menu->itemsPerMenu());
        for (QAction* action : level->actions()) {
            if (!action->menu()) {
                hosts.append(action->text());
                continue;
            }
            const QStringList bounds = action->text().split(QStringLiteral(" – "));
            ASSERT_EQ(bounds.size(), 2) << action->text().toStdString();
            EXPECT_EQ(bounds.first(), QStringLiteral("h%1").arg(next)) << action->text().toStdString();
            TrayMenu::fill(action->menu());
            walk(action->menu());
            EXPECT_EQ(bounds.last(), hosts.last()) << action->text().toStdString();
            next = hosts.last().mid(1).toInt() + 1;
        }
    };
    walk(letter->menu());
    EXPECT_EQ(next, count + 1);
    QStringList expected;
    for (int i = 1; i <= count; ++i) {
        expected.append(QStringLiteral("h%1").arg(i));
    }
    EXPECT_EQ(hosts, expected);
}

// The menu grows as its items are checked (an item's text gets longer while it is shown); it is moved
// back so that it stays wholly on its screen.
TEST_F(TrayMenuTest, AMenuThatGrowsWhileShownStaysOnItsScreen)
{
    const auto document = openFixture();
    QScreen* screen = menu->iconScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    menu->popup(QPoint(available.right() - menu->sizeHint().width() + 1, available.top()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get(), TestSupport::hangCapMs));
    auto* sshd = menu->findChild<QAction*>(InterfaceIdentifier::sshd);
    ASSERT_NE(sshd, nullptr);
    sshd->setText(QStringLiteral("Local SSH (checking for a good while longer than before)"));
    QCoreApplication::processEvents();
    EXPECT_GT(menu->width(), 0);
    EXPECT_TRUE(available.contains(menu->geometry())) << menu->geometry().x() << "+" << menu->geometry().width();
    menu->hide();
}

// Checks that are still running when the menu is rebuilt report into items that no longer exist; the
// address sanitizer watches that they do not touch them.
TEST_F(TrayMenuTest, RebuildWhileChecksRunLeavesTheNewItemsAlone)
{
    SilentServer silent;
    const int port = silent.port();
    ASSERT_GT(port, 0);
    int answered = 0;
    auto services = ApplicationActionsResponder::defaultServices();
    const auto realPort = services.checkPort;
    const auto realHost = services.checkHost;
    services.checkPort = [&](int64_t checked, const QString& host, RecordedServices::Callback callback) {
        realPort(checked, host, [&answered, callback](bool available) {
            ++answered;
            callback(available);
        });
    };
    services.checkHost = [&](const HostConnection& connection, RecordedServices::Callback callback) {
        realHost(connection, [&answered, callback](bool available) {
            ++answered;
            callback(available);
        });
    };
    services.sshPort = [port] { return port; };
    ActionRouter::removeApplicationResponder(actions.get());
    actions = std::make_unique<ApplicationActionsResponder>(services, nullptr);
    ActionRouter::addApplicationResponder(actions.get());

    const QByteArray text = QStringLiteral("Host knock\n    HostName 127.0.0.1\n    Port %1\n"
                                           "    #VELLORANPortKnocking open(7000:tcp)\n")
                                .arg(port)
                                .toUtf8();
    const auto document = openFixture(text);
    QPointer<QAction> oldSshd = menu->findChild<QAction*>(Id::sshd);
    QPointer<QAction> oldConnect = item(*menu, { "knock", "Connect" });
    open(menu.get());
    ASSERT_FALSE(oldSshd->isEnabled());

    // Each save changes what the top level shows (the host's tool tip), so each one rebuilds it.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(EntryEdit::setComment(
            *entryNamed(*document, QStringLiteral("knock")), QStringLiteral("round %1").arg(round))
                        .done());
        document->save();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldSshd.isNull());
    EXPECT_TRUE(oldConnect.isNull());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered == 2; }));

    QAction* sshd = menu->findChild<QAction*>(Id::sshd);
    ASSERT_NE(sshd, nullptr);
    EXPECT_EQ(sshd->text(), QStringLiteral("Local SSH (checking)"));
    EXPECT_EQ(StatusImage::state(sshd), StatusImage::State::mixed);
    EXPECT_FALSE(StatusImage::image(item(*menu, { "knock", "Connect" })).has_value());

    // The same checks without a rebuild do reach their items.
    open(menu.get());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered == 4; }));
    EXPECT_EQ(sshd->text(), QStringLiteral("Change Local SSH Status"));
    EXPECT_EQ(StatusImage::state(sshd), StatusImage::State::off) << "the server never greeted";
    EXPECT_EQ(StatusImage::image(item(*menu, { "knock", "Connect" })), StatusImage::Name::unavailable);
}

} // namespace
