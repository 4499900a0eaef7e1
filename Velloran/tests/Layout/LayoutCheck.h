#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The application's libraries as the build declares them, read against the README's layout table.
namespace LayoutCheck {

// One `#include "…"` or `#include <…>` line of a library's sources.
struct IncludeLine {
    QString file;
    int line = 0;
    QString path;
    // Written in angle brackets: searched only along the include paths, never beside the file.
    bool angled = false;
};

// A line of a library's sources that asks for the application object or the documents controller
// itself (`AppDelegate::shared()`, `DocumentsController::shared()`).
struct SharedCall {
    QString file;
    int line = 0;
    QString call;
};

struct Library {
    QString target;
    // The folder of Velloran/ the library is made of; empty for the program.
    QString concern;
    // The targets it links (anything; only arrows between the libraries count).
    QStringList links;
    QList<IncludeLine> includes;
    QList<SharedCall> sharedCalls;
};

// The include lines of a source file, quoted and in angle brackets.
QList<IncludeLine> includeLines(const QString& file);
// The lines of a source file that call AppDelegate::shared() or DocumentsController::shared().
QList<SharedCall> sharedCalls(const QString& file);

// The lines of a source's text where an `.arg(` follows another `.arg(…)` of the same string, on its
// line or a later one. Each substitution replaces the lowest place marker left, so one chained after
// another replaces a "%1" the first one put in with outside text; `.arg(a, b)` substitutes at once.
// Comments and the insides of string and character literals are not read.
QList<int> chainedArgLines(const QString& text);

// The libraries the build wrote (a line per library: target, concern, sources, links; tab-separated,
// lists separated by ";"), each with the include lines of its sources. Empty when the file is missing.
QList<Library> readLibraries(const QString& file);

// The targets named in the first cell of a table row of the README (`VelloranX` or `velloran`), in the
// order the rows stand: the libraries from the ground up.
QStringList readmeOrder(const QString& readme);

// What is wrong with the libraries: a cycle of arrows, an arrow to a library that does not stand below
// in `order`, a library `order` leaves out or a line of `order` naming no library, an include of a
// concern the library does not link itself, and a concern's header spelled through the project root
// ("Velloran/<Concern>/…") or relative to the including file ("../<Concern>/…"), and a call of
// AppDelegate::shared() or DocumentsController::shared() outside App/ and Wiring/ (a concern is handed
// what it needs of them). Each include line is
// resolved to the folder it names as the compiler finds it, ".." included: a library's sources lie in
// Velloran/<Concern>/ and each concern's include root holds a link named for its folder. One message
// per fault; none when the layout holds.
QStringList faults(const QList<Library>& libraries, const QStringList& order);

// What is wrong with the core's modules, given from the ground up (a Library each, its concern the
// module's folder of VelloranCore/): a module that links one not below it, and an include line of a
// core header spelled other than "VelloranCore/<Module>/…" from the project root (or as a bare name,
// the module's own header beside the file), or naming a module that does not stand below it or that it
// does not reach through its links. `others` are the project's other libraries, each with its folder
// from the project root as its concern ("Platform/Store", "Velloran/App", "Velloran" for the program):
// an include line that names any header of the application (from the project root, through a
// concern's include root, in angle brackets or relative to the file) is a fault, and so is one that
// names a header of another folder of the project that no library the module reaches through its links
// holds. Headers of no folder of the project (the system's, Qt's, a third party's) are not looked at.
// One message per fault.
QStringList coreFaults(const QList<Library>& modules, const QList<Library>& others = {});

} // namespace LayoutCheck
