#include "agent/AppDelegate.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // Every send to a client already says MSG_NOSIGNAL; this also covers pipes to helper programs.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VelloranAgent"));
    AppDelegate delegate;
    if (const int status = delegate.applicationDidFinishLaunching(); status != 0) {
        return status;
    }
    return QCoreApplication::exec();
}
