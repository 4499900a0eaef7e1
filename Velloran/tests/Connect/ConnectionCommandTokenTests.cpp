/*
 * Tests of the connection-command editor's tokens and drafts: how each kind of token displays and
 * edits, how a row of tokens travels through the clipboard as a JSON array under the token MIME
 * type with plain text beside it, and which drafts the editor refuses or lets be saved.
 * Table-driven cases run every token or draft through the same checks and put the case name in
 * each failure message.
 */
#include "Connect/ConnectionCommandDraft.h"
#include "Connect/ConnectionCommandToken.h"

#include "VelloranCore/Foundation/AppType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using Option = ConnectionCommand::Part::Option;
using Part = ConnectionCommand::Part;

// The MIME key under which write stores the JSON array of tokens and from which read looks for it
// first.
const QString tokenType = QString::fromLatin1(ConnectionCommandToken::mimeType);

TEST(ConnectionCommandToken, DisplayEditingAndMenuByKind)
{
    // editing is nullopt for value tokens, which are changed through their menu rather than as
    // text; menu says whether the token offers one.
    struct Case {
        const char* name;
        ConnectionCommandToken token;
        QString display;
        std::optional<QString> editing;
        bool menu;
    };
    const QString empty;
    // A bare value shows only its option name. A prefix or suffix wraps the name in braces, so
    // Part(user, "-l ", " ") shows "-l {user} ". Template tokens show the name but offer no menu,
    // and literals edit as their own text.
    const QList<Case> cases = {
        { "bare value", ConnectionCommandToken(Part(Option::passwordID, empty, empty)), "passwordID", std::nullopt,
            true },
        { "value with prefix", ConnectionCommandToken(Part(Option::passwordID, "-o ", empty)), "-o {passwordID}",
            std::nullopt, true },
        { "value with both", ConnectionCommandToken(Part(Option::user, "-l ", " ")), "-l {user} ", std::nullopt, true },
        { "template", ConnectionCommandToken(Part(Option::port, empty, empty), true), "port", std::nullopt, false },
        { "literal", ConnectionCommandToken(Part::string("ssh://")), "ssh://", QString("ssh://"), false },
        { "empty literal", ConnectionCommandToken(Part::string(empty)), "", QString(""), false },
        { "typed placeholder stays text", ConnectionCommandToken::fromEditingString("{alias}"), "{alias}",
            QString("{alias}"), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.token.displayString(), c.display) << c.name;
        EXPECT_EQ(c.token.editingString(), c.editing) << c.name;
        EXPECT_EQ(c.token.hasMenu(), c.menu) << c.name;
    }
    // Typed text is never parsed into a placeholder: "{alias}" becomes a literal string part, not
    // the alias option.
    EXPECT_EQ(ConnectionCommandToken::fromEditingString("{alias}").part.option, Option::string);
    EXPECT_FALSE(ConnectionCommandToken::fromEditingString("x").isTemplate);
}

TEST(ConnectionCommandToken, ClipboardCarriesTokensWithTextBeside)
{
    const QList<ConnectionCommandToken> row = {
        ConnectionCommandToken(Part::string("ssh ")),
        ConnectionCommandToken(Part(Option::port, "-p ", " "), true),
        ConnectionCommandToken(Part(Option::alias, "", "")),
    };
    QMimeData data;
    // The text rendering puts placeholders with a prefix or suffix in braces: "ssh " + ("-p "
    // {port} " ") + bare alias gives "ssh -p {port} alias".
    ConnectionCommandToken::write(row, &data);
    EXPECT_EQ(data.text(), QStringLiteral("ssh -p {port} alias"));
    const QJsonArray written = QJsonDocument::fromJson(data.data(tokenType)).array();
    ASSERT_EQ(written.size(), 3);
    // The JSON keeps isTemplate as it was; only read resets it, so pasted tokens always become
    // ordinary, editable ones.
    EXPECT_TRUE(written.at(1).toObject().value("isTemplate").toBool()) << "only reading clears the flag";

    const auto read = ConnectionCommandToken::read(&data);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->at(i).part, row.at(i).part);
        EXPECT_FALSE(read->at(i).isTemplate);
    }

    // An undecodable item between two good ones is skipped.
    QJsonArray mixed = written;
    // An item whose option the reader does not know. The array built below holds the good first
    // item, this bad one, and the good last item, so read returns 2 tokens rather than failing as
    // a whole.
    mixed.insert(1, QJsonObject { { "isTemplate", false }, { "part", QJsonObject { { "option", "shell" } } } });
    QMimeData withBad;
    withBad.setData(tokenType, QJsonDocument(QJsonArray { written.at(0), mixed.at(1), written.at(2) }).toJson());
    EXPECT_EQ(ConnectionCommandToken::read(&withBad).value_or(QList<ConnectionCommandToken>()).size(), 2);

    // Not an array under the type, or plain text only: one literal of the whole text.
    QMimeData foreign;
    // "{}" parses as an object, not an array, so read falls back to the plain text and wraps all
    // of it in a single literal.
    foreign.setData(tokenType, "{}");
    foreign.setText(QStringLiteral("ssh -p 22 web"));
    const auto literal = ConnectionCommandToken::read(&foreign);
    ASSERT_TRUE(literal && literal->size() == 1);
    EXPECT_EQ(literal->first().part, Part::string("ssh -p 22 web"));

    QMimeData nothing;
    // Neither the token type nor any text: read gives no value at all, not an empty list.
    EXPECT_FALSE(ConnectionCommandToken::read(&nothing));
}

