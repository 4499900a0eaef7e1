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
    // The build value the program handed in (as it hands its version to QCoreApplication); "?" when
    // empty. The program's build value is kept out of this library, so that a commit relinks only
    // the programs that show it.
    static QString appBuild();
    static void setAppBuild(const QString& value);
};
