/*
 * Checks the project's layout rules against its sources and a README, and returns every fault as a
 * readable string. readLibraries turns tab-separated records into Library values, filling each
 * one's include lines and shared-accessor calls by scanning its .cpp and .h sources. readmeOrder
 * pulls the order of the README's layout table, and faults checks the application's libraries
 * against that order, their links and their includes. coreFaults runs its own checks over the
 * core's modules, using their list order as levels and asking ProjectLibraries about headers
 * outside the core. chainedArgLines stands apart: it works on text that codeOnly has stripped of
 * comments and literals.
 */
#include "LayoutCheck.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace LayoutCheck {

namespace {

// Each match of `pattern` in the lines of the file, with the line's number; none when the file cannot
// be read.
void matchLines(const QString& file, const QRegularExpression& pattern,
    const std::function<void(const QRegularExpressionMatch&, int line)>& found)
{
    QFile source(file);
    // An unreadable file gives no call at all, so the lists built from it come back empty rather
    // than failing.
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QTextStream stream(&source);
    // Incremented before each match, so the first line of the file reports 1.
    int number = 0;
    while (!stream.atEnd()) {
        ++number;
        const QRegularExpressionMatch match = pattern.match(stream.readLine());
        if (match.hasMatch()) {
            found(match, number);
        }
    }
}

} // namespace

QList<IncludeLine> includeLines(const QString& file)
{
    // Capture 1 holds a quoted name and capture 2 an angled one, and only one can match, so an
    // empty capture 2 means the quoted form.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re"));
    QList<IncludeLine> lines;
    matchLines(file, include, [&](const QRegularExpressionMatch& match, int line) {
        const bool angled = match.capturedLength(2) > 0;
        lines.append({ file, line, match.captured(angled ? 2 : 1), angled });
    });
    return lines;
}

QList<SharedCall> sharedCalls(const QString& file)
{
    // Matches only the two qualified names followed, after optional space, by '('. The recorded
    // call appends "()", so a hit reads "AppDelegate::shared()" whatever arguments follow. Raw
    // lines are scanned, so matches inside comments or strings count too.
    static const QRegularExpression call(QStringLiteral(R"re(\b((?:AppDelegate|DocumentsController)::shared)\s*\()re"));
    QList<SharedCall> calls;
    matchLines(file, call, [&](const QRegularExpressionMatch& match, int line) {
        calls.append({ file, line, match.captured(1) + QStringLiteral("()") });
    });
    return calls;
}

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The word that ends just before `at` (letters, digits and '_').
QString wordBefore(const QString& text, qsizetype at)
{
    qsizetype start = at;
    // Walks left while the characters are word characters; a non-word character or the start of
    // the text just before `at` gives an empty word.
    while (start > 0 && isWordCharacter(text[start - 1])) {
        --start;
    }
    return text.mid(start, at - start);
}

