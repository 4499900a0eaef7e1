#include "VelloranCore/Reading/NamePlaces.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Names added one by one from a stream that repeats them keep the place each had when first given, in the
// order first given, whether room was made for none, too few or all of them, through the table's growth:
// each is found at that place, a name never given is not, and the empty name is a name as the others.
TEST(NamePlacesTest, NamesAddedFromAStreamKeepThePlaceTheyWereFirstGiven)
{
    constexpr int distinct = 700;
    QStringList stream;
    for (int i = 0; i < 3 * distinct; ++i) {
        // Every name comes back, some long after they were first given.
        const int n = (i * 11) % distinct;
        stream.append(n == 0 ? QString() : QStringLiteral("host-%1.example.com").arg(n));
    }
    for (const qsizetype room : { qsizetype(0), qsizetype(10), qsizetype(distinct) }) {
        SCOPED_TRACE(room);
        NamePlaces places;
        places.reserve(room);
        QHash<QString, qsizetype> first;
        QStringList order;
        for (const QString& name : std::as_const(stream)) {
            if (!first.contains(name)) {
                first.insert(name, order.size());
                order.append(name);
            }
            EXPECT_EQ(places.add(name), first.value(name)) << name.toStdString();
        }
        ASSERT_EQ(order.size(), distinct);
        EXPECT_EQ(places.size(), distinct);
        for (qsizetype i = 0; i < order.size(); ++i) {
            EXPECT_EQ(places.at(i), order.at(i));
            EXPECT_EQ(places.place(order.at(i)), i) << order.at(i).toStdString();
        }
        for (const QString& absent :
            { QStringLiteral("host-700.example.com"), QStringLiteral("host-1.example.co"), QStringLiteral(" ") }) {
            EXPECT_FALSE(places.contains(absent)) << absent.toStdString();
        }
    }
}

} // namespace
