/*
 * Holds the built-in icon collections as one static value, made on the first call, and flattens
 * them into a single list of names in collection order.
 */
#include "Icons/IconsCollectionProvider.h"

const IconsCollectionProvider& IconsCollectionProvider::defaultProvider()
{
    // A function-local static is initialized only once, and C++ makes that first initialization
    // safe across threads; every later call returns the same object.
    static const IconsCollectionProvider provider { {
        { QStringLiteral("Operating Systems"),
            { "android", "apple", "archlinux", "centos", "debian", "fedora", "free-bsd", "gentoo", "linux",
                "raspberrypi", "redhat", "solaris", "suse", "ubuntu", "windows" } },
        { QStringLiteral("Databases"),
            { "database", "mariadb", "mssql", "mysql", "oracle", "postgresql", "cassandra", "mongodb", "redis",
                "hadoop" } },
        { QStringLiteral("Services"),
            { "amazon", "aws", "bitbucket", "github", "gitlab", "google", "google_code", "heroku", "jenkins", "slack",
                "stack-overflow" } },
        { QStringLiteral("Technology"),
            { "git", "git-alt", "html5", "apache", "nginx", "tomcat", "homeassistant", "octoprint", "docker",
                "wordpress", "drupal", "joomla", "javascript", "node-js", "angular", "react", "vuejs", "java", "grails",
                "spring", "php", "lavarel", "python", "ruby", "ruby-on-rails", "swift" } },
        { QStringLiteral("Hardware"), { "3dprinter", "desktop", "laptop", "mobile", "hdd", "server" } },
        { QStringLiteral("Other"),
            { "home", "automation", "briefcase", "suitcase", "cloud", "bank", "dev", "bug", "bomb", "warning", "skull",
                "pirate", "scarecrow", "shopping", "puzzle", "archive", "lightbulb", "ban", "user", "group", "support",
                "user-secret", "user-tie", "user-class", "poo", "at", "asterisk", "star", "hearth", "trash", "tty" } },
    } };
    // Returned by reference, so all callers share the one const instance.
    return provider;
}

QStringList IconsCollectionProvider::allIcons() const
{
    QStringList names;
    for (const IconCollection& collection : collections) {
        // Appends each collection in order without removing duplicates, so a name listed in two
        // collections would appear twice.
        names += collection.icons;
    }
    return names;
}
