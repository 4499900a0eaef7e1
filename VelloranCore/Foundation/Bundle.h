#pragma once

#include <QString>

// What the running program says about itself: its identifier, name, version and build number.
class Bundle {
public:
    // The running program's bundle identifier: "org.quorvex.osx.velloran" unless the program named
    // another one (the agent names its own).
    static QString mainIdentifier();
    static void setMainIdentifier(const QString& identifier);

    // QCoreApplication's name and version; "?" when empty.
    static QString appName();
    static QString appVersion();
    // The build value: the build number the build was configured with, else the commit it was built
    // from, else the day it was built; "?" when empty.
    static QString appBuild();
};
