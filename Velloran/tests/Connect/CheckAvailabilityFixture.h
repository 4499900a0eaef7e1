#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// A config of two hosts and a group of one more, all on a closed loopback port, and three hosts that
// cannot be checked (two patterns, a host name with a blank), read into a document with its own
// settings; shared by the tests of the availability checks and of their window routing.
class CheckAvailabilityFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        const QString path = home.filePath(QStringLiteral("config"));
        // Closed loopback ports: every check ends quickly as unavailable.
        TestSupport::writeFile(path,
            "Host a\n  HostName 127.0.0.1\n  Port 1\nHost b\n  HostName 127.0.0.1\n  Port 1\n"
            "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n"
            "Host m\n  HostName 127.0.0.1\n  Port 1\n  #VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n"
            "Host *.corp\n  Port 1\nHost vpn-*\n  HostName 127.0.0.1\n  Port 1\nHost files\n  HostName \"my host\"\n");
        document.read(path, QStringLiteral("SSH Config File"));
    }
    void TearDown() override { Settings::setManager(nullptr); }

    ConfigEntry* named(const QString& alias)
    {
        for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            if (entry->alias() == alias) {
                return entry;
            }
        }
        ADD_FAILURE() << alias.toStdString();
        return nullptr;
    }

    TestSupport::TempHome home;
    ConfigFile document;
};