// The text with comments and the insides of string and character literals made blanks, each line kept
// where it was: what is left is code.
QString codeOnly(const QString& text)
{
    // Characters are replaced one for one, so every offset and newline stays put and a position in
    // the result lies on the same line as in the input.
    QString code = text;
    const qsizetype size = text.size();
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < std::min(to, size); ++i) {
            // Newlines survive blanking, so a multi-line block comment or raw string still pushes
            // later code down by the same number of lines.
            if (code[i] != u'\n') {
                code[i] = u' ';
            }
        }
    };
    // The end of a quoted literal opened at `at`, after its closing quote; a backslash escapes the next
    // character.
    const auto quotedEnd = [&](qsizetype at) {
        const QChar quote = text[at];
        qsizetype i = at + 1;
        // An unterminated literal stops at the end of its line, so one stray quote cannot blank
        // the rest of the text. A backslash steps over two characters, so an escaped quote does
        // not close the literal.
        while (i < size && text[i] != quote && text[i] != u'\n') {
            i += text[i] == u'\\' ? 2 : 1;
        }
        // Clamped because a backslash as the last character steps i past size.
        return std::min(i + 1, size);
    };
    // A raw string is recognized only when the whole word before the quote is one of these, so an
    // identifier merely ending in R before a quote is treated as an ordinary string.
    static const QStringList rawPrefixes { QStringLiteral("R"), QStringLiteral("u8R"), QStringLiteral("uR"),
        QStringLiteral("UR"), QStringLiteral("LR") };
    qsizetype i = 0;
    while (i < size) {
        const QStringView rest = QStringView(text).sliced(i);
        // A character that opens no comment or literal advances the scan by one; each branch below
        // sets end past what it consumed.
        qsizetype end = i + 1;
        if (rest.startsWith(u"//")) {
            // A line comment runs up to its newline but not over it. With no newline it runs to
            // the end of the text.
            end = text.indexOf(u'\n', i);
            end = end < 0 ? size : end;
            blank(i, end);
        } else if (rest.startsWith(u"/*")) {
            end = text.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment blanks everything after it.
            end = end < 0 ? size : end + 2;
            blank(i, end);
        } else if (text[i] == u'"' && rawPrefixes.contains(wordBefore(text, i))) {
            const qsizetype open = text.indexOf(u'(', i);
            // The delimiter is the text between the quote and '('. For R"x(...)x" the closing
            // sequence sought is )x". With no '(' or no closing sequence, the rest of the text is
            // blanked.
            const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
            end = open < 0 ? size : text.indexOf(close, open);
            end = end < 0 ? size : end + close.size();
            // The prefix and both quotes stay as code, while the delimiter, the parentheses and
            // the contents are blanked.
            blank(i + 1, end - 1);
        } else if (text[i] == u'"') {
            end = quotedEnd(i);
            blank(i + 1, end - 1);
        } else if (text[i] == u'\'') {
            // A quote after a number's digits separates them (1'000); any other opens a character.
            const QString word = wordBefore(text, i);
            // An empty word (the quote follows a space or a symbol) or one starting with a letter,
            // like the u in u'x', opens a literal. For 1'000 the word is "1", so end stays one
            // past the quote and the digits remain code.
            if (word.isEmpty() || !word[0].isDigit()) {
                end = quotedEnd(i);
                blank(i + 1, end - 1);
            }
        }
        i = end;
    }
    return code;
}

} // namespace

