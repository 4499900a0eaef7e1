/*
 * Checks that the default port table names a service only for a port's exact text, answers
 * "service" for anything else, and hands back one shared instance.
 */
#include "VelloranCore/Reading/ServicePorts.h"

#include <gtest/gtest.h>

TEST(ServicePortsTest, NamesByExactPortText)
{
    const ServicePorts& ports = ServicePorts::defaultPorts();
    EXPECT_EQ(ports.serviceName(QStringLiteral("22")), QStringLiteral("ssh"));
    EXPECT_EQ(ports.serviceName(QStringLiteral("443")), QStringLiteral("https"));
    for (const char* text : { "022", " 22", "65000", "http" }) {
        EXPECT_EQ(ports.serviceName(QString::fromLatin1(text)), QStringLiteral("service")) << text;
    }
    EXPECT_EQ(&ports, &ServicePorts::defaultPorts());
}
