// Builds a configuration of 10,000 hosts with 6 options each in an in-memory store, then times the
// sidebar filter for 10 search texts and the two fetches the application runs most.

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Model/ConfigEntryFilterService.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int hostCount = 10000;
constexpr int groupCount = 50;
constexpr int hostsPerGroup = 100; // the first 5,000 hosts are in groups, the rest at the top level

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1.0e6;
}

void addOption(ConfigEntry* entry, KeywordGroup kind, const QString& key, const QString& value)
{
    auto* option = entry->store()->insert<KeyValue>();
    ModelTestAccess::setKey(option, key);
    ModelTestAccess::setValue(option, value);
    ModelTestAccess::setGroup(option, entry->optionGroups().value(kind));
}

// Builds the model as the configuration reader does: entries, their fields and option lines.
void build(Store& store)
{
    GlobalConfigEntry::insertInto(store);
    QList<ConfigEntryGroup*> groups;
    for (int g = 0; g < groupCount; ++g) {
        auto* group = store.insert<ConfigEntryGroup>();
        ModelTestAccess::setAlias(group, QStringLiteral("group-%1").arg(g));
        ModelTestAccess::setId(group, QUuid::createUuid());
        ModelTestAccess::setOrder(group, g + 1);
        groups.push_back(group);
    }
    for (int i = 0; i < hostCount; ++i) {
        auto* entry = store.insert<ConfigEntry>();
        ModelTestAccess::setAlias(entry, QStringLiteral("host-%1 web-%1").arg(i));
        ModelTestAccess::setHostName(entry, QStringLiteral("h%1.example.org").arg(i));
        ModelTestAccess::setUser(entry, i % 3 == 0 ? QStringLiteral("root") : QStringLiteral("deploy"));
        ModelTestAccess::setPort(entry, i % 10 == 0 ? 2222 : 22);
        ModelTestAccess::setOrder(entry, groupCount + i + 1);
        ModelTestAccess::setTagLabels(entry, i % 7 == 0 ? QStringLiteral("#Red#Blue#") : QString());
        if (i < groupCount * hostsPerGroup) {
            ModelTestAccess::setParentGroup(entry, groups.at(i / hostsPerGroup));
        }
        addOption(
            entry, KeywordGroup::identities, QStringLiteral("IdentityFile"), QStringLiteral("~/.ssh/id_%1").arg(i));
        addOption(entry, KeywordGroup::identities, QStringLiteral("IdentitiesOnly"), QStringLiteral("yes"));
        addOption(entry, KeywordGroup::forwarding, QStringLiteral("ForwardAgent"), QStringLiteral("no"));
        addOption(entry, KeywordGroup::forwarding, QStringLiteral("LocalForward"),
            QStringLiteral("%1 localhost:80").arg(8000 + i % 1000));
        addOption(entry, KeywordGroup::others, QStringLiteral("ServerAliveInterval"), QStringLiteral("30"));
        addOption(entry, KeywordGroup::others, QStringLiteral("Compression"), QStringLiteral("yes"));
    }
}

// What the sidebar evaluates for one search text: the root fetch with the filter's predicate and the
// filtered member lists of the groups it shows. Returns the number of rows shown.
qsizetype sidebar(const Store& store, const QString& text)
{
    ConfigEntryFilterService& filter = ConfigEntryFilterService::shared();
    const FetchRequest<ConfigEntry> request { filter.createRootPredicate(text),
        { ConfigEntrySortDescriptors::byOrderAscending() } };
    const QList<ConfigEntry*> roots = store.fetch(request);
    qsizetype rows = roots.size();
    for (const ConfigEntry* root : roots) {
        rows += root->filteredChildEntries().size();
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Settings and the like stay out of the real home folder.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());

    // Built as a file is read: without undo steps (nothing to undo after opening a file).
    Store store;
    QElapsedTimer timer;
    timer.start();
    store.undoStack().disableRegistration();
    build(store);
    store.undoStack().enableRegistration();
    std::printf("build: %d hosts x 6 options: %.1f ms\n", hostCount, milliseconds(timer));

    timer.restart();
    store.save();
    std::printf("save (did-save listing every new object): %.1f ms\n", milliseconds(timer));

    const QStringList texts = { "web", "host-99", "example.org", "h42", "#red", "@root", "@dep", ":2222", ":", "zzz" };
    double worst = 0;
    for (const QString& text : texts) {
        timer.restart();
        const qsizetype rows = sidebar(store, text);
        const double elapsed = milliseconds(timer);
        worst = std::max(worst, elapsed);
        std::printf(
            "filter %-12s %6lld rows  %.2f ms\n", qPrintable('"' + text + '"'), static_cast<long long>(rows), elapsed);
    }
    std::printf("filter worst: %.2f ms (aim: under 16 ms)\n", worst);
    ConfigEntryFilterService::shared().createRootPredicate(std::nullopt);

    timer.restart();
    const auto roots = fetch(store, FetchConfiguration<>::rootEntries());
    std::printf("rootEntries: %lld entries  %.2f ms\n", static_cast<long long>(roots.size()), milliseconds(timer));
    timer.restart();
    const auto sorted = fetch(store, FetchConfiguration<>::activeNonGroupEntriesSorted());
    std::printf("activeNonGroupEntriesSorted: %lld entries  %.2f ms\n", static_cast<long long>(sorted.size()),
        milliseconds(timer));

    timer.restart();
    QString text;
    const ConfigSourceMap sources;
    const ConfigWriter writer(sources);
    for (const ConfigEntry* entry : roots) {
        text += writer.entryText(*entry);
    }
    std::printf("configuration text of every entry: %lld characters  %.1f ms\n", static_cast<long long>(text.size()),
        milliseconds(timer));

    // The same model built with every change recorded for undo, as editing does.
    {
        Store recorded;
        timer.restart();
        build(recorded);
        recorded.processPendingChanges();
        std::printf("build with undo recorded: %.1f ms\n", milliseconds(timer));
        timer.restart();
        recorded.undoStack().undo();
        std::printf("undo of the whole build: %.1f ms (%lld entries left)\n", milliseconds(timer),
            static_cast<long long>(recorded.count(FetchRequest<ConfigEntry> {})));
    }
    return 0;
}