QList<int> chainedArgLines(const QString& text)
{
    // Finds every call. The anchored pattern below asks only whether another `.arg(` follows next,
    // with spaces or newlines allowed in between.
    static const QRegularExpression arg(QStringLiteral(R"(\.\s*arg\s*\()"));
    static const QRegularExpression following(QStringLiteral(R"(\s*(\.\s*arg\s*\())"));
    // Scanning blanked text keeps parentheses and ".arg(" inside strings or comments from
    // counting.
    const QString code = codeOnly(text);
    QList<int> lines;
    for (const QRegularExpressionMatch& match : arg.globalMatch(code)) {
        // The end of this `.arg(…)`, past the parenthesis that closes it.
        qsizetype at = match.capturedEnd();
        // Counts from depth 1. The increment after the closing ')' leaves `at` one past it. An
        // unbalanced call runs to the end of the text, where no following call can match.
        for (int depth = 1; depth > 0 && at < code.size(); ++at) {
            depth += code[at] == u'(' ? 1 : code[at] == u')' ? -1 : 0;
        }
        const QRegularExpressionMatch next
            = following.match(code, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (next.hasMatch()) {
            lines.append(int(code.left(next.capturedStart(1)).count(u'\n')) + 1);
        }
    }
    return lines;
}

QList<Library> readLibraries(const QString& file)
{
    QList<Library> libraries;
    QFile records(file);
    if (!records.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return libraries;
    }
    QTextStream stream(&records);
    while (!stream.atEnd()) {
        // Each record has four tab-separated fields. A line with any other count, a blank one
        // included, is skipped silently.
        const QStringList fields = stream.readLine().split(QLatin1Char('\t'));
        if (fields.size() != 4) {
            continue;
        }
        // The fourth field, split at ';' with empty entries dropped, fills the third member. The
        // includes and shared calls start empty and are filled from the sources.
        Library library { fields[0], fields[1], fields[3].split(QLatin1Char(';'), Qt::SkipEmptyParts), {}, {} };
        // Sources are opened by the path as written, relative to the working directory unless
        // absolute. Only .cpp and .h files are scanned, and an unreadable one adds nothing.
        for (const QString& source : fields[2].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (source.endsWith(QLatin1String(".cpp")) || source.endsWith(QLatin1String(".h"))) {
                library.includes += includeLines(source);
                library.sharedCalls += sharedCalls(source);
            }
        }
        libraries.append(library);
    }
    return libraries;
}

QStringList readmeOrder(const QString& readme)
{
    // Matches a table row whose first cell is a backticked name: lowercase velloran, or Velloran
    // followed by letters. MultilineOption lets ^ match at each line's start, and rows naming
    // anything else are ignored.
    static const QRegularExpression row(
        QStringLiteral(R"(^\|\s*`(velloran|Velloran[A-Za-z]+)`\s*\|)"), QRegularExpression::MultilineOption);
    QStringList order;
    for (const QRegularExpressionMatch& match : row.globalMatch(readme)) {
        // Duplicates are kept, so faults can report a target listed more than once.
        order.append(match.captured(1));
    }
    return order;
}

namespace {

// Each cycle of arrows once, as "A -> B -> A", found by a depth-first walk.
QStringList cycles(const QList<Library>& libraries, const QHash<QString, QStringList>& arrows)
{
    // onPath marks the targets on the current walk and done marks those fully explored. An arrow
    // back to an onPath target closes a cycle.
    enum class Mark { unseen, onPath, done };
    QHash<QString, Mark> marks;
    QStringList path;
    QStringList found;
    std::function<void(const QString&)> visit = [&](const QString& target) {
        marks[target] = Mark::onPath;
        path.append(target);
        for (const QString& next : arrows.value(target)) {
            const Mark mark = marks.value(next, Mark::unseen);
            if (mark == Mark::onPath) {
                // The cycle is the path from the earlier occurrence of `next` to here, with `next`
                // added again to close it. Walking A, B, C and finding an arrow C to A gives "A ->
                // B -> C -> A".
                found.append((path.mid(path.indexOf(next)) << next).join(QLatin1String(" -> ")));
            } else if (mark == Mark::unseen) {
                visit(next);
            }
        }
        // Unwinding marks the target done, so later walks do not enter it again.
        path.removeLast();
        marks[target] = Mark::done;
    };
    // Walks start from each library in list order, so the order of the records decides which
    // rotation of a cycle is reported.
    for (const Library& library : libraries) {
        if (marks.value(library.target, Mark::unseen) == Mark::unseen) {
            visit(library.target);
        }
    }
    return found;
}

// The path from the project root of the header an include line of a library's source names, found as
// the compiler finds it: "." and ".." lead from the source's folder (Velloran/<Concern>), a concern's
// name through its include root, whose link leads to Velloran/<Concern> (so "A/../B" is Velloran/B),
// any other folder from the project root, and a bare quoted name lies beside the source. Empty for
// a header of no folder in angle brackets, which is the system's or a library's.
QString projectPath(const IncludeLine& include, const QString& concern, const QHash<QString, QString>& targetOfConcern)
{
    const QString home = concern.isEmpty() ? QStringLiteral("Velloran") : QStringLiteral("Velloran/") + concern;
    const QString first = include.path.section(QLatin1Char('/'), 0, 0);
    // With concern App, both "./X.h" and a bare quoted "X.h" give Velloran/App/X.h, and
    // "../Core/Y.h" gives Velloran/Core/Y.h.
    if (first == QLatin1String(".") || first == QLatin1String("..")
        || (!include.angled && !include.path.contains(QLatin1Char('/')))) {
        return QDir::cleanPath(home + QLatin1Char('/') + include.path);
    }
    if (!include.path.contains(QLatin1Char('/'))) {
        return {};
    }
    // "App/X.h", with App a known concern, gives Velloran/App/X.h. Any other first folder is taken
    // from the root as written, so "Velloran/App/X.h" gives the same path.
    if (targetOfConcern.contains(first)) {
        return QDir::cleanPath(QStringLiteral("Velloran/") + include.path);
    }
    return QDir::cleanPath(include.path);
}

} // namespace

QStringList faults(const QList<Library>& libraries, const QStringList& order)
{
    QStringList found;
    // Maps each concern to its target. Libraries with no concern are left out, and a repeated
    // concern keeps the last library listed.
    QHash<QString, QString> targetOfConcern;
    for (const Library& library : libraries) {
        if (!library.concern.isEmpty()) {
            targetOfConcern.insert(library.concern, library.target);
        }
    }
    QHash<QString, QStringList> arrows;
    for (const Library& library : libraries) {
        for (const QString& link : library.links) {
            // Only links naming a listed library's target become arrows, so outside libraries play
            // no part in the cycle, order or include checks.
            if (std::any_of(libraries.begin(), libraries.end(), [&](const Library& l) { return l.target == link; })) {
                arrows[library.target].append(link);
            }
        }
    }

    for (const QString& cycle : cycles(libraries, arrows)) {
        found.append(QStringLiteral("the libraries link in a cycle: %1").arg(cycle));
    }

    for (const Library& library : libraries) {
        // A target that is missing from the table and one listed twice both fail.
        if (order.count(library.target) != 1) {
            found.append(QStringLiteral("%1 is not in the README's layout table once").arg(library.target));
        }
    }
    for (const QString& target : order) {
        if (std::none_of(libraries.begin(), libraries.end(), [&](const Library& l) { return l.target == target; })) {
            found.append(QStringLiteral("the README's layout table lists %1, which is no library").arg(target));
        }
    }
    for (auto arrow = arrows.cbegin(); arrow != arrows.cend(); ++arrow) {
        const qsizetype from = order.indexOf(arrow.key());
        for (const QString& to : arrow.value()) {
            const qsizetype below = order.indexOf(to);
            // A link must point to a row earlier in the table than the linker. With A at index 2
            // linking B at index 0 nothing is reported, but with B at index 2 or later it is.
            // Targets missing from the table are skipped here, having been reported above.
            if (from >= 0 && below >= 0 && below >= from) {
                found.append(QStringLiteral("%1 links %2, which does not stand below it in the README's layout table")
                                 .arg(arrow.key(), to));
            }
        }
    }

    for (const Library& library : libraries) {
        for (const IncludeLine& include : library.includes) {
            const QStringList parts = projectPath(include, library.concern, targetOfConcern).split(QLatin1Char('/'));
            // Only headers resolving to Velloran/<known concern>/... are checked. System headers,
            // which resolve to an empty path, and folders of no concern are skipped.
            if (parts.size() < 3 || parts[0] != QLatin1String("Velloran") || !targetOfConcern.contains(parts[1])) {
                continue;
            }
            const QString where = QStringLiteral("%1:%2").arg(include.file).arg(include.line);
            // The suggested spelling is the path below Velloran, for example "Model/M.h" for
            // Velloran/Model/M.h.
            const QString plain = parts.mid(1).join(QLatin1Char('/'));
            const QString spelled = include.angled ? QStringLiteral("<%1>").arg(include.path)
                                                   : QStringLiteral("\"%1\"").arg(include.path);
            const QStringList written = include.path.split(QLatin1Char('/'));
            // A bare quoted name such as "X.h" has no "." part and passes both spelling checks.
            if (written[0] == QLatin1String("Velloran")) {
                found.append(
                    QStringLiteral("%1 spells %2 through the project root; write \"%3\"").arg(where, spelled, plain));
            } else if (written.contains(QLatin1String("..")) || written.contains(QLatin1String("."))) {
                found.append(
                    QStringLiteral("%1 spells %2 with a relative path; write \"%3\"").arg(where, spelled, plain));
            }
            // A library needs no link to include headers of its own concern.
            if (parts[1] == library.concern) {
                continue;
            }
            const QString& needed = targetOfConcern.value(parts[1]);
            // Only direct arrows count, so a library reached through another link is still
            // reported. A Ui library including "../Model/M.h" is first told to write "Model/M.h",
            // and then reported unless its target links Model's.
            if (!arrows.value(library.target).contains(needed)) {
                found.append(QStringLiteral("%1 includes %2, but %3 does not link %4")
                                 .arg(where, spelled, library.target, needed));
            }
        }
    }
    for (const Library& library : libraries) {
        // Only the App and Wiring concerns may call the shared accessors. Each call from any other
        // library is reported, one fault per call.
        if (library.concern == QLatin1String("App") || library.concern == QLatin1String("Wiring")) {
            continue;
        }
        for (const SharedCall& call : library.sharedCalls) {
            found.append(QStringLiteral("%1:%2 calls %3: the wiring hands %4 what it needs of it")
                             .arg(call.file)
                             .arg(call.line)
                             .arg(call.call, library.target));
        }
    }
    return found;
}

namespace {

// The project's libraries outside the core, by the folder each is made of, and what each module reaches
// of them through the links of every library.
class ProjectLibraries {
public:
    ProjectLibraries(const QList<Library>& modules, const QList<Library>& others)
        : m_others(others)
    {
        // Modules and other libraries share one link map, so reach follows paths through both.
        for (const Library& library : modules + others) {
            m_links.insert(library.target, library.links);
        }
        // The core's folder counts as part of the project even though no record in `others` names
        // it.
        m_folders.insert(QStringLiteral("VelloranCore"));
        for (const Library& library : others) {
            // Each other library's concern is a path from the project root. Its first folder
            // becomes a project folder, and for Velloran/X the name X becomes a concern that
            // headers can be spelled through.
            m_folders.insert(library.concern.section(QLatin1Char('/'), 0, 0));
            if (library.concern.startsWith(QLatin1String("Velloran/"))) {
                m_concerns.insert(library.concern.section(QLatin1Char('/'), 1, 1));
            }
        }
    }

    // The path from the project root of a header spelled through an application concern's include root
    // ("App/X.h" is Velloran/App/X.h); empty for any other spelling.
    QString throughConcern(const QString& path) const
    {
        return m_concerns.contains(path.section(QLatin1Char('/'), 0, 0)) ? QStringLiteral("Velloran/") + path
                                                                         : QString();
    }
    // True when the path from the project root lies in one of the project's folders.
    bool inProject(const QString& path) const { return m_folders.contains(path.section(QLatin1Char('/'), 0, 0)); }
    // The library whose folder holds the header, the innermost; none for a folder of no library.
    const Library* owner(const QString& path) const
    {
        const Library* found = nullptr;
        // Matching the concern plus '/' keeps Velloran/App from claiming Velloran/Application. The
        // longest matching concern wins, so a nested library owns its own headers.
        for (const Library& library : m_others) {
            if (path.startsWith(library.concern + QLatin1Char('/'))
                && (!found || library.concern.size() > found->concern.size())) {
                found = &library;
            }
        }
        return found;
    }
    // Every target `target` reaches through links, itself included.
    QSet<QString> reach(const QString& target) const
    {
        QSet<QString> reached { target };
        QStringList next { target };
        while (!next.isEmpty()) {
            // A worklist walk over every link with no level rule, so it also follows links among
            // the other libraries. Each target is queued once, which ends the walk even on cycles.
            for (const QString& link : m_links.value(next.takeLast())) {
                if (!reached.contains(link)) {
                    reached.insert(link);
                    next.append(link);
                }
            }
        }
        return reached;
    }

private:
    // Kept only to find a header's owner.
    QList<Library> m_others;
    // The links of every library, modules included, keyed by target.
    QHash<QString, QStringList> m_links;
    // First folders from the project root that belong to the project.
    QSet<QString> m_folders;
    // Names X for which a library's concern is Velloran/X.
    QSet<QString> m_concerns;
};

bool isApplication(const Library& library)
{
    // Application libraries are those whose concern is Velloran itself or lies under it.
    return library.concern == QLatin1String("Velloran") || library.concern.startsWith(QLatin1String("Velloran/"));
}

} // namespace

QStringList coreFaults(const QList<Library>& modules, const QList<Library>& others)
{
    const ProjectLibraries project(modules, others);
    QStringList found;
    QHash<QString, qsizetype> level;
    QHash<QString, QString> targetOfFolder;
    // A module's level is its index in `modules`, so a module may link and include only modules
    // listed before it.
    for (qsizetype i = 0; i < modules.size(); ++i) {
        level.insert(modules[i].target, i);
        targetOfFolder.insert(modules[i].concern, modules[i].target);
    }
    // What each module reaches through its links, itself included.
    QHash<QString, QSet<QString>> reached;
    // Memoized, and limited to links pointing to lower levels, so the recursion always descends
    // and ends. Upward links are reported separately and left out of the reach.
    std::function<const QSet<QString>&(const QString&)> reach = [&](const QString& target) -> const QSet<QString>& {
        if (!reached.contains(target)) {
            QSet<QString>& all = reached[target];
            all.insert(target);
            for (const Library& module : modules) {
                if (module.target != target) {
                    continue;
                }
                for (const QString& link : module.links) {
                    if (level.contains(link) && level.value(link) < level.value(target)) {
                        all.unite(reach(link));
                    }
                }
            }
        }
        return reached[target];
    };
    for (const Library& module : modules) {
        for (const QString& link : module.links) {
            // A link to itself, to a module at the same index or to a later one is reported. Links
            // to libraries outside the modules are not checked here.
            if (level.contains(link) && level.value(link) >= level.value(module.target)) {
                found.append(QStringLiteral("%1 links %2, which does not stand below it among the core's modules")
                                 .arg(module.target, link));
            }
        }
        const QString home = QStringLiteral("VelloranCore/") + module.concern;
        for (const IncludeLine& include : module.includes) {
            const QString first = include.path.section(QLatin1Char('/'), 0, 0);
            // As in projectPath, "." or ".." first, or a bare quoted name, resolves from the
            // module's folder VelloranCore/<concern>.
            const bool relative = first == QLatin1String(".") || first == QLatin1String("..")
                || (!include.angled && !include.path.contains(QLatin1Char('/')));
            const QString path = QDir::cleanPath(relative ? home + QLatin1Char('/') + include.path : include.path);
            const QStringList parts = path.split(QLatin1Char('/'));
            const QString where = QStringLiteral("%1:%2").arg(include.file).arg(include.line);
            const QString spelled = include.angled ? QStringLiteral("<%1>").arg(include.path)
                                                   : QStringLiteral("\"%1\"").arg(include.path);
            // Headers outside any core module's folder go here. A concern-rooted spelling such as
            // "App/X.h" is read through Velloran, and headers outside the project's folders, such
            // as Qt's, are skipped.
            if (parts.size() < 3 || parts[0] != QLatin1String("VelloranCore") || !targetOfFolder.contains(parts[1])) {
                const QString concernPath = relative ? QString() : project.throughConcern(include.path);
                const QString header = concernPath.isEmpty() ? path : concernPath;
                if (!project.inProject(header)) {
                    continue;
                }
                const Library* owner = project.owner(header);
                // An application header is reported whatever the links are, and so is a project
                // header that no library holds. Otherwise the owner must lie in the module's full
                // transitive reach.
                if (owner && isApplication(*owner)) {
                    found.append(QStringLiteral("%1 includes %2, a header of the application (%3): the core builds "
                                                "on nothing of the application")
                                     .arg(where, spelled, owner->target));
                } else if (!owner) {
                    found.append(
                        QStringLiteral("%1 includes %2, which no library of the project holds").arg(where, spelled));
                } else if (!project.reach(module.target).contains(owner->target)) {
                    found.append(QStringLiteral("%1 includes %2, but %3 does not link %4")
                                     .arg(where, spelled, module.target, owner->target));
                }
                continue;
            }
            // A bare name is the module's own header beside the file; any other form names the folder.
            const bool beside = !include.angled && !include.path.contains(QLatin1Char('/'));
            // Core headers must be written from the project root. From VelloranCore/Text,
            // "../Geometry/G.h" cleans to VelloranCore/Geometry/G.h, differs from its spelling,
            // and is reported with that path suggested. Angle brackets are reported even when the
            // path is already right.
            if (!beside && (include.angled || path != include.path)) {
                found.append(QStringLiteral("%1 spells %2 other than from the project root; write \"%3\"")
                                 .arg(where, spelled, path));
            }
            const QString& needed = targetOfFolder.value(parts[1]);
            // A module at a later index is reported as standing above. Otherwise the module must
            // reach it through downward links. Its own headers pass, since each module reaches
            // itself.
            if (level.value(needed) > level.value(module.target)) {
                found.append(QStringLiteral("%1 includes %2, but %3 stands above %4 among the core's modules")
                                 .arg(where, spelled, needed, module.target));
            } else if (!reach(module.target).contains(needed)) {
                found.append(QStringLiteral("%1 includes %2, but %3 does not link %4")
                                 .arg(where, spelled, module.target, needed));
            }
        }
    }
    return found;
}

} // namespace LayoutCheck
