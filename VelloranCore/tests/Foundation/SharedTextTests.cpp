#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Foundation/Utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// `size` characters at `from` in `buffer`, as a string over that buffer, which it keeps.
QString part(const QString& buffer, qsizetype from, qsizetype size)
{
    return Utils::sharedPart(buffer, QStringView(buffer).sliced(from, size));
}

// A text reads back as given whether it holds a buffer, a part of one wherever it stands there, a literal or
// nothing, also through copies and assignments between the kinds and after every other holder of the buffer
// let it go; no text and the empty text stay apart. It holds its buffer instead of a copy of its own, moves
// into a larger text that holds the same characters, and the buffer goes with the last holder.
TEST(SharedTextTest, ReadsBackAsGivenWhereverItsTextStood)
{
    // Records of a large file hold texts so: a QString would take 24 bytes, a std::optional of one 32.
    EXPECT_EQ(sizeof(SharedText), std::size_t(16));

    const QString line = QStringLiteral("    IdentityFile ~/.ssh/id_ed25519");
    const QString value = QStringLiteral("~/.ssh/id_1");
    QString emptied = QString::fromUtf8("x");
    emptied.chop(1);
    struct Case {
        const char* what;
        std::optional<QString> given;
    };
    std::vector<Case> cases = {
        { "none", std::nullopt },
        { "null", QString() },
        { "empty", QStringLiteral("") },
        { "emptied buffer", std::move(emptied) },
        { "literal", QStringLiteral("yes") },
        { "a literal, over no buffer", part(value, 0, value.size()) },
        { "buffer", QStringLiteral("deploy").repeated(3) },
        { "a buffer of its own", QString(value.constData(), value.size()) },
        { "end of a buffer", QString(line).remove(0, 17) },
        { "part of the line read", part(QString::fromUtf8("IdentityFile ~/.ssh/id_1 # the key"), 13, value.size()) },
        { "far into a long line", part(QString(70000, u'x') + value, 70000, value.size()) },
    };
    SharedText assigned(QStringLiteral("previous"));
    std::optional<QString> assignedText = QStringLiteral("previous");
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's text alone holds its buffer from here.
        std::optional<QString> given = std::move(c.given);
        const std::optional<QString> expected
            = given ? std::optional(QString(given->constData(), given->size())) : std::nullopt;
        ASSERT_FALSE(expected && expected->isNull());

        std::optional<SharedText> text(std::in_place, given ? SharedText(*given) : SharedText());
        if (given && given->isEmpty()) {
            EXPECT_EQ(text->text().data_ptr().d, nullptr) << "the empty text holds no buffer";
        } else if (given && given->data_ptr().d) {
            EXPECT_EQ(text->text().constData(), given->constData()) << "no copy of its own";
            EXPECT_FALSE(given->isDetached()) << "the text holds the buffer";
        }
        const SharedText copy = *text;
        text.reset();
        given.reset();
        EXPECT_EQ(copy.isNull(), !expected);
        EXPECT_EQ(copy.text().isNull(), !expected) << "no text reads null, a text never does";
        EXPECT_EQ(copy.text(), expected.value_or(QString()));
        EXPECT_EQ(copy.view(), QStringView(expected.value_or(QString())));

        const SharedText previous = assigned;
        assigned = copy;
        EXPECT_TRUE(assigned == copy);
        EXPECT_EQ(previous == assigned, assignedText == expected);
        assignedText = expected;

        std::optional<SharedText> kept(std::in_place, copy);
        std::optional<QString> rendering = QString::fromUtf8("Host h\n\tIdentityFile ") + expected.value_or(QString());
        kept->shareWithin(*rendering);
        EXPECT_TRUE(*kept == copy) << "reads the same";
        if (expected && !expected->isEmpty()) {
            EXPECT_EQ(kept->text().constData(), rendering->constData() + rendering->indexOf(*expected))
                << "in the rendering from now on";
        }
        const SharedText fromRendering = *kept;
        kept.reset();
        rendering.reset();
        EXPECT_EQ(fromRendering.text(), expected.value_or(QString())) << "the copy holds the rendering still";
    }
    EXPECT_FALSE(SharedText() == SharedText(QString())) << "no text is not the empty text";
}

} // namespace
