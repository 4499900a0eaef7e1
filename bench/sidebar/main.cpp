// Opens a 10,000-host configuration (bench/config_roundtrip/generate-config.sh, with its first 1,000
// hosts saved into one collapsed group) in the sidebar, offscreen, and prints: the time from opening
// the file to the first painted sidebar, one filter keystroke (model and view updated and painted),
// selecting a host, expanding the group of 1,000, and the peak resident memory.
//
// Usage: bench_sidebar [path of generate-config.sh]   (run with a release build)

#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/SidebarView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1.0e6;
}

// Paints the widget as the screen would.
void paint(QWidget* widget)
{
    QCoreApplication::processEvents();
    (void)widget->grab();
}

ConfigEntry* find(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::entry(alias).fetchRequest)) {
        return entry;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    QApplication app(argc, argv);
    const QString generator = argc > 1
        ? QString::fromLocal8Bit(argv[1])
        : QStringLiteral(VELLORAN_SOURCE_DIR "/bench/config_roundtrip/generate-config.sh");
    QProcess generate;
    generate.start(QStringLiteral("sh"), { generator, QStringLiteral("10000") });
    if (!generate.waitForFinished(60000) || generate.exitCode() != 0) {
        std::fprintf(stderr, "cannot run %s\n", qPrintable(generator));
        return 1;
    }
    const QString path = home.filePath(QStringLiteral("config"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generate.readAllStandardOutput()) <= 0) {
            std::fprintf(stderr, "cannot write the configuration\n");
            return 1;
        }
    }
    QString groupKey;
    {
        // The first 1,000 hosts go into one group, saved into the file.
        ConfigFile document;
        document.read(path, QStringLiteral("SSH Config File"));
        ConfigEntryGroup* group = document.createGroupEntry(nullptr, ConfigEntryGroupMode::normal);
        group->setAlias(QStringLiteral("thousand"));
        for (int i = 0; i < 1000; ++i) {
            if (ConfigEntry* entry = find(document, QStringLiteral("h%1").arg(i))) {
                entry->setParentGroup(group);
            }
        }
        group->reorderChildEntries();
        document.save();
        groupKey = group->collapseKey();
    }
    Settings::manager().setCollapsedGroups({ groupKey });
    Settings::manager().setLastSelectedEntry(0);

    QElapsedTimer timer;
    timer.start();
    ConfigFile document;
    document.read(path, QStringLiteral("SSH Config File"));
    const double read = milliseconds(timer);
    MainWindowContext context;
    context.document = &document;
    context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(std::nullopt);
    SidebarView sidebar;
    sidebar.resize(280, 900);
    sidebar.setContext(context);
    sidebar.show();
    paint(&sidebar);
    const double firstPaint = milliseconds(timer);
    ConfigEntriesOutlineView* outline = sidebar.outlineView();
    ConfigEntryTreeController* model = sidebar.treeController();
    std::printf("rows at the top level: %d\n", model->rowCount());

    timer.restart();
    sidebar.setFilterText(QStringLiteral("h50"));
    paint(&sidebar);
    const double keystroke = milliseconds(timer);
    std::printf("rows after the filter: %d\n", outline->visibleRowCount());
    sidebar.setFilterText({});
    paint(&sidebar);

    timer.restart();
    sidebar.update();
    paint(&sidebar);
    const double repaint = milliseconds(timer);

    ConfigEntry* host = find(document, QStringLiteral("h5000"));
    timer.restart();
    outline->reveal(host);
    paint(&sidebar);
    const double select = milliseconds(timer);

    const QModelIndex group = model->indexOf(find(document, QStringLiteral("thousand")));
    timer.restart();
    outline->expand(group);
    paint(&sidebar);
    const double expand = milliseconds(timer);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("read the file:                 %8.1f ms\n", read);
    std::printf("first painted sidebar:         %8.1f ms (reading included)\n", firstPaint);
    std::printf("a repaint with no change:      %8.1f ms (part of each figure below)\n", repaint);
    std::printf("one filter keystroke:          %8.1f ms\n", keystroke);
    std::printf("selecting a host:              %8.1f ms\n", select);
    std::printf("expanding a group of 1,000:    %8.1f ms\n", expand);
    std::printf("peak resident memory:          %8.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
