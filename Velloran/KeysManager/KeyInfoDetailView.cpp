/*
 * Shows one KeyEntry that was read beforehand, so nothing here reads the key's files. setKey
 * stores the entry and rebuilds the whole layout: a header with title and badges, the problem or
 * comment rows, the creation date, the key file with its reveal button, then one FingerprintView
 * per hash. FingerprintView keeps both forms of its fingerprint and opens the random art in a
 * popup on demand. The copy and reveal actions use the stored entry when they run, and the test
 * accessors find widgets by object name or type.
 */
#include "KeysManager/KeyInfoDetailView.h"

#include "App/FileManager.h"
#include "Components/ImageSymbol.h"
#include "Components/Label.h"
#include "Components/PlainText.h"
#include "Components/WithTrailingButtonViewModifier.h"

#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/FingerprintHashFunction.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The object name "badge" is what badges() looks for; the outline keeps its alpha, so QColor(255,
// 0, 0, 128) becomes "#80ff0000".
QLabel* badge(const QString& text, const QColor& outline, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("badge"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { border: 2px solid %1; border-radius: 4px; padding: 2px 8px; }")
                             .arg(outline.name(QColor::HexArgb)));
    return label;
}

void clear(QLayout* layout)
{
    // takeAt(0) returns null once the layout is empty, which ends the loop; a widget's item is
    // deleted along with the widget, and spacers and stretches are deleted as plain items.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            delete widget;
            delete item;
        } else if (QLayout* child = item->layout()) {
            // A nested layout is its own item.
            clear(child);
            delete child;
        } else {
            delete item;
        }
    }
}

} // namespace

