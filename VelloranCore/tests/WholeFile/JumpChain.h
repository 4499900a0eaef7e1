#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A jump chain as ssh runs it, followed without connecting anywhere. For a ProxyJump of hops
// `h1,…,hn` ssh runs `ssh [-l user] [-p port] [-J h1,…,hn-1] -W … hn` (user and port of hn as written),
// and fills in the tokens of that command only then: %h the host it connects to (its HostName, lower
// case), %n the name it was given, %p its port, %r its user, %k its HostKeyAlias or else the name, %%
// a percent sign. Before that it stops by itself ("jumphost loop") when hn as written, with its user
// and port, is the host it connects to, which `ssh -G` reports as well. Each hop is read with `ssh -G`
// and those options.
struct JumpChain {
    // Each hop: the name, and the options ssh is run with for it.
    struct Hop {
        QString name;
        QStringList options;
    };
    QList<Hop> hops;
    // A hop came back with the same name, options and reading: ssh would start hops without end.
    bool comesBack = false;
    // ssh refused a hop (its own jump-host stop, a token it cannot fill, a file it refuses): the
    // chain ends there with an error.
    bool refused = false;

    // The text ssh runs for a jump host, with its tokens filled in; none for a token ssh does not
    // know there, which stops it.
    static std::optional<QString> filled(const QString& text, const QHash<QChar, QString>& tokens)
    {
        QString result;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'%') {
                result += text[i];
                continue;
            }
            if (i + 1 == text.size()) {
                return std::nullopt;
            }
            const QChar letter = text[++i];
            if (letter == u'%') {
                result += u'%';
            } else if (tokens.contains(letter)) {
                result += tokens.value(letter);
            } else {
                return std::nullopt;
            }
        }
        return result;
    }

    // `ssh(name, options)` is what `ssh -G <options> <name>` prints, with a line "status <code>". A chain
    // of more than `steps` hops is taken as one that comes back.
    static JumpChain follow(const std::function<QString(const QString& name, const QStringList& options)>& ssh,
        const QString& start, int steps = 16)
    {
        JumpChain chain;
        QStringList seen;
        Hop hop { start, {} };
        for (int step = 0; step < steps; ++step) {
            chain.hops.append(hop);
            const QString output = ssh(hop.name, hop.options);
            if (!output.contains(QStringLiteral("\nstatus 0\n"))) {
                chain.refused = true;
                return chain;
            }
            QHash<QString, QString> printed;
            for (const QString& line : output.split(u'\n')) {
                printed.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
            }
            const QString host = printed.value(QStringLiteral("hostname"));
            const QString user = printed.value(QStringLiteral("user"));
            const QString port = printed.value(QStringLiteral("port"));
            const QString jump = printed.value(QStringLiteral("proxyjump"));
            const QString identity
                = hop.name + u'\n' + hop.options.join(u' ') + u'\n' + host + u'\n' + user + u'\n' + port + u'\n' + jump;
            if (seen.contains(identity)) {
                chain.comesBack = true;
                return chain;
            }
            seen.append(identity);
            if (jump.isEmpty() || jump.compare(u"none", Qt::CaseInsensitive) == 0) {
                return chain;
            }
            // ssh prints the earlier hops as written and the last one as user@host:port.
            const qsizetype comma = jump.lastIndexOf(u',');
            const QString earlier = comma < 0 ? QString() : jump.left(comma);
            QString last = jump.mid(comma + 1);
            QString jumpUser;
            QString jumpPort;
            if (last.contains(u'@')) {
                jumpUser = last.section(u'@', 0, -2);
                last = last.section(u'@', -1);
            }
            if (last.contains(u':')) {
                jumpPort = last.section(u':', -1);
                last = last.section(u':', 0, -2);
            }
            const QString keyAlias = printed.value(QStringLiteral("hostkeyalias"));
            const QHash<QChar, QString> tokens { { u'h', host }, { u'n', hop.name }, { u'p', port }, { u'r', user },
                { u'k', keyAlias.isEmpty() ? hop.name : keyAlias } };
            Hop next;
            const std::optional<QString> name = filled(last, tokens);
            if (!name) {
                chain.refused = true;
                return chain;
            }
            next.name = *name;
            if (!jumpUser.isEmpty()) {
                const std::optional<QString> filledUser = filled(jumpUser, tokens);
                if (!filledUser) {
                    chain.refused = true;
                    return chain;
                }
                next.options << QStringLiteral("-l") << *filledUser;
            }
            if (!jumpPort.isEmpty()) {
                next.options << QStringLiteral("-p") << jumpPort;
            }
            if (!earlier.isEmpty()) {
                const std::optional<QString> filledEarlier = filled(earlier, tokens);
                if (!filledEarlier) {
                    chain.refused = true;
                    return chain;
                }
                next.options << QStringLiteral("-J") << *filledEarlier;
            }
            hop = next;
        }
        chain.comesBack = true;
        return chain;
    }
};

// True when the chain from `start` comes back to a hop already in it.
inline bool chainComesBack(
    const std::function<QString(const QString& name, const QStringList& options)>& ssh, const QString& start)
{
    return JumpChain::follow(ssh, start).comesBack;
}
