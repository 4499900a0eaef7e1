#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

#include <QStringList>

class ConfigEntry;
class ConfigFile;
class SSHCommandLineParser;

// Makes the host an ssh command line describes, through EntryEdit: its alias, host name, user, port,
// comment and options pass the checks a typed value passes. All or nothing: when a value is refused, or
// ssh must judge one first, the document is left as it was. The import is one undo step.
class SSHCommandImport {
public:
    // The host of a valid parser, placed after `after`. `judged` holds the option lines ssh accepted
    // already; a result's `sshLine` is one more to ask ssh about (off the GUI thread) before the import
    // runs again with it.
    static EntryEdit::Result createHost(ConfigFile& document, ConfigEntry* after, const SSHCommandLineParser& parser,
        const QStringList& judged, ConfigEntry** created = nullptr);
};