FingerprintView::FingerprintView(
    const QString& label, const QString& fingerprint, const QString& visualFingerprint, QWidget* parent)
    : QWidget(parent)
    , m_fingerprint(fingerprint)
    , m_visual(visualFingerprint)
    , m_button(new QToolButton(this))
{
    // The hash label is part of the object name, so each row can be found on its own.
    setObjectName(QStringLiteral("fingerprint") + label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    auto* text = new QLabel(fingerprint, this);
    text->setObjectName(QStringLiteral("fingerprintText"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    m_button->setObjectName(QStringLiteral("showRandomArt"));
    m_button->setAutoRaise(true);
    m_button->setIcon(ImageSymbol(ImageSymbol::qrcodeViewfinder).tintedIcon(palette().color(QPalette::Link)));
    m_button->setToolTip(tr("Show the random art of the fingerprint"));
    m_button->setAccessibleName(tr("Show the random art of the fingerprint"));
    layout->addWidget(m_button);
    layout->addStretch(1);
    // Every click builds a fresh popup; the popup deletes itself when closed, so closed popups do
    // not pile up.
    connect(m_button, &QToolButton::clicked, this, [this] { showVisual(); });
}

QWidget* FingerprintView::showVisual()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("randomArtPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    auto* art = new QLabel(m_visual, popup);
    art->setObjectName(QStringLiteral("randomArt"));
    art->setTextFormat(Qt::PlainText);
    // A fixed-width font keeps the random art's columns lined up.
    art->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(art);
    popup->adjustSize();
    // Placed with its top-left corner at the button's top-right corner.
    popup->move(m_button->mapToGlobal(QPoint(m_button->width(), 0)));
    popup->show();
    return popup;
}

KeyInfoDetailView::KeyInfoDetailView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("keyInfoDetailView"));
    m_layout->setSpacing(4);
    m_layout->setContentsMargins(16, 16, 16, 16);
    setMinimumWidth(500);
}

void KeyInfoDetailView::setKey(const std::optional<KeyEntry>& key)
{
    m_key = key;
    rebuild();
}

void KeyInfoDetailView::rebuild()
{
    // Every widget of the previous key goes first; with no key only a stretch is left, so the
    // panel is blank.
    clear(m_layout);
    if (!m_key) {
        m_layout->addStretch(1);
        return;
    }
    const KeyEntry& key = *m_key;
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(key.info.title(), this);
    title->setObjectName(QStringLiteral("keyTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    // The title is 1.6 times the default size, e.g. 10 pt becomes 16 pt.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch(1);
    // An unread key gets one red badge whose tooltip is the problem; a read key gets its type
    // upper-cased and, when the type reports one, its size in bits.
    if (!key.publicKey) {
        QLabel* invalid = badge(tr("INVALID KEY"), QColor(255, 0, 0, 128), this);
        QPalette red = invalid->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        invalid->setPalette(red);
        invalid->setToolTip(PlainText::toolTip(key.problem));
        header->addWidget(invalid);
    } else {
        const QColor outline = palette().color(QPalette::PlaceholderText);
        header->addWidget(badge(key.publicKey->type().sshKeygenType().toUpper(), outline, this));
        if (const std::optional<int> bits = key.publicKey->type().sizeInBits()) {
            header->addWidget(badge(QString::number(*bits), outline, this));
        }
    }
    m_layout->addLayout(header);
    m_layout->addSpacing(8);
    // The problem row appears only for an unread key whose problem text is non-empty.
    if (!key.publicKey && !key.problem.isEmpty()) {
        auto* problem
            = new Label([] { return ImageSymbol(ImageSymbol::exclamationmarkTriangle).icon(); }, key.problem, this);
        problem->setObjectName(QStringLiteral("keyProblem"));
        m_layout->addWidget(problem);
    }
    if (const std::optional<QString> subTitle = key.subTitle()) {
        auto* comment = new Label([] { return ImageSymbol(ImageSymbol::textBubble).icon(); }, *subTitle, this);
        comment->setObjectName(QStringLiteral("keyComment"));
        m_layout->addWidget(comment);
    }
    auto* date = new Label([] { return ImageSymbol(ImageSymbol::calendarBadgePlus).icon(); },
        QLocale().toString(key.info.creationDate(), QLocale::ShortFormat), this);
    date->setObjectName(QStringLiteral("keyCreationDate"));
    m_layout->addWidget(date);
    auto* location = new Label([] { return ImageSymbol(ImageSymbol::folder).icon(); },
        Utils::path(QUrl::fromLocalFile(key.keyFilePath())), this);
    location->setObjectName(QStringLiteral("keyLocation"));
    // The button calls revealKeyFile, which uses m_key at click time.
    auto* reveal = new WithTrailingButtonViewModifier(
        location, ImageSymbol::arrowUpRightSquareFill, [this] { revealKeyFile(); }, tr("Show in File Manager"), this);
    auto* locationRow = new QHBoxLayout();
    locationRow->addWidget(reveal);
    locationRow->addStretch(1);
    m_layout->addLayout(locationRow);
    // Fingerprint rows exist only for a read key: MD5, then SHA256, each built from the text form
    // (false) and the random-art form (true) of the same hash.
    if (key.publicKey) {
        m_layout->addSpacing(12);
        for (const FingerprintHashFunction function :
            { FingerprintHashFunction::md5, FingerprintHashFunction::sha256 }) {
            m_layout->addWidget(new FingerprintView(::title(function), fingerprint(*key.publicKey, function, false),
                fingerprint(*key.publicKey, function, true), this));
        }
    }
    // The trailing stretch keeps the rows at the top when the panel is taller than its content.
    m_layout->addStretch(1);
}

bool KeyInfoDetailView::copyPublicKey() const
{
    // No clipboard change and no notification when no key is set or its public key was not read.
    if (!m_key || !m_key->publicKey) {
        return false;
    }
    Utils::copyToClipboard(m_key->publicKey->openSSHString(), false);
    Notifier::notify(tr("Copied public key"), std::nullopt,
        tr("The public key '%1' has been copied to clipboard.").arg(m_key->info.title()));
    return true;
}

void KeyInfoDetailView::revealKeyFile() const
{
    if (!m_key) {
        return;
    }
    FileManager::showItem(m_key->keyFilePath());
}

QStringList KeyInfoDetailView::badges() const
{
    QStringList texts;
    // Collects every descendant label named "badge" in findChildren order: a type badge with an
    // optional size badge, or the single INVALID KEY badge.
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("badge"))) {
        texts.append(label->text());
    }
    return texts;
}

QList<FingerprintView*> KeyInfoDetailView::fingerprintViews() const
{
    // Empty when no key is set or its public key was not read, since rows are only made for a read
    // key.
    return findChildren<FingerprintView*>();
}