TEST(ConnectionCommandDraft, RefusesLineBreaksAndUrlCommandsThatMakeNoUrl)
{
    // refused means problem() returns a message; nameText is checked for line breaks alongside the
    // tokens.
    struct Case {
        const char* name;
        QList<ConnectionCommandToken> tokens;
        bool isURL;
        QString nameText;
        bool refused;
    };
    const QString empty;
    const ConnectionCommandToken ssh(Part::string("ssh "));
    const ConnectionCommandToken alias(Part(Option::alias, empty, empty));
    // LF, CR or NUL is refused wherever it appears: in a literal, a prefix, a suffix or the name.
    // A URL command must render to something with a scheme, so a bare alias, or "ssh " followed by
    // an alias, marked as URL is refused.
    const QList<Case> cases = {
        { "command line", { ssh, alias }, false, "ssh", false },
        { "LF in a literal", { ConnectionCommandToken(Part::string("ssh x\ntouch /tmp/m ")), alias }, false, "n",
            true },
        { "CR in a prefix", { ssh, ConnectionCommandToken(Part(Option::port, "-p\r", empty)), alias }, false, "n",
            true },
        { "LF in a suffix", { ssh, ConnectionCommandToken(Part(Option::alias, empty, "\n")) }, false, "n", true },
        { "NUL in a literal", { ConnectionCommandToken(Part::string(QString("ssh") + QChar(0))), alias }, false, "n",
            true },
        { "LF in the name", { ssh, alias }, false, "a\nb", true },
        { "URL", { ConnectionCommandToken(Part::string("ssh://")), alias }, true, "u", false },
        { "URL with optional user and port",
            { ConnectionCommandToken(Part::string("ssh://")), ConnectionCommandToken(Part(Option::user, empty, "@")),
                ConnectionCommandToken(Part(Option::hostname, empty, empty)),
                ConnectionCommandToken(Part(Option::port, ":", empty)) },
            true, "u", false },
        { "URL without scheme", { alias }, true, "u", true },
        { "command line marked URL", { ssh, alias }, true, "u", true },
    };
    for (const Case& c : cases) {
        ConnectionCommandDraft draft(ConnectionCommand("id", c.nameText, {}, c.isURL));
        draft.tokens = c.tokens;
        EXPECT_EQ(draft.problem().has_value(), c.refused) << c.name;
    }

    // The refusal for a URL command that makes no URL quotes what a sample host, rendered here as
    // “example”, would turn into.
    ConnectionCommandDraft noUrl(ConnectionCommand("id", "n", { Part(Option::alias, empty, empty) }, true));
    EXPECT_TRUE(noUrl.problem().value_or(QString()).contains(QStringLiteral("“example”")))
        << "the message shows what a sample host renders to";
}

TEST(ConnectionCommandDraft, SaveNeedsANameAndTextAndKeepsTheId)
{
    const Part literal = Part::string("ssh");
    // canSave needs a non-empty name and at least one part with text: an empty name, no parts, or
    // a single empty literal all fail. The name is not trimmed, so blanks pass, and command()
    // returns the same id, name, parts and URL flag.
    EXPECT_FALSE(ConnectionCommandDraft(ConnectionCommand("id", "", { literal }, false)).canSave());
    EXPECT_FALSE(ConnectionCommandDraft(ConnectionCommand("id", "n", {}, false)).canSave());
    EXPECT_FALSE(ConnectionCommandDraft(ConnectionCommand("id", "n", { Part::string("") }, false)).canSave());
    const ConnectionCommandDraft blanks(ConnectionCommand("id", "  ", { literal }, false));
    EXPECT_TRUE(blanks.canSave()) << "a name of blanks counts";
    EXPECT_EQ(blanks.command(), ConnectionCommand("id", "  ", { literal }, false));

    // AppType is global, so the previous value is saved here and restored at the end.
    const std::optional<AppType> previous = AppType::current();
    AppType::setCurrent(AppType::directDownload);
    // A direct-download build starts new commands as empty command lines, and an App Store build
    // starts them as URL commands; each call makes a fresh id.
    const ConnectionCommand direct = ConnectionCommandDraft::newCommand();
    EXPECT_FALSE(direct.isURL());
    EXPECT_TRUE(direct.name().isEmpty() && direct.parts().empty());
    AppType::setCurrent(AppType::appStore);
    const ConnectionCommand sandboxed = ConnectionCommandDraft::newCommand();
    EXPECT_TRUE(sandboxed.isURL());
    EXPECT_NE(direct.id(), sandboxed.id());
    AppType::setCurrent(previous);
}

} // namespace
