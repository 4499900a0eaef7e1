/*
 * Checks NotificationCenter's matching and observer lifetime. Observers filter by name and posting
 * object, with an empty name or null object matching anything. Tokens remove their observer when
 * destroyed, moved or reset. A removal during a post takes effect immediately. A token may outlive
 * its center, and the posted object pointer reaches the observer.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(NotificationCenter, DeliversByNameAndObject)
{
    NotificationCenter center;
    int objectA = 0;
    int objectB = 0;
    std::vector<QString> anyObject;
    std::vector<QString> onlyA;
    std::vector<QString> everyName;
    // A null object matches posts from any object.
    auto t1 = center.addObserver(QStringLiteral("changed"), nullptr,
        [&](const Notification& n) { anyObject.push_back(n.userInfo.value("k").toString()); });
    auto t2 = center.addObserver(QStringLiteral("changed"), &objectA,
        [&](const Notification& n) { onlyA.push_back(n.userInfo.value("k").toString()); });
    // An empty name matches every notification name.
    auto t3 = center.addObserver(QString(), nullptr, [&](const Notification& n) { everyName.push_back(n.name); });

    // Trace: this post reaches all three observers, the post from B reaches t1 and t3, and "other"
    // reaches only t3.
    center.post(QStringLiteral("changed"), &objectA, { { "k", "a" } });
    center.post(QStringLiteral("changed"), &objectB, { { "k", "b" } });
    center.post(QStringLiteral("other"), &objectA);

    EXPECT_EQ(anyObject, (std::vector<QString> { "a", "b" }));
    EXPECT_EQ(onlyA, (std::vector<QString> { "a" }));
    EXPECT_EQ(everyName, (std::vector<QString> { "changed", "changed", "other" }));
}

TEST(NotificationCenter, TokensRemoveTheirObserver)
{
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++calls; });
        center.post(QStringLiteral("n"));
    }
    center.post(QStringLiteral("n"));
    auto token = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++calls; });
    NotificationCenter::Token moved = std::move(token);
    center.post(QStringLiteral("n"));
    moved.reset();
    center.post(QStringLiteral("n"));
    // One call inside the scope and one while moved holds the token; the posts after the scope and
    // after reset add none.
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, ObserverRemovedByAnEarlierObserverIsNotCalled)
{
    NotificationCenter center;
    auto second = std::make_unique<int>(0);
    NotificationCenter::Token secondToken;
    auto first = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) {
        // The first observer was registered before the second, so it runs first and removes the
        // second during this post. If the center still called the second, it would dereference the
        // null pointer.
        secondToken.reset();
        second.reset(); // what the removed observer captured is gone now
    });
    secondToken = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++*second; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(second, nullptr);
}

TEST(NotificationCenter, ATokenOutlivingItsCenterIsHarmless)
{
    NotificationCenter::Token token;
    {
        NotificationCenter center;
        token = center.addObserver(QStringLiteral("n"), nullptr, [](const Notification&) {});
    }
    // Resetting after the center is gone must not touch the destroyed center.
    token.reset();
    SUCCEED();
}

TEST(NotificationCenter, ObjectIsHandedToTheObserver)
{
    NotificationCenter center;
    QString text = QStringLiteral("filter text");
    QString seen;
    auto token = center.addObserver(
        QStringLiteral("filter"), nullptr, [&](const Notification& n) { seen = *n.objectAs<QString>(); });
    center.post(QStringLiteral("filter"), &text);
    EXPECT_EQ(seen, text);
}

} // namespace
