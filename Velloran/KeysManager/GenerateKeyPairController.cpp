/*
 * Builds and drives the key pair form: a stacked widget whose page 0 is the form and page 1 the
 * busy page shown while the pair is made. Control changes flow through keyTypeChanged,
 * keySizeChanged and updatePassphraseState, which keep the size slider, its label, the save button
 * and the problem text in step, and remember the type and sizes in Settings. Saving goes through
 * showSaveDialog to generateKeys, which copies the form's values to a worker and returns to the
 * main thread with the result. On success, applyToEntry may add the key to the host entry and
 * start ssh-copy-id on another worker before generated is emitted.
 */
#include "KeysManager/GenerateKeyPairController.h"

#include "App/Alert.h"
#include "Components/ImageSymbol.h"
#include "Components/SegmentButton.h"
#include "KeysManager/SSHCopyIdController.h"
#include "KeysManager/SshCopyIdLauncher.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/KeyPairGenerator.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

// ssh-keygen passes the passphrase on one line, and refuses longer ones.
constexpr qsizetype maxPassphraseBytes = 1000;

// The bar under the passphrase field: the meter image of the level, stretched to the field's width.
class StrengthBar : public QWidget {
public:
    explicit StrengthBar(QWidget* parent)
        : QWidget(parent)
    {
        // Three pixels tall, and mouse events pass through to what lies below, so the bar never
        // takes clicks meant for the form.
        setFixedHeight(3);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setLevel(int level)
    {
        m_level = level;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QIcon icon = ImageSymbol::strengthIndicator(m_level);
        // A level with no image leaves the bar empty.
        if (icon.isNull()) {
            return;
        }
        // The drawing is a row of segments with a margin above and below; only the segments are
        // stretched over the bar, smoothly, so that no row of them is lost to a thin bar.
        const QPixmap pixmap = icon.pixmap(QSize(120, 24));
        // Of the 120×24 pixmap, 24 / 6 = 4 pixels are cut at the top and at the bottom, so the
        // source is 120×16 from y = 4, drawn into the whole 3-pixel-high bar.
        const qreal margin = pixmap.height() / 6.0;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(rect()), pixmap, QRectF(0, margin, pixmap.width(), pixmap.height() - 2 * margin));
    }

private:
    int m_level = 0;
};

