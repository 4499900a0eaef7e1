#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// The application's one table of named images. Each symbol has a raw name (stored in files, handed
// over D-Bus), an icon-theme name, and a drawing of our own bundled with the application. The symbols
// the desktop's icon theme has an icon for are drawn from the theme; our own symbols (the custom set),
// and every symbol the theme lacks, are drawn from the bundled image, recoloured from the palette like
// text. No symbol is ever without an image.
class ImageSymbol {
public:
    enum Case {
        ellipsisCircle,
        lockShield,
        squareAndArrowUp,
        textBadgePlus,
        plus,
        questionmarkCircle,
        squareAndPencil,
        folder,
        minusCircleFill,
        photo,
        arrowRightDocOnClipboard,
        sliderHorizontal3,
        trash,
        textBubble,
        textBubbleFill,
        calendarBadgePlus,
        qrcodeViewfinder,
        arrowUpRightSquareFill,
        exclamationmarkTriangle,
        applescript,
        infoCircle,
        docBadgeGearshape,
        lockDoc,
        arrowUpArrowDownSquare,
        chevronLeft,
        chevronRight,
        checkmark,
        multiply,
        arrowTriangle2Circlepath,
        eyeFill,
        sidebarLeft,
        terminal,
        terminalSlash,
        statusbar,
        optionsSSH,
        optionsUpdate,
        keysManager,
        sshCopyId,
        certificationAuthority,
        comment,
        revoked,
        customCommandURL,
        customCommandCMD,
        template_,
        includeGroup,
    };
    static constexpr int caseCount = includeGroup + 1;

    constexpr ImageSymbol(Case value)
        : m_case(value)
    {
    }

    // Every symbol, in declaration order.
    static QList<ImageSymbol> allCases();
    // The symbol whose raw name is exactly the text (case-sensitive, no trimming); none otherwise.
    static std::optional<ImageSymbol> fromRawValue(const QString& rawValue);
    // The symbols drawn only from our own images: terminal through includeGroup.
    static const QSet<ImageSymbol>& customSymbols();

    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    bool isCustom() const;
    // The freedesktop icon-theme name tried first; empty for the custom symbols and the few that no
    // theme names.
    QString themeName() const;
    // The resource path of the bundled drawing, "s_" followed by the raw name.
    QString bundledPath() const;

    // The image to show: the theme's icon when the theme has one, else the bundled drawing in the
    // palette's text colour.
    QIcon icon() const;
    // The bundled drawing alone, in the palette's text colour.
    QIcon bundledIcon() const;
    // The bundled drawing in one colour (an accent, a link colour).
    QIcon tintedIcon(const QColor& colour) const;

    // The icon of a raw name; a null icon for a name outside the table.
    static QIcon icon(const QString& rawValue);

    // The passphrase-strength meter for a level from 0 (nothing typed) to 5: a null icon for level 0
    // and for a level outside the range, the bundled meter image otherwise.
    static QIcon strengthIndicator(int level);
    static QString strengthIndicatorPath(int level);

    friend constexpr bool operator==(ImageSymbol a, ImageSymbol b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

size_t qHash(ImageSymbol symbol, size_t seed = 0) noexcept;

template <> struct std::hash<ImageSymbol> {
    std::size_t operator()(ImageSymbol symbol) const noexcept { return qHash(symbol); }
};
