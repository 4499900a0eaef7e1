#include "StandInTerminal.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

void writeProgram(const QString& path, const QByteArray& body)
{
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

StandInTerminal::StandInTerminal()
{
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QDir().mkpath(m_dir.filePath(QStringLiteral("log")));
    // record NAME ARGS...: one file per call holding the arguments, each ended by NUL.
    const QByteArray record = "record() { n=$1; shift; "
                              "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$STANDIN_LOG/.$n.$$\" && "
                              "mv \"$STANDIN_LOG/.$n.$$\" \"$STANDIN_LOG/$n.$(date +%s%N).$$\"; }\n";
    // STANDIN_TTY unset: the program runs as it is; "none": in a session without a terminal;
    // anything else: on a pseudo-terminal where that text is typed.
    // "enter": standard input is a pipe, as a terminal's would be a line the user has not typed yet:
    // the stand-in notes whether the program waits there after saying "Press Enter" ("waited") or
    // has ended ("closed"), then presses Enter; the record holds that word, the exit status and the
    // output.
    const QByteArray runProgram
        = "case \"${STANDIN_TTY-}\" in\n"
          "'') \"$@\" ;;\n"
          "none) setsid -w \"$@\" ;;\n"
          "enter) in=\"$STANDIN_LOG/.in.$$\"; out=\"$STANDIN_LOG/.out.$$\"; end=\"$STANDIN_LOG/.end.$$\"\n"
          "   mkfifo \"$in\"\n"
          "   { \"$@\"; echo $? > \"$end\"; } < \"$in\" > \"$out\" 2>&1 &\n"
          "   exec 3> \"$in\"\n"
          "   while [ ! -e \"$end\" ] && ! grep -q 'Press Enter' \"$out\" 2>/dev/null; do sleep 0.05; done\n"
          "   if [ -e \"$end\" ]; then held=closed; else held=waited; echo >&3; fi\n"
          "   exec 3>&-\n"
          "   wait\n"
          "   { echo \"$held\"; cat \"$end\"; cat \"$out\"; } > \"$STANDIN_LOG/.hold.$$\"\n"
          "   mv \"$STANDIN_LOG/.hold.$$\" \"$STANDIN_LOG/hold.$(date +%s%N).$$\" ;;\n"
          "*) printf '%s\\0' \"$@\" > \"$STANDIN_LOG/.argv.$$\"\n"
          "   printf '%s' \"$STANDIN_TTY\" | script -qec \"xargs -0 -a $STANDIN_LOG/.argv.$$ env\" "
          "/dev/null ;;\n"
          "esac\n"
          // A terminal's own status says that it opened, not how the program ended.
          "exit 0\n";
    writeProgram(bin + QStringLiteral("/gnome-terminal"),
        record + "record terminal \"$@\"\nwhile [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\nshift\n"
            + runProgram);
    writeProgram(bin + QStringLiteral("/konsole"),
        record + "record terminal \"$@\"\nwhile [ $# -gt 0 ] && [ \"$1\" != -e ]; do shift; done\nshift\n"
            + runProgram);
    // ssh -G is the real one's (with STANDIN_SSH_CONFIG as its configuration when set); the
    // password question names the user and host that it resolves, after the question of the first
    // ProxyJump host when there is one. As with the real ssh, the jump host's question comes from an
    // ssh of its own below this one (the stand-in run again with STANDIN_HOP_QUESTION).
    writeProgram(bin + QStringLiteral("/ssh"),
        "if [ -n \"${STANDIN_HOP_QUESTION-}\" ]; then \"$SSH_ASKPASS\" \"$STANDIN_HOP_QUESTION\"; exit; fi\n"
        "resolve() { if [ -n \"${STANDIN_SSH_CONFIG-}\" ]; then /usr/bin/ssh -F \"$STANDIN_SSH_CONFIG\" \"$@\"; "
        "else /usr/bin/ssh \"$@\"; fi; }\n"
        "if [ \"${1-}\" = -G ]; then resolve \"$@\"; exit; fi\n"
            + record
            + "env > \"$STANDIN_LOG/env.$$\"\n"
              "if [ -n \"$SSH_ASKPASS\" ]; then\n"
              "    resolved=$(resolve -G \"$@\" 2>/dev/null)\n"
              "    value() { printf '%s\\n' \"$resolved\" | sed -n \"s/^$1 //p\"; }\n"
              "    host=$(value hostkeyalias); [ -n \"$host\" ] || host=$(value hostname)\n"
              "    jump=$(value proxyjump); jump=${jump%%,*}\n"
              "    if [ -n \"$jump\" ]; then\n"
              "        STANDIN_HOP_QUESTION=\"${jump%:*}'s password: \" \"$0\" > \"$STANDIN_LOG/jumpanswer.$$\"\n"
              "    fi\n"
              "    \"$SSH_ASKPASS\" \"$(value user)@$host's password: \" > \"$STANDIN_LOG/answer.$$\"\n"
              "    cat /proc/[0-9]*/cmdline > \"$STANDIN_LOG/ps.$$\" 2>/dev/null\n"
              "fi\n"
              "record ssh \"$@\"\n"
              "exit \"${STANDIN_SSH_STATUS:-0}\"\n");
    writeProgram(
        bin + QStringLiteral("/ssh-copy-id"), record + "record copyid \"$@\"\nexit \"${STANDIN_COPYID_STATUS:-0}\"\n");

    m_savedPath = qgetenv("PATH");
    m_savedLog = qgetenv("STANDIN_LOG");
    qputenv("PATH", QFile::encodeName(bin) + ":" + m_savedPath);
    qputenv("STANDIN_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("log"))));
}

StandInTerminal::~StandInTerminal()
{
    qputenv("PATH", m_savedPath);
    if (m_savedLog.isEmpty()) {
        qunsetenv("STANDIN_LOG");
    } else {
        qputenv("STANDIN_LOG", m_savedLog);
    }
}

void StandInTerminal::uninstall(const QString& program)
{
    QFile::remove(m_dir.filePath(QStringLiteral("bin/") + program));
    // The test program's PATH holds none of the machine's terminals (TestSupport::TestWorld).
    EXPECT_TRUE(QStandardPaths::findExecutable(program).isEmpty()) << program.toStdString() << " is still found";
}

void StandInTerminal::useReal(const QString& program)
{
    QFile::remove(m_dir.filePath(QStringLiteral("bin/") + program));
    EXPECT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program.toStdString() << " is not installed";
}

void StandInTerminal::replace(const QString& program, const QByteArray& body)
{
    writeProgram(m_dir.filePath(QStringLiteral("bin/") + program), body);
}

QList<QStringList> StandInTerminal::records(const QString& program) const
{
    QList<QStringList> result;
    QDir log(m_dir.filePath(QStringLiteral("log")));
    for (const QString& name : log.entryList({ program + QStringLiteral(".*") }, QDir::Files, QDir::Name)) {
        const QByteArray data = TestSupport::readFile(log.filePath(name));
        QStringList arguments;
        for (const QByteArray& argument : data.split('\0')) {
            arguments << QString::fromUtf8(argument);
        }
        arguments.removeLast();
        result << arguments;
    }
    return result;
}

QList<QByteArray> StandInTerminal::files(const QString& prefix) const
{
    QList<QByteArray> result;
    QDir log(m_dir.filePath(QStringLiteral("log")));
    for (const QString& name : log.entryList({ prefix + QStringLiteral(".*") }, QDir::Files, QDir::Name)) {
        result << TestSupport::readFile(log.filePath(name));
    }
    return result;
}

void StandInTerminal::clear()
{
    QDir log(m_dir.filePath(QStringLiteral("log")));
    for (const QString& name : log.entryList(QDir::Files | QDir::Hidden)) {
        log.remove(name);
    }
}

QString StandInTerminal::markerPath() const
{
    return m_dir.filePath(QStringLiteral("marker"));
}