QString loginName()
{
    // The name comes from the password database entry of the real user id; USER is the fallback
    // when there is no entry or no name.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString hostName()
{
    // An empty host name becomes "localhost", so the default comment never ends in a bare "@".
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

// A stored RSA size is brought into the slider's range: 512 gives 1024 and 32768 gives 16384.
// Values inside pass unchanged and are snapped to 1024 steps later by keySizeChanged.
int sliderValueForRSA(qint64 size)
{
    return int(std::clamp<qint64>(size, 1024, 16384));
}

} // namespace

// Builds both pages, then sets the defaults, and only then connects the signals and runs
// keyTypeChanged and updatePassphraseState once, so the first state shown matches the state after
// any edit.
GenerateKeyPairController::GenerateKeyPairController(std::optional<Entry> entry, SshCopyIdLauncher::Runner sshCopyId,
    SshCopyIdLauncher::TerminalStarter startTerminal, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_sshCopyId(std::move(sshCopyId))
    , m_startTerminal(std::move(startTerminal))
{
    setObjectName(QStringLiteral("generateKeyPairController"));
    m_pages = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    auto* form = new QWidget(m_pages);
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(20, 12, 20, 20);
    grid->setVerticalSpacing(4);
    // Next free grid row, shared by caption and the rows added after it; everything sits in column
    // 0.
    int row = 0;
    // A small caption, its control, and what belongs under the control.
    const auto caption = [&](const QString& text, QWidget* buddy, QWidget* below = nullptr) {
        auto* label = new QLabel(text, form);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
        label->setBuddy(buddy);
        grid->addWidget(label, row++, 0);
        grid->addWidget(buddy, row++, 0);
        if (below) {
            grid->addWidget(below, row++, 0);
        }
        // A spacer row at least 6 pixels high closes each group. E.g. the key type, starting at
        // row 0, fills rows 0 to 2 with a spacer at 3, leaving row at 4.
        grid->setRowMinimumHeight(row, 6);
        ++row;
        return label;
    };

    auto* typeRow = new QWidget(form);
    typeRow->setObjectName(QStringLiteral("typeSegmentedControl"));
    auto* typeLayout = new QHBoxLayout(typeRow);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->setSpacing(0);
    // Button ids are the segment numbers 0 RSA, 1 DSA, 2 ECDSA, 3 Ed25519. keyType, keyTypeChanged
    // and keySizeChanged all switch on them, so typeNames must keep this order.
    m_types = new QButtonGroup(this);
    const QStringList typeNames
        = { QStringLiteral("RSA"), QStringLiteral("DSA"), QStringLiteral("ECDSA"), QStringLiteral("Ed25519") };
    for (int i = 0; i < typeNames.size(); ++i) {
        auto* button = new SegmentButton(typeNames.at(i), typeRow);
        button->setObjectName(QStringLiteral("keyType") + typeNames.at(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_types->addButton(button, i);
        typeLayout->addWidget(button);
    }
    const QString dsaNote = tr("OpenSSH 9.2 neither offers nor accepts DSA keys by default.");
    // The same note serves as DSA's tooltip and as the label under the segments, which
    // keyTypeChanged shows only while DSA is chosen.
    m_types->button(1)->setToolTip(dsaNote);
    m_dsaNote = new QLabel(dsaNote, form);
    m_dsaNote->setObjectName(QStringLiteral("dsaNoteLabel"));
    m_dsaNote->setWordWrap(true);
    QFont noteFont = m_dsaNote->font();
    noteFont.setPointSizeF(noteFont.pointSizeF() * 0.85);
    m_dsaNote->setFont(noteFont);
    caption(tr("Key type"), typeRow, m_dsaNote);

    auto* sizeRow = new QWidget(form);
    sizeRow->setObjectName(QStringLiteral("keySizeRow"));
    // Kept so keyTypeChanged can hide the whole size row together with its caption.
    m_sizeRow = sizeRow;
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    m_size = new QSlider(Qt::Horizontal, sizeRow);
    m_size->setObjectName(QStringLiteral("keySizeSlider"));
    m_size->setTickPosition(QSlider::TicksBelow);
    m_sizeLabel = new QLabel(sizeRow);
    m_sizeLabel->setObjectName(QStringLiteral("keySizeValueLabel"));
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width measured on a five-digit sample keeps the slider from shifting as the shown
    // number grows or shrinks.
    m_sizeLabel->setFixedWidth(m_sizeLabel->fontMetrics().horizontalAdvance(QStringLiteral("00 000")));
    sizeLayout->addWidget(m_size, 1);
    sizeLayout->addWidget(m_sizeLabel);
    m_sizeCaption = caption(tr("Key size"), sizeRow);

    m_comment = new QLineEdit(form);
    m_comment->setObjectName(QStringLiteral("commentTextField"));
    caption(tr("Comment"), m_comment);

    m_passphrase = new QLineEdit(form);
    m_passphrase->setObjectName(QStringLiteral("passphraseTextField"));
    m_passphrase->setEchoMode(QLineEdit::Password);
    m_strengthBar = new StrengthBar(form);
    m_strengthBar->setObjectName(QStringLiteral("passphraseStrengthIndicator"));
    caption(tr("Key passphrase"), m_passphrase, m_strengthBar);

    m_verify = new QLineEdit(form);
    m_verify->setObjectName(QStringLiteral("verifyPassphraseTextField"));
    m_verify->setEchoMode(QLineEdit::Password);
    caption(tr("Verify passphrase"), m_verify);

    // The host boxes exist only for an entry; otherwise they stay null and generateKeys treats
    // them as unchecked.
    if (m_entry) {
        m_addToHost = new QCheckBox(tr("Add to the current host configuration"), form);
        m_addToHost->setObjectName(QStringLiteral("addToHostCheckButton"));
        m_addToHost->setChecked(Settings::manager().addToHostFromKeyPairGeneration());
        grid->addWidget(m_addToHost, row++, 0);
        // ssh-copy-id is offered only outside the sandbox; an unknown app type counts as
        // directDownload.
        if (!AppType::current().value_or(AppType::directDownload).isSandboxed()) {
            m_copyToHost = new QCheckBox(tr("Copy to the current host (ssh-copy-id)"), form);
            m_copyToHost->setObjectName(QStringLiteral("copyToHostCheckButton"));
            m_copyToHost->setChecked(Settings::manager().copyToHostFromKeyPairGeneration());
            // Enabled only while the document still exists, holds the entry, and the entry can be
            // used for a connection; generateKeys ignores a disabled box even if it is checked.
            const ConfigEntry* configEntry = m_entry->document ? m_entry->document->configEntry(m_entry->id) : nullptr;
            m_copyToHost->setEnabled(configEntry && configEntry->canBeUsedForConnection());
            grid->addWidget(m_copyToHost, row++, 0);
        }
    }

    // Names what keeps the form from saving; updatePassphraseState fills it and hides it when
    // there is nothing to say.
    m_problem = new QLabel(form);
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    m_problem->setPalette(red);
    grid->addWidget(m_problem, row++, 0);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), form);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new QPushButton(tr("Generate and Save"), form);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // The default button, so Return also reaches showSaveDialog, which does nothing while the
    // button is disabled.
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    // Room the form does not need (the taller progress page) goes above the buttons.
    grid->setRowStretch(row, 1);
    grid->setRowMinimumHeight(row++, 12);
    grid->addLayout(buttons, row++, 0);
    // The form is page 0 and the progress view page 1; isGenerating and showForm rely on these
    // indices.
    m_pages->addWidget(form);

    auto* progress = new QWidget(m_pages);
    progress->setObjectName(QStringLiteral("progressView"));
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(60, 20, 60, 20);
    progressLayout->addStretch(1);
    auto* spinner = new QProgressBar(progress);
    // A range of 0 to 0 turns the bar into a busy indicator with no progress value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    progressLayout->addWidget(spinner);
    auto* waiting = new QLabel(tr("Generating keys\nPlease wait"), progress);
    waiting->setAlignment(Qt::AlignCenter);
    QFont large = waiting->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    waiting->setFont(large);
    waiting->setForegroundRole(QPalette::PlaceholderText);
    progressLayout->addWidget(waiting);
    progressLayout->addStretch(1);
    m_pages->addWidget(progress);

    // Set before the signals below are connected, so the handlers don't run early; the handlers
    // are called once by hand at the end.
    m_comment->setText(loginName() + QLatin1Char('@') + hostName());
    // A stored type outside 0..3 goes to the nearest segment, e.g. 7 gives Ed25519.
    const int lastType = int(std::clamp<qint64>(Settings::manager().keyTypeLastUsed(), 0, 3));
    m_types->button(lastType)->setChecked(true);
    connect(m_types, &QButtonGroup::idClicked, this, [this] { keyTypeChanged(); });
    connect(m_size, &QSlider::valueChanged, this, [this] { keySizeChanged(); });
    // The comment field also feeds updatePassphraseState, because problem() checks it for line
    // breaks.
    connect(m_comment, &QLineEdit::textChanged, this, &GenerateKeyPairController::updatePassphraseState);
    connect(m_passphrase, &QLineEdit::textChanged, this, &GenerateKeyPairController::updatePassphraseState);
    connect(m_verify, &QLineEdit::textChanged, this, &GenerateKeyPairController::updatePassphraseState);
    connect(m_save, &QPushButton::clicked, this, &GenerateKeyPairController::showSaveDialog);
    connect(m_cancel, &QPushButton::clicked, this, &GenerateKeyPairController::cancelled);
    keyTypeChanged();
    updatePassphraseState();
    setTabOrder(m_comment, m_passphrase);
    setTabOrder(m_passphrase, m_verify);
}

// The sheet is window-modal, opened without blocking, and deletes itself when closed. The
// controller's generated signal accepts it and cancelled rejects it. The dialog is returned
// already open.
QDialog* GenerateKeyPairController::presentSheet(QWidget* window, const Entry& entry,
    SshCopyIdLauncher::Runner sshCopyId, SshCopyIdLauncher::TerminalStarter startTerminal)
{
    auto* sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("generateKeyPairSheet"));
    sheet->setWindowTitle(tr("Generate Key Pair"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Generate Key Pair"), sheet);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    title->setContentsMargins(20, 20, 20, 0);
    layout->addWidget(title);
    auto* controller = new GenerateKeyPairController(entry, std::move(sshCopyId), std::move(startTerminal), sheet);
    layout->addWidget(controller);
    connect(controller, &GenerateKeyPairController::generated, sheet, &QDialog::accept);
    connect(controller, &GenerateKeyPairController::cancelled, sheet, &QDialog::reject);
    sheet->setMinimumWidth(420);
    sheet->open();
    return sheet;
}

void GenerateKeyPairController::selectKeyType(int segment)
{
    // An unknown segment does nothing. setChecked does not emit idClicked, so keyTypeChanged is
    // called here by hand.
    if (QAbstractButton* button = m_types->button(segment)) {
        button->setChecked(true);
        keyTypeChanged();
    }
}

KeyType GenerateKeyPairController::keyType() const
{
    // RSA takes the slider's bits, and ECDSA maps slider positions 0, 1 and 2 to the 256, 384 and
    // 521 curves. Any other id, Ed25519 or -1 when none is checked, gives Ed25519.
    switch (m_types->checkedId()) {
    case 0:
        return KeyType::rsa(m_size->value());
    case 1:
        return KeyType(KeyType::Kind::dsa);
    case 2:
        return m_size->value() == 0 ? KeyType(KeyType::Kind::ecdsa_256)
            : m_size->value() == 1  ? KeyType(KeyType::Kind::ecdsa_384)
                                    : KeyType(KeyType::Kind::ecdsa_521);
    default:
        return KeyType(KeyType::Kind::ed25519);
    }
}

void GenerateKeyPairController::keyTypeChanged()
{
    // Remembered on every change, including the constructor's first call, which writes back the
    // clamped value.
    Settings::manager().setKeyTypeLastUsed(m_types->checkedId());
    // Ed25519 has one size: no choice to show. DSA gets the note that OpenSSH leaves it off.
    const bool ed25519 = m_types->checkedId() == 3;
    m_sizeCaption->setVisible(!ed25519);
    m_sizeRow->setVisible(!ed25519);
    m_dsaNote->setVisible(m_types->checkedId() == 1);
    // Blocks valueChanged while the range and value are reset. Otherwise setRange would clamp the
    // old value into the new range and, e.g. going from RSA 2048 to ECDSA, store 2 as the ECDSA
    // size before the stored one is read. keySizeChanged runs once by hand at the end.
    const QSignalBlocker blocker(m_size);
    switch (m_types->checkedId()) {
    case 0:
        m_size->setEnabled(true);
        m_size->setRange(1024, 16384);
        m_size->setSingleStep(1024);
        m_size->setPageStep(1024);
        m_size->setTickInterval(1024);
        m_size->setValue(sliderValueForRSA(Settings::manager().keySizeRSA()));
        break;
    case 1:
        // DSA and Ed25519 have a single size: the slider is pinned to it and disabled, and the
        // label shows it through keySizeChanged's default case.
        m_size->setEnabled(false);
        m_size->setRange(1024, 1024);
        m_size->setValue(1024);
        break;
    case 2:
        m_size->setEnabled(true);
        m_size->setRange(0, 2);
        m_size->setSingleStep(1);
        m_size->setPageStep(1);
        m_size->setTickInterval(1);
        m_size->setValue(int(std::clamp<qint64>(Settings::manager().keySizeECDSA(), 0, 2)));
        break;
    default:
        m_size->setEnabled(false);
        m_size->setRange(256, 256);
        m_size->setValue(256);
        break;
    }
    keySizeChanged();
    // Only when the controller sits inside another window, such as the sheet, which is refitted
    // because rows were hidden or shown.
    if (window() != this) {
        fitHeight(window());
    }
}

void GenerateKeyPairController::fitHeight(QWidget* sheet)
{
    if (!sheet->isVisible() || !sheet->layout()) {
        return; // a sheet takes its height from its content when it is shown
    }
    // A layout learns its parts' new sizes when it is next redone, one level in each turn of the event
    // loop: redone here from the innermost out, the sheet's own knows at once what its content needs.
    QList<QWidget*> parts = sheet->findChildren<QWidget*>();
    // Counts the parent steps from a widget up to the sheet; the deepest widgets sort first.
    const auto depth = [sheet](const QWidget* widget) {
        int levels = 0;
        for (; widget && widget != sheet; widget = widget->parentWidget()) {
            ++levels;
        }
        return levels;
    };
    // stable_sort keeps findChildren's order among widgets of equal depth.
    std::stable_sort(parts.begin(), parts.end(),
        [&](const QWidget* one, const QWidget* other) { return depth(one) > depth(other); });
    for (QWidget* part : std::as_const(parts)) {
        if (part->layout() && part->isVisible()) {
            part->layout()->activate();
        }
    }
    sheet->layout()->activate();
    // Takes the height for the sheet's current width when its layout depends on width, otherwise
    // its size hint, and never less than its minimum size hint. The width is left as it is.
    const int height = sheet->hasHeightForWidth() ? sheet->heightForWidth(sheet->width()) : sheet->sizeHint().height();
    sheet->resize(sheet->width(), std::max(height, sheet->minimumSizeHint().height()));
}

void GenerateKeyPairController::keySizeChanged()
{
    switch (m_types->checkedId()) {
    case 0: {
        // Only whole steps of 1024 bits.
        const int snapped = int(qRound(m_size->value() / 1024.0) * 1024);
        // E.g. 3000 / 1024 ≈ 2.93 rounds to 3, giving 3072. A setValue with a different value
        // emits valueChanged, which the constructor connects back here, and that second call
        // stores and shows 3072.
        if (snapped != m_size->value()) {
            m_size->setValue(snapped);
            return;
        }
        // Stored as the size RSA starts from next time.
        Settings::manager().setKeySizeRSA(snapped);
        m_sizeLabel->setText(QString::number(snapped));
        break;
    }
    case 2: {
        // ECDSA stores the slider position 0..2, not the bits; the label shows 256, 384 or 521 for
        // it.
        Settings::manager().setKeySizeECDSA(m_size->value());
        static const int sizes[] = { 256, 384, 521 };
        m_sizeLabel->setText(QString::number(sizes[std::clamp(m_size->value(), 0, 2)]));
        break;
    }
    default:
        // DSA and Ed25519 show the pinned slider value, 1024 or 256.
        m_sizeLabel->setText(QString::number(m_size->value()));
        break;
    }
}

QString GenerateKeyPairController::problem() const
{
    // Checks run in order and the first message is returned. A passphrase may have at most 1000
    // UTF-8 bytes, so e.g. 500 two-byte characters pass and 501 do not.
    if (Utils::hasLineBreakOrNul(m_comment->text())) {
        return tr("The comment cannot contain line breaks.");
    }
    if (Utils::hasLineBreakOrNul(m_passphrase->text())) {
        return tr("The passphrase cannot contain line breaks.");
    }
    if (m_passphrase->text().toUtf8().size() > maxPassphraseBytes) {
        return tr("The passphrase is too long (at most %1 bytes).").arg(maxPassphraseBytes);
    }
    return {};
}

void GenerateKeyPairController::updatePassphraseState()
{
    // Save is enabled only when both passphrases are equal and problem() is empty. A mismatch is
    // reported on the button's text, other problems in the red label. Two empty fields are equal,
    // so a key without a passphrase can be made.
    const bool match = m_passphrase->text() == m_verify->text();
    const QString problem = this->problem();
    m_save->setText(match ? tr("Generate and Save") : tr("Passphrases is not identical"));
    m_save->setEnabled(match && problem.isEmpty());
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // The strength's integer value is the level StrengthBar passes to
    // ImageSymbol::strengthIndicator.
    m_strength = Navajo::strength(m_passphrase->text());
    static_cast<StrengthBar*>(m_strengthBar)->setLevel(int(m_strength));
}

QString GenerateKeyPairController::freeKeyFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // A name is taken when either the private file or its .pub exists, so a proposal never
    // collides with half of an old pair.
    const auto taken = [&dir](const QString& candidate) {
        return QFileInfo::exists(dir.filePath(candidate))
            || QFileInfo::exists(dir.filePath(candidate + QStringLiteral(".pub")));
    };
    QString candidate = name;
    // Suffixes go on the original name rather than stacking: id_rsa, then id_rsa_2, id_rsa_3 and
    // so on, until both files are free.
    for (int number = 2; taken(candidate); ++number) {
        candidate = name + QLatin1Char('_') + QString::number(number);
    }
    return candidate;
}

bool GenerateKeyPairController::isGenerating() const
{
    // The progress page is current only from generateKeys until the worker's result returns with
    // an error.
    return m_pages->currentIndex() == 1;
}

void GenerateKeyPairController::showForm(bool form)
{
    m_pages->setCurrentIndex(form ? 0 : 1);
}

void GenerateKeyPairController::showSaveDialog()
{
    // Also reached by Return. A disabled Save means a problem or unequal passphrases.
    if (!m_save->isEnabled()) {
        return;
    }
    auto* dialog = new QFileDialog(window(), tr("Save"), Utils::sshDir());
    dialog->setObjectName(QStringLiteral("privateKeySavePanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, false);
    // Hidden entries are listed, so dot files in the folder are visible.
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setLabelText(QFileDialog::FileName, tr("Private Key Name:"));
    dialog->setLabelText(QFileDialog::Accept, tr("Save"));
    // Proposes the type's default name, made free in the ssh folder; if that name is taken, the
    // proposal ends in _2 or higher.
    dialog->selectFile(freeKeyFileName(Utils::sshDir(), keyType().defaultFileName()));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog belongs to the window, not to this controller. A selection arriving after the
    // controller is gone does nothing, and neither does an empty path.
    QPointer<GenerateKeyPairController> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self && !path.isEmpty()) {
            self->generateKeys(path);
        }
    });
    dialog->open();
}

void GenerateKeyPairController::generateKeys(const QString& privateKeyPath)
{
    // Checked again because this is public: invalid text, unequal passphrases or a run already in
    // progress return without doing anything.
    if (!problem().isEmpty() || m_passphrase->text() != m_verify->text() || isGenerating()) {
        return;
    }
    // Everything the worker needs is copied out of the widgets here, on the main thread; the
    // worker touches no widget.
    const KeyType type = keyType();
    const QString comment = m_comment->text();
    const QString passphrase = m_passphrase->text();
    const bool addToHost = m_addToHost && m_addToHost->isChecked();
    const bool copyToHost = m_copyToHost && m_copyToHost->isChecked() && m_copyToHost->isEnabled();
    if (m_entry) {
        // With an entry, m_addToHost always exists. Settings keep the copy box as ticked even when
        // it is disabled, while copyToHost above also requires it to be enabled.
        Settings::manager().setAddToHostFromKeyPairGeneration(m_addToHost->isChecked());
        Settings::manager().setCopyToHostFromKeyPairGeneration(m_copyToHost && m_copyToHost->isChecked());
    }
    // Switching to the progress page also makes isGenerating true, which blocks a second run until
    // the form returns.
    showForm(false);
    QPointer<GenerateKeyPairController> self(this);
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([self, type, comment, passphrase, privateKeyPath, addToHost, copyToHost] {
            std::optional<QString> error;
            try {
                // The public key goes beside the private one, with .pub added.
                createGenerator(type)->generate(QUrl::fromLocalFile(privateKeyPath),
                    QUrl::fromLocalFile(privateKeyPath + QStringLiteral(".pub")), passphrase, comment);
            } catch (const AppError& failure) {
                // Both the app's errors and standard exceptions become the message shown in the
                // alert.
                error = failure.localizedDescription();
            } catch (const std::exception& failure) {
                error = QString::fromLocal8Bit(failure.what());
            }
            // Back on the main thread, where widgets may be used; nothing happens if the
            // controller was deleted meanwhile.
            DispatchQueue::main().async([self, error, privateKeyPath, addToHost, copyToHost] {
                if (!self) {
                    return;
                }
                if (error) {
                    // A failure returns to the form with everything as typed, then alerts.
                    self->showForm(true);
                    Alert::inform(self->window(), QStringLiteral("keyGenerationFailedAlert"),
                        tr("The key pair cannot be generated"), *error);
                    return;
                }
                // The entry is updated before generated is emitted, since under presentSheet
                // generated closes the sheet.
                self->applyToEntry(privateKeyPath, addToHost, copyToHost);
                emit self->generated(privateKeyPath);
            });
        });
}

void GenerateKeyPairController::applyToEntry(const QString& privateKeyPath, bool addToHost, bool copyToHost)
{
    if (!m_entry || !addToHost) {
        return;
    }
    // Under presentSheet, the parent is the sheet and its parent the window, so the alerts go to
    // the window rather than to the sheet that generated closes.
    QWidget* alertParent = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    // The entry is looked up again by id. It is null when the document is gone (the QPointer is
    // null) or the entry was removed while generating.
    ConfigEntry* entry = m_entry->document ? m_entry->document->configEntry(m_entry->id) : nullptr;
    if (!entry) {
        Alert::inform(alertParent, QStringLiteral("hostGoneAlert"), tr("The key was not added to the host"),
            tr("The host was removed while the key pair was generated. The key is at %1.").arg(privateKeyPath));
        return;
    }
    if (m_entry->document->isReadOnly()) {
        Alert::inform(alertParent, QStringLiteral("addIdentityFailedAlert"), tr("The key was not added to the host"),
            m_entry->document->readOnlyReason() + QStringLiteral(" ")
                + tr("The configuration is open read-only. The key is at %1.").arg(privateKeyPath));
        return;
    }
    const QString value = Utils::path(QUrl::fromLocalFile(privateKeyPath));
    // Adds an IdentityFile option with the key's path; a refusal is shown with the reason
    // EntryEdit gives.
    const EntryEdit::Result added = EntryEdit::addLiteralOption(*entry, Keyword::IdentityFile, value);
    if (!added.done()) {
        Alert::inform(alertParent, QStringLiteral("addIdentityFailedAlert"), tr("The key was not added to the host"),
            added.refusal);
        return;
    }
    // Copying is tried only after the key was added to the entry.
    if (!copyToHost) {
        return;
    }
    const HostConnection host(*entry);
    // Built from the entry as it is now and the .pub path. There is no command when the host or
    // user cannot be passed to one.
    const std::optional<QString> command = SshCopyIdLauncher::command(host, privateKeyPath + QStringLiteral(".pub"));
    if (!command) {
        Alert::inform(alertParent, QStringLiteral("copyFailedAlert"), tr("The public key cannot be copied"),
            tr("The host name or user cannot be passed to a command."));
        return;
    }
    QPointer<QWidget> parent(alertParent);
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([parent, host, command, runner = m_sshCopyId, startTerminal = m_startTerminal] {
            const SshCopyIdLauncher::Result result = SshCopyIdLauncher::run(runner, host, *command);
            DispatchQueue::main().async([parent, result, command, startTerminal] {
                // A failed run shows its error. noTerminal hands the command and the terminal
                // starter to SSHCopyIdController so the user can run it. Any other result shows
                // nothing.
                if (result.kind == SshCopyIdLauncher::Result::Kind::failed) {
                    Alert::inform(
                        parent, QStringLiteral("copyFailedAlert"), tr("The public key cannot be copied"), result.error);
                } else if (result.kind == SshCopyIdLauncher::Result::Kind::noTerminal) {
                    SSHCopyIdController::present(parent, *command, startTerminal);
                }
            });
        });
}
