/*
 * Checks the layout checker against small hand-built libraries and source texts, then checks the
 * project itself as the build and the README describe it. The parameterized suites hand
 * `faults()`, `coreFaults()` and `chainedArgLines()` lists made by the helpers `include()`,
 * `angled()`, `library()` and `module()`, and compare the messages found with a fragment that must
 * appear in exactly one of them. The tests at the end read the files the build wrote (named by the
 * `VELLORAN_*` macros), the README and the source tree. Each first asserts lower bounds on what it
 * read, so a missing or empty file fails rather than passing as a sound layout.
 */
#include "LayoutCheck.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using LayoutCheck::IncludeLine;
using LayoutCheck::Library;

namespace {

// A small application: A at the ground, B on A, C on B.
struct LayoutCase {
    // Printed for a failing case and, with its spaces turned to underscores, used as the test's
    // name, so it holds only letters and spaces.
    const char* name;
    QList<Library> libraries;
    // The README's layout table as `readmeOrder()` would give it, from the ground up.
    QStringList order;
    // A part of a fault expected; empty: none.
    QString fault;
    // How many faults are found: a cycle always has an arrow up as well.
    qsizetype count = 1;
};

// Found by argument-dependent lookup, so googletest prints a case by its name instead of dumping
// its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

IncludeLine include(const char* path)
{
    return { QStringLiteral("X.cpp"), 1, QString::fromLatin1(path) };
}

// The same line written in angle brackets, which the checker resolves only through the include
// roots.
IncludeLine angled(const char* path)
{
    return { QStringLiteral("X.cpp"), 1, QString::fromLatin1(path), true };
}

Library library(const char* concern, QStringList links, QList<IncludeLine> includes = {})
{
    // The target is "Velloran" followed by the concern: `library("B", { "VelloranA" })` is
    // VelloranB in folder B, linking the library `library("A", …)` builds. The shared calls start
    // empty.
    return { QStringLiteral("Velloran") + QLatin1String(concern), QString::fromLatin1(concern), links, includes, {} };
}

// The library with a line of Y.cpp that asks for the documents controller itself.
Library askingForDocuments(Library asking)
{
    // The file and line come back in the expected message, as "Y.cpp:7 calls
    // DocumentsController::shared()".
    asking.sharedCalls.append({ QStringLiteral("Y.cpp"), 7, QStringLiteral("DocumentsController::shared()") });
    return asking;
}

// The order of the three-library cases: A lowest, C on top.
const QStringList ground = { "VelloranA", "VelloranB", "VelloranC" };

class LayoutFaultTest : public testing::TestWithParam<LayoutCase> { };

TEST_P(LayoutFaultTest, FindsTheFault)
{
    const LayoutCase& c = GetParam();
    const QStringList found = LayoutCheck::faults(c.libraries, c.order);
    // An empty fault means the layout must hold: any message fails the case, and all of them are
    // printed.
    if (c.fault.isEmpty()) {
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        return;
    }
    // The count is checked as well, so a case also fails when it raises more messages than it
    // expects. The cycle case expects 2 because a cycle always holds an arrow up.
    EXPECT_EQ(found.size(), c.count) << found.join(QLatin1Char('\n')).toStdString();
    // `filter` keeps the messages containing the fragment (case-sensitive), so the fragment must
    // match exactly one of them.
    EXPECT_EQ(found.filter(c.fault).size(), 1) << found.join(QLatin1Char('\n')).toStdString();
}

// In "sound", C links both B and A, so it may include A/X.h and B/X.h. Qt6::Widgets, "Z.h", "X.h",
// QWidget and gtest name no concern, and "../../VelloranCore/Y.h" resolves outside Velloran/. The
// case "reached only through another library" shows that linking B does not let C include A.
// "through the link of another" resolves <A/../C/X.h> through A's include root to C's folder.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutFaultTest,
    testing::Values(
        LayoutCase { "sound",
            { library("A", { "Qt6::Widgets" }, { include("A/X.h"), include("VelloranCore/Y.h"), include("Z.h") }),
                library("B", { "VelloranA" }, { include("A/X.h") }),
                library("C", { "VelloranB", "VelloranA" },
                    { include("A/X.h"), include("B/X.h"), angled("A/X.h"), include("X.h"), angled("QWidget"),
                        angled("gtest/gtest.h"), include("../../VelloranCore/Y.h") }) },
            ground, {} },
        LayoutCase { "cycle",
            { library("A", { "VelloranC" }), library("B", { "VelloranA" }), library("C", { "VelloranB" }) }, ground,
            "cycle: VelloranA -> VelloranC -> VelloranB -> VelloranA", 2 },
        LayoutCase { "arrow up", { library("A", { "VelloranB" }), library("B", {}), library("C", { "VelloranB" }) },
            ground, "VelloranA links VelloranB, which does not stand below" },
        LayoutCase { "include of a concern not linked",
            { library("A", {}), library("B", {}, { include("A/X.h") }), library("C", {}) }, ground,
            "X.cpp:1 includes \"A/X.h\", but VelloranB does not link VelloranA" },
        LayoutCase { "include reached only through another library",
            { library("A", {}), library("B", { "VelloranA" }), library("C", { "VelloranB" }, { include("A/X.h") }) },
            ground, "VelloranC does not link VelloranA" },
        LayoutCase { "header spelled through the project root",
            { library("A", {}), library("B", { "VelloranA" }, { include("Velloran/A/X.h") }), library("C", {}) },
            ground, "spells \"Velloran/A/X.h\" through the project root; write \"A/X.h\"" },
        LayoutCase { "header in angle brackets of a concern not linked",
            { library("A", {}), library("B", {}, { angled("A/X.h") }), library("C", {}) }, ground,
            "X.cpp:1 includes <A/X.h>, but VelloranB does not link VelloranA" },
        LayoutCase { "header of a concern not linked relative to the including file",
            { library("A", {}, { include("../C/X.h") }), library("B", {}), library("C", {}) }, ground,
            "includes \"../C/X.h\", but VelloranA does not link VelloranC", 2 },
        LayoutCase { "header of a concern not linked through the link of another",
            { library("A", { "Qt6::Core" }, { angled("A/../C/X.h") }), library("B", {}), library("C", {}) }, ground,
            "includes <A/../C/X.h>, but VelloranA does not link VelloranC", 2 },
        LayoutCase { "header of a linked concern relative to the including file",
            { library("A", {}), library("B", { "VelloranA" }, { include("../A/X.h") }), library("C", {}) }, ground,
            "spells \"../A/X.h\" with a relative path; write \"A/X.h\"" },
        LayoutCase { "concern asking for the documents controller itself",
            { library("A", {}), askingForDocuments(library("B", { "VelloranA" })), library("C", {}) }, ground,
            "Y.cpp:7 calls DocumentsController::shared(): the wiring hands VelloranB what it needs of it" },
        LayoutCase { "application ground and wiring asking for the documents controller",
            { askingForDocuments(library("App", {})), askingForDocuments(library("Wiring", { "VelloranApp" })) },
            { "VelloranApp", "VelloranWiring" }, {} },
        LayoutCase { "library missing from the README", { library("A", {}), library("B", {}), library("C", {}) },
            { "VelloranA", "VelloranB" }, "VelloranC is not in the README's layout table" },
        LayoutCase { "README line without a library", { library("A", {}), library("B", {}), library("C", {}) },
            { "VelloranA", "VelloranGone", "VelloranB", "VelloranC" }, "lists VelloranGone, which is no library" }),
    [](const testing::TestParamInfo<LayoutCase>& info) {
        // Spaces become underscores because googletest takes only letters, digits and underscores
        // in a test's name.
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// The core at the ground: Foundation, then Model on it, then Reading on both.
struct CoreCase {
    // Unlike the layout cases, these names hold commas and apostrophes, so the name generator
    // below replaces every sign.
    const char* name;
    // From the ground up: a module's place in the list is its place in the order, with no separate
    // order.
    QList<Library> modules;
    // A part of the fault expected; empty: none.
    QString fault;
};

// Lets googletest print a core case by its name.
void PrintTo(const CoreCase& c, std::ostream* os)
{
    *os << c.name;
}

Library module(const char* folder, QStringList links, QList<IncludeLine> includes = {})
{
    // The target is "VelloranCore" followed by the folder: "Model" gives VelloranCoreModel, whose
    // concern is Model.
    return { QStringLiteral("VelloranCore") + QLatin1String(folder), QString::fromLatin1(folder), links, includes, {} };
}

QList<Library> core(QList<IncludeLine> readingIncludes, QStringList readingLinks = { "VelloranCoreModel" })
{
    // Reading links only Model by default, yet the sound case includes Foundation and
    // Platform/Foundation through Model's link to VelloranCoreFoundation and Foundation's link to
    // PlatformFoundation, and Platform/Store through Model's PlatformStore. This is how modules
    // reach headers through links.
    return { module("Foundation", { "Qt6::Core", "PlatformFoundation" }),
        module("Model", { "VelloranCoreFoundation", "PlatformStore" }),
        module("Reading", readingLinks, readingIncludes) };
}

// The project around the core: the platform's modules under their umbrella, the key vault, and the
// application's ground, one of its concerns and the program.
QList<Library> aroundTheCore()
{
    const auto library = [](const char* target, const char* folder, QStringList links = {}) {
        // Each concern is the folder from the project root, the form `coreFaults()` expects for
        // `others`.
        return Library { QString::fromLatin1(target), QString::fromLatin1(folder), links, {}, {} };
    };
    // The umbrella Platform links all three platform modules, so a module linking "Platform"
    // reaches Platform/System. VelloranApp, VelloranDetail and velloran are the application's:
    // including their headers is a fault even when linked.
    return { library("PlatformFoundation", "Platform/Foundation"), library("PlatformStore", "Platform/Store"),
        library("PlatformSystem", "Platform/System"),
        library("Platform", "Platform", { "PlatformFoundation", "PlatformStore", "PlatformSystem" }),
        library("Vaultine", "Vaultine", { "PlatformFoundation" }), library("VelloranApp", "Velloran/App"),
        library("VelloranDetail", "Velloran/Detail", { "VelloranApp" }),
        library("velloran", "Velloran", { "VelloranDetail" }) };
}

class CoreLayoutFaultTest : public testing::TestWithParam<CoreCase> { };

TEST_P(CoreLayoutFaultTest, FindsTheFault)
{
    const CoreCase& c = GetParam();
    // Every core case is checked against the same surroundings.
    const QStringList found = LayoutCheck::coreFaults(c.modules, aroundTheCore());
    if (c.fault.isEmpty()) {
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        return;
    }
    // Only the one matching message is required; the total number of messages is not compared
    // here.
    EXPECT_EQ(found.filter(c.fault).size(), 1) << found.join(QLatin1Char('\n')).toStdString();
}

// "module itself through another folder" resolves VelloranCore/Model/../Reading/X.h to Reading's
// own folder but faults the spelling. "header of the core's own folder outside its modules" names
// VelloranCore/tests, which no library holds. "module below, not linked" gives Reading no links,
// so Foundation is out of its reach although it stands below.
INSTANTIATE_TEST_SUITE_P(CoreLayouts, CoreLayoutFaultTest,
    testing::Values(CoreCase { "sound",
                        core({ include("VelloranCore/Reading/X.h"), include("VelloranCore/Model/X.h"),
                            include("VelloranCore/Foundation/X.h"), include("Platform/Foundation/X.h"),
                            include("Platform/Store/X.h"), angled("QString"), angled("QtCore/qstring.h"),
                            angled("sys/stat.h"), angled("openssl/evp.h"), angled("gtest/gtest.h"), include("X.h") }),
                        {} },
        CoreCase { "application header from the project root", core({ include("Velloran/App/FileManager.h") }),
            "includes \"Velloran/App/FileManager.h\", a header of the application (VelloranApp)" },
        CoreCase { "application header from the project root in angle brackets",
            core({ angled("Velloran/Detail/X.h") }), "includes <Velloran/Detail/X.h>, a header of the application" },
        CoreCase { "application header through its concern's include root", core({ include("App/FileManager.h") }),
            "includes \"App/FileManager.h\", a header of the application (VelloranApp)" },
        CoreCase { "application header through its concern's include root in angle brackets",
            core({ angled("Detail/X.h") }), "includes <Detail/X.h>, a header of the application (VelloranDetail)" },
        CoreCase { "application header relative to the including file",
            core({ include("../../Velloran/App/FileManager.h") }),
            "includes \"../../Velloran/App/FileManager.h\", a header of the application (VelloranApp)" },
        CoreCase { "application header through a folder of the core",
            core({ include("VelloranCore/Model/../../Velloran/App/X.h") }),
            "a header of the application (VelloranApp)" },
        CoreCase { "header of the program's own folder", core({ include("Velloran/Version.h") }),
            "includes \"Velloran/Version.h\", a header of the application (velloran)" },
        CoreCase { "application header even where the module links the application",
            core({ include("Velloran/App/X.h") }, { "VelloranCoreModel", "VelloranApp" }),
            "a header of the application (VelloranApp)" },
        CoreCase { "platform header not linked", core({ include("Platform/System/ChildProcess.h") }),
            "includes \"Platform/System/ChildProcess.h\", but VelloranCoreReading does not link PlatformSystem" },
        CoreCase { "platform header not linked, relative to the including file",
            core({ include("../../Platform/System/X.h") }), "but VelloranCoreReading does not link PlatformSystem" },
        CoreCase { "key vault header not linked", core({ angled("Vaultine/KeyStore.h") }),
            "includes <Vaultine/KeyStore.h>, but VelloranCoreReading does not link Vaultine" },
        CoreCase { "platform header reached through the platform's umbrella",
            core({ include("Platform/System/X.h"), include("Vaultine/X.h") },
                { "VelloranCoreModel", "Platform", "Vaultine" }),
            {} },
        CoreCase { "header of the core's own folder outside its modules", core({ include("VelloranCore/tests/X.h") }),
            "includes \"VelloranCore/tests/X.h\", which no library of the project holds" },
        CoreCase { "module above",
            { module("Foundation", {}),
                module("Model", { "VelloranCoreFoundation" }, { include("VelloranCore/Reading/X.h") }),
                module("Reading", { "VelloranCoreModel" }) },
            "includes \"VelloranCore/Reading/X.h\", but VelloranCoreReading stands above VelloranCoreModel" },
        CoreCase { "module itself through another folder", core({ include("VelloranCore/Model/../Reading/X.h") }),
            "spells \"VelloranCore/Model/../Reading/X.h\" other than from the project root" },
        CoreCase { "module above, relative to the including file",
            { module("Foundation", {}), module("Model", { "VelloranCoreFoundation" }, { include("../Reading/X.h") }),
                module("Reading", { "VelloranCoreModel" }) },
            "but VelloranCoreReading stands above VelloranCoreModel" },
        CoreCase { "module in angle brackets", core({ angled("VelloranCore/Model/X.h") }),
            "spells <VelloranCore/Model/X.h> other than from the project root" },
        CoreCase { "module below, not linked", core({ include("VelloranCore/Foundation/X.h") }, {}),
            "includes \"VelloranCore/Foundation/X.h\", but VelloranCoreReading does not link VelloranCoreFoundation" },
        CoreCase { "link up",
            { module("Foundation", { "VelloranCoreModel" }), module("Model", { "VelloranCoreFoundation" }),
                module("Reading", { "VelloranCoreModel" }) },
            "VelloranCoreFoundation links VelloranCoreModel, which does not stand below it" }),
    [](const testing::TestParamInfo<CoreCase>& info) {
        // Any sign that is not a letter or digit becomes an underscore: "platform header not
        // linked, relative…" becomes "platform_header_not_linked__relative…".
        QString name = QString::fromLatin1(info.param.name);
        for (QChar& c : name) {
            c = c.isLetterOrNumber() ? c : QLatin1Char('_');
        }
        return name.toStdString();
    });

TEST(LayoutCheck, ReadsTheLibrariesInTheREADMEsOrder)
{
    // Only first cells naming a target count. `VelloranCore/` and the header and separator rows
    // give nothing, and `VelloranWiring` stands outside a first cell.
    const QString readme = QStringLiteral("| folder | what it is |\n"
                                          "| `VelloranCore/` | the core |\n"
                                          "| library | folder | what it is |\n"
                                          "|---|---|---|\n"
                                          "| `VelloranApp` | `App/` | what every window builds on |\n"
                                          "| `VelloranDetail` | `Detail/` | the detail pane |\n"
                                          "| `velloran` | `main.cpp` | the program |\n"
                                          "The table names `VelloranWiring` in passing.\n");
    EXPECT_EQ(LayoutCheck::readmeOrder(readme), QStringList({ "VelloranApp", "VelloranDetail", "velloran" }));
}

TEST(LayoutCheck, ReadsIncludeLinesInQuotesAndAngleBrackets)
{
    // The folder and the file written into it are removed when `folder` goes out of scope.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("X.cpp"));
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("#include \"A/X.h\"\n"
                 "  #  include <../B/Y.h>\n"
                 "// #include \"C/Z.h\" in a comment\n"
                 "#include <QWidget>\n");
    source.close();
    const QList<IncludeLine> lines = LayoutCheck::includeLines(file);
    // An assertion, so a short list stops the test before the indexing below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].path, QStringLiteral("A/X.h"));
    EXPECT_FALSE(lines[0].angled);
    EXPECT_EQ(lines[1].path, QStringLiteral("../B/Y.h"));
    EXPECT_EQ(lines[1].line, 2);
    EXPECT_TRUE(lines[1].angled);
    EXPECT_EQ(lines[2].path, QStringLiteral("QWidget"));
}

// A source text and the lines where it chains an `.arg(` after another.
struct ChainCase {
    const char* name;
    const char* text;
    QList<int> lines;
};

void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainedArgTest : public testing::TestWithParam<ChainCase> { };

TEST_P(ChainedArgTest, FindsTheChainedSubstitutions)
{
    const ChainCase& c = GetParam();
    // The texts are byte literals and may hold UTF-8, such as the ellipsis the checker's messages
    // use.
    EXPECT_EQ(LayoutCheck::chainedArgLines(QString::fromUtf8(c.text)), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Sources, ChainedArgTest,
    testing::Values(ChainCase { "same line", "return tr(\"%1 took %2\").arg(alias).arg(count);\n", { 1 } },
        ChainCase { "next line",
            "return tr(\"%1 took %2 of %3\")\n"
            "    .arg(alias)\n"
            "    .arg(count)\n"
            "    .arg(limit);\n",
            { 3, 4 } },
        ChainCase { "after calls and a closing parenthesis in a literal",
            "const QString s = tr(\"%1 %2\").arg(named(list(a, b)), QStringLiteral(\")\"))\n"
            "    // the count\n"
            "    .arg(QString::number(n));\n",
            { 3 } },
        ChainCase { "after a raw literal and a character",
            "f(QStringLiteral(R\"x(%1 (\"%2\"))x\").arg(a, u')'  ) /* ) */ . arg (b));\n", { 1 } },
        ChainCase { "one substitution of several arguments",
            "return tr(\"%1 took %2\")\n"
            "    .arg(alias, QString::number(count));\n",
            {} },
        ChainCase { "substitutions in different strings",
            "s = tr(\"%1\").arg(a) + tr(\"%1\").arg(b);\n"
            "t = tr(\"%1 of %2\").arg(tr(\"%1\").arg(c), d);\n"
            "u = x.arg(1'000).size() > 0 ? y.arg(2) : z.arg(3);\n",
            {} },
        ChainCase { "chains in comments and literals",
            "// tr(\"%1 %2\").arg(a).arg(b)\n"
            "/* .arg(a)\n"
            "   .arg(b) */\n"
            "s = QStringLiteral(\".arg(a).arg(b)\") + QStringLiteral(R\"(.arg(a) \" .arg(b))\");\n",
            {} }),
    [](const testing::TestParamInfo<ChainCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

QString readme()
{
    // VELLORAN_SOURCE_DIR is a string literal joined to "/README.md" at compile time. An
    // unreadable README gives an empty text, so no order is read and `faults()` reports every
    // library as missing from the table.
    QFile file(QStringLiteral(VELLORAN_SOURCE_DIR "/README.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The application as built: its libraries stand in the README's order, link no cycle, include only
// the concerns they link, spelled one way, and no concern asks for the application object or the
// documents controller itself.
TEST(ApplicationLayout, HoldsTheREADMEsOrderAndItsIncludes)
{
    // `readLibraries` gives an empty list for a missing file, which the assertions below turn into
    // a failure.
    const QList<Library> libraries = LayoutCheck::readLibraries(QStringLiteral(VELLORAN_LIBRARIES_FILE));
    qsizetype includes = 0;
    qsizetype arrows = 0;
    for (const Library& library : libraries) {
        includes += library.includes.size();
        // Counts the links whose target contains "Velloran", the arrows between the project's
        // libraries; Qt and platform links are left out.
        arrows += library.links.filter(QStringLiteral("Velloran")).size();
    }
    // The check had something to check: every concern, the wiring and the program, their arrows and lines.
    ASSERT_GE(libraries.size(), 19);
    ASSERT_GE(arrows, 40);
    ASSERT_GE(includes, 1000);

    // The real order comes from the README's table, read from the ground up.
    const QStringList found = LayoutCheck::faults(libraries, LayoutCheck::readmeOrder(readme()));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The core as built: each module includes only itself and the modules below it that it reaches, and of the
// rest of the project only the libraries it links, never the application.
TEST(CoreLayout, ModulesIncludeOnlyTheModulesBelow)
{
    // Read from the ground up: the order of the modules is the order of the lines the build wrote.
    const QList<Library> modules = LayoutCheck::readLibraries(QStringLiteral(VELLORAN_CORE_MODULES_FILE));
    // The project's other libraries, the application's with their folders.
    QList<Library> others = LayoutCheck::readLibraries(QStringLiteral(VELLORAN_PROJECT_LIBRARIES_FILE));
    // Taken by value so the copy's concern can be rewritten from the project root: "App" becomes
    // "Velloran/App", and the program's empty concern becomes "Velloran".
    for (Library application : LayoutCheck::readLibraries(QStringLiteral(VELLORAN_LIBRARIES_FILE))) {
        application.concern = application.concern.isEmpty() ? QStringLiteral("Velloran")
                                                            : QStringLiteral("Velloran/") + application.concern;
        others.append(application);
    }
    ASSERT_GE(others.size(), 20);
    // Shows the project's libraries were read with their folders from the project root, not just
    // their targets.
    ASSERT_TRUE(std::any_of(others.begin(), others.end(),
        [](const Library& library) { return library.concern == QLatin1String("Platform/Store"); }));
    qsizetype includes = 0;
    for (const Library& module : modules) {
        includes += module.includes.size();
    }
    // The check had something to check: every module, from Foundation up, and their lines.
    ASSERT_GE(modules.size(), 7);
    // `coreFaults()` takes the first module as the ground, so the list must start at Foundation.
    ASSERT_EQ(modules.front().target, QStringLiteral("VelloranCoreFoundation"));
    ASSERT_GE(includes, 500);

    const QStringList found = LayoutCheck::coreFaults(modules, others);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// A folder of the application that holds sources is a library of its own.
TEST(ApplicationLayout, EveryFolderWithSourcesIsALibrary)
{
    // The program's concern is empty, which no folder's name equals.
    QSet<QString> concerns;
    for (const Library& library : LayoutCheck::readLibraries(QStringLiteral(VELLORAN_LIBRARIES_FILE))) {
        concerns.insert(library.concern);
    }
    const QDir application(QStringLiteral(VELLORAN_SOURCE_DIR "/Velloran"));
    const QStringList folders = application.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders) {
        // These two folders are exempt: they need not be libraries, whether or not they hold
        // sources.
        if (folder == QLatin1String("tests") || folder == QLatin1String("helpers")) {
            continue;
        }
        // Only the folder's own entries matching *.cpp or *.h are looked at, not those of its
        // subfolders.
        const bool holdsSources = !QDir(application.filePath(folder))
                                       .entryList({ QStringLiteral("*.cpp"), QStringLiteral("*.h") })
                                       .isEmpty();
        // Equality catches both directions: a folder with sources and no library, and a library
        // whose folder holds no sources.
        EXPECT_EQ(holdsSources, concerns.contains(folder)) << folder.toStdString();
    }
}

// No source of the programs and libraries chains an `.arg(` after another: an alias, a path or ssh's
// words holding "%1" would be rewritten by the next substitution.
TEST(SourceText, NoSubstitutionIsChainedAfterAnother)
{
    const QDir root(QStringLiteral(VELLORAN_SOURCE_DIR));
    QStringList found;
    int files = 0;
    // The project's top folders holding the programs and libraries, read recursively.
    for (const char* top : { "VelloranCore", "Velloran", "Vaultine", "Platform", "agent" }) {
        QDirIterator sources(root.filePath(QString::fromLatin1(top)),
            { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
        while (sources.hasNext()) {
            const QString path = root.relativeFilePath(sources.next());
            // A path with a "tests" folder anywhere in it is skipped, at any depth.
            if (path.split(QLatin1Char('/')).contains(QLatin1String("tests"))) {
                continue;
            }
            QFile source(root.filePath(path));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            // One message per chained line, naming the file by its path from the project root.
            for (const int line : LayoutCheck::chainedArgLines(QString::fromUtf8(source.readAll()))) {
                // The message itself substitutes path and line in one `.arg`, the form this test
                // asks for.
                found.append(QStringLiteral("%1:%2 chains an .arg( after another; write one .arg(a, b, …)")
                                 .arg(path, QString::number(line)));
            }
        }
    }
    // The check had something to read: every library and program.
    ASSERT_GE(files, 600);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
