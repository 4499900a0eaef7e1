#pragma once

#include "VelloranCore/Files/CommandLine.h"
#include "VelloranCore/Files/CommandOptionParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Reads a typed `ssh` command line into what a host entry holds: the destination, user and port, and
// each recognised flag as the configuration option that means the same to ssh, judged as ssh judges
// flags, -o options and the destination together in command-line order. Flags that ssh knows but that
// have no configuration form (and the target of -W), unknown flags and the remote command are kept in
// the entry's comment. The entry itself is made through the edit API (SSHCommandImport).
class SSHCommandLineParser {
public:
    struct Host {
        QString hostName;
        std::optional<QString> user;
    };

    // Parses the command ("ssh " is put in front when it does not start with it). Throws
    // AppError::noInputCommandForParse for an empty command and AppError::commandLineParseError for a
    // flag whose value is not acceptable or for a command holding a line break or a NUL character.
    explicit SSHCommandLineParser(const QString& cmd);

    // True when a destination was found.
    bool isValid() const { return host.has_value(); }
    // The options a new host entry gets, as configuration text: those of the keywords whose group a new
    // entry has, and the keys ssh knows beyond the vocabulary; the others (Protocol) are only shown in
    // the preview.
    QList<OptionsContent::Pair> entryOptions() const;
    // The result as configuration text: comment lines, the Host line and the options.
    QString description() const;

    QString cmd;
    QStringList arguments;
    QList<std::shared_ptr<CommandOptionParser>> parsers;
    std::optional<Host> host;
    std::optional<int> port;
    // The entry's host name when -o HostName=... names another one than the destination.
    std::optional<QString> hostName;
    QString comment;

private:
    void buildTable();
    void parse();
    // One -o value, applied as ssh applies a configuration line: the first value of a single-valued
    // option stays, repeatable options add up; a value ssh would refuse is only recorded.
    void applyExtraOption(const QString& value);
    // Passes every option through the value check as the file will hold it, refusing the command
    // (AppError::commandLineParseError) when one cannot be written so that ssh reads what it means.
    void admitValues(const QStringList& commandWords);

    std::shared_ptr<MultipleOption> m_login;
    std::shared_ptr<MultipleOption> m_port;
    std::shared_ptr<MultipleOption> m_extraOptions;
    std::shared_ptr<MultipleOption> m_stdioForward;
    // ssh flags without a configuration form here; they are recorded in the comment.
    QList<std::shared_ptr<Option>> m_unmapped;
    // The options the command line sets, entry fields (User, Port, HostName) taken out.
    OptionsContent m_content;
};

// Splits a command line into arguments as a POSIX shell does for quoting: blanks and tabs separate,
// single quotes keep everything literally, double quotes keep blanks, a backslash escapes the next
// character (inside double quotes only before «"», «\», «$» and «`»). An unclosed quote runs to the end.
QStringList splitCommandLine(const QString& text);

// The configuration value of an ssh -L or -R forwarding ("[bind:]port host:hostport", with socket paths
// and bracketed addresses as ssh reads them); none for an argument ssh would refuse.
std::optional<QString> forwardingValue(const QString& forward, bool remote);
