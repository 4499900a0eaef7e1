/*
 * Keeps a table of image symbols, indexed by case, that pairs each symbol's raw name with its
 * icon-theme name. Lookups by raw name go through a hash built once on first use. `icon()` uses
 * the desktop theme's icon when the symbol has a theme name and the theme has that icon; otherwise
 * it draws the bundled SVG resource through `TemplateIconEngine`. Every path that loads a bundled
 * image first makes sure the resource file is initialised. Strength-meter images follow the same
 * route with their own colours.
 */
#include "Components/ImageSymbol.h"

#include "Components/TemplateIconEngine.h"

#include <QHash>
#include <QHashFunctions>
#include <QStringList>

#include <array>

// The static flag makes `Q_INIT_RESOURCE` run only on the first call.
static void initComponentsResources()
{
    // The resources live in a static library: referencing them keeps them linked in.
    static const bool done = [] {
        Q_INIT_RESOURCE(components);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// A row of the table. An empty `themeName` means `icon()` never asks the theme and always uses the
// bundled drawing.
struct Entry {
    const char* rawValue;
    const char* themeName;
};

// In declaration order. Theme names are freedesktop standard icon names or the names the
// common themes (Adwaita, Breeze) share; a symbol with no fitting theme name is always our drawing.
constexpr std::array<Entry, ImageSymbol::caseCount> entries = { {
    { "ellipsis.circle", "view-more" },
    { "lock.shield", "security-high" },
    { "square.and.arrow.up", "document-send" },
    { "text.badge.plus", "insert-text" },
    { "plus", "list-add" },
    { "questionmark.circle", "help-contents" },
    { "square.and.pencil", "document-edit" },
    { "folder", "folder" },
    { "minus.circle.fill", "list-remove" },
    { "photo", "image-x-generic" },
    { "arrow.right.doc.on.clipboard", "edit-paste" },
    { "slider.horizontal.3", "preferences-system" },
    { "trash", "user-trash" },
    { "text.bubble", "" },
    { "text.bubble.fill", "" },
    { "calendar.badge.plus", "appointment-new" },
    { "qrcode.viewfinder", "" },
    { "arrow.up.right.square.fill", "" },
    { "exclamationmark.triangle", "dialog-warning" },
    { "applescript", "text-x-script" },
    { "info.circle", "dialog-information" },
    { "doc.badge.gearshape", "document-properties" },
    { "lock.doc", "" },
    { "arrow.up.arrow.down.square", "view-sort-ascending" },
    { "chevron.left", "go-previous" },
    { "chevron.right", "go-next" },
    { "checkmark", "object-select" },
    { "multiply", "window-close" },
    { "arrow.triangle.2.circlepath", "view-refresh" },
    { "eye.fill", "view-reveal" },
    { "sidebar.left", "sidebar-show" },
    { "terminal", "" },
    { "terminal_slash", "" },
    { "statusbar", "" },
    { "options_ssh", "" },
    { "options_update", "" },
    { "keys_manager", "" },
    { "ssh_copy_id", "" },
    { "kh_cert_authority", "" },
    { "kh_comment", "" },
    { "kh_revoked", "" },
    { "cc_url", "" },
    { "cc_cmd", "" },
    { "template", "" },
    { "include_group", "" },
} };

// The highest level `strengthIndicatorPath` accepts; valid levels are 1 to 5.
constexpr int strengthLevels = 5;

} // namespace

// This relies on the cases being numbered without gaps from 0 to `caseCount - 1`.
QList<ImageSymbol> ImageSymbol::allCases()
{
    QList<ImageSymbol> cases;
    cases.reserve(caseCount);
    for (int i = 0; i < caseCount; ++i) {
        cases.append(ImageSymbol(static_cast<Case>(i)));
    }
    return cases;
}

std::optional<ImageSymbol> ImageSymbol::fromRawValue(const QString& rawValue)
{
    // Built on first call from the table; each raw name maps to the case at the same position.
    static const QHash<QString, Case> byName = [] {
        QHash<QString, Case> names;
        for (int i = 0; i < caseCount; ++i) {
            names.insert(QString::fromLatin1(entries.at(static_cast<size_t>(i)).rawValue), static_cast<Case>(i));
        }
        return names;
    }();
    const auto found = byName.constFind(rawValue);
    if (found == byName.constEnd()) {
        return std::nullopt;
    }
    return ImageSymbol(*found);
}

const QSet<ImageSymbol>& ImageSymbol::customSymbols()
{
    static const QSet<ImageSymbol> symbols = [] {
        QSet<ImageSymbol> set;
        // The range relies on `terminal` through `includeGroup` being contiguous in the enum.
        for (int i = terminal; i <= includeGroup; ++i) {
            set.insert(ImageSymbol(static_cast<Case>(i)));
        }
        return set;
    }();
    return symbols;
}

QString ImageSymbol::rawValue() const
{
    // The table is indexed by case, so its rows must stay in enum order; `at` throws for an index
    // outside the table.
    return QString::fromLatin1(entries.at(static_cast<size_t>(m_case)).rawValue);
}

bool ImageSymbol::isCustom() const
{
    return customSymbols().contains(*this);
}

QString ImageSymbol::themeName() const
{
    // Custom symbols return an empty name even if their row had one, which makes `icon()` fall
    // back to the bundled drawing.
    return isCustom() ? QString() : QString::fromLatin1(entries.at(static_cast<size_t>(m_case)).themeName);
}

QString ImageSymbol::bundledPath() const
{
    // For example, `folder` gives ":/components/images/s_folder.svg".
    return QStringLiteral(":/components/images/s_") + rawValue() + QStringLiteral(".svg");
}

namespace {

// Whether the icon theme has an icon of the name, asked once while the theme and its search paths stay the
// same: a theme without it is searched for it on disk at each question, and the sidebar asks for every row
// it paints.
bool themeHasIcon(const QString& name)
{
    // `theme` is the key the cached answers belong to: the theme names followed by the search
    // paths.
    struct Answers {
        QStringList theme;
        QHash<QString, bool> byName;
    };
    // `thread_local` gives each thread its own cache, so no locking is needed.
    thread_local Answers answers;
    const QStringList theme = QStringList { QIcon::themeName(), QIcon::fallbackThemeName() } + QIcon::themeSearchPaths()
        + QIcon::fallbackSearchPaths();
    // Any change to a theme name or search path drops every cached answer.
    if (theme != answers.theme) {
        answers = { theme, {} };
    }
    if (const auto found = answers.byName.constFind(name); found != answers.byName.cend()) {
        return *found;
    }
    const bool has = QIcon::hasThemeIcon(name);
    answers.byName.insert(name, has);
    return has;
}

} // namespace

QIcon ImageSymbol::icon() const
{
    const QString name = themeName();
    if (!name.isEmpty() && themeHasIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return bundledIcon();
}

QIcon ImageSymbol::bundledIcon() const
{
    initComponentsResources();
    // `QIcon` takes ownership of the engine passed to it.
    return QIcon(new TemplateIconEngine(bundledPath(), TemplateIconEngine::Colouring::palette));
}

QIcon ImageSymbol::tintedIcon(const QColor& colour) const
{
    initComponentsResources();
    return QIcon(new TemplateIconEngine(bundledPath(), TemplateIconEngine::Colouring::tint, colour));
}

QIcon ImageSymbol::icon(const QString& rawValue)
{
    const std::optional<ImageSymbol> symbol = fromRawValue(rawValue);
    return symbol ? symbol->icon() : QIcon();
}

QString ImageSymbol::strengthIndicatorPath(int level)
{
    // For example, level 0 or 6 gives an empty path, and level 3 gives
    // ":/components/images/strength_indicator_3.svg".
    if (level < 1 || level > strengthLevels) {
        return QString();
    }
    return QStringLiteral(":/components/images/strength_indicator_%1.svg").arg(level);
}

QIcon ImageSymbol::strengthIndicator(int level)
{
    const QString path = strengthIndicatorPath(level);
    if (path.isEmpty()) {
        return QIcon();
    }
    initComponentsResources();
    return QIcon(new TemplateIconEngine(path, TemplateIconEngine::Colouring::own));
}

size_t qHash(ImageSymbol symbol, size_t seed) noexcept
{
    // Hashing the raw name agrees with `operator==`, since equal cases have equal raw names.
    return qHash(symbol.rawValue(), seed);
}
