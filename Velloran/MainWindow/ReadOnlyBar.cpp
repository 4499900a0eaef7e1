/*
 * Shows why a document is read-only and what to do about it, in a bar tinted with tooltip colours
 * whose button re-emits revertRequested. update() joins the document's reason, a fixed sentence
 * and the advice, and hides the bar for an editable document. When the document gives no advice,
 * fix() opens the file's path to choose one.
 */
#include "MainWindow/ReadOnlyBar.h"

#include "VelloranCore/Files/InMemoryDocument.h"
#include "VelloranCore/Files/StreamReader.h"
#include "VelloranCore/Foundation/TextCodec.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyBar::ReadOnlyBar(QWidget* parent)
    : QFrame(parent)
    , m_label(new QLabel(this))
    , m_revert(new QPushButton(tr("Revert to Saved"), this))
{
    setObjectName(QStringLiteral("readOnlyBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Uses the current palette's tooltip colours, so the bar stands apart from the window's panes.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    m_label->setObjectName(QStringLiteral("readOnlyReason"));
    // Plain text, so any markup in a reason is shown literally.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_revert->setObjectName(QStringLiteral("readOnlyRevert"));
    m_revert->setToolTip(tr("Read the file again"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(icon);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_revert, 0, Qt::AlignVCenter);
    connect(m_revert, &QPushButton::clicked, this, &ReadOnlyBar::revertRequested);
    // Hidden until update() sees a read-only document.
    setVisible(false);
}

QString ReadOnlyBar::fix(const QString& path)
{
    // Why the file cannot be read now decides what to do: opened as reading would open it, without
    // waiting on a FIFO.
    const int descriptor = ::open(TextCodec::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Any error but ENOENT gets the reader's advice for that errno. A missing file falls through
    // to the text-editor advice.
    if (descriptor < 0) {
        const int error = errno;
        if (error != ENOENT) {
            return StreamReader::fixFor(path, error) + u' ' + tr("Then choose File > Revert to Saved.");
        }
    } else {
        struct stat status { };
        // A failed fstat counts as not regular. O_NOCTTY keeps a terminal device from becoming the
        // controlling terminal.
        const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
        ::close(descriptor);
        // A directory, FIFO or device at the path must be moved away instead of edited.
        if (!regular) {
            return tr("Move what is at that path out of the way, put the configuration file there, and choose File > "
                      "Revert to Saved.");
        }
    }
    return tr("Fix the file in a text editor and choose File > Revert to Saved.");
}

void ReadOnlyBar::update(const InMemoryDocument* document)
{
    const bool readOnly = document && document->isReadOnly();
    if (readOnly) {
        // What cannot be done here is said between the reason and the advice, so that the advice, the
        // reason's own when it gives one, comes once and last.
        const QString& advice = document->readOnlyAdvice();
        const QString reason = document->readOnlyReason().chopped(advice.size()).trimmed();
        m_label->setText(reason + u' ' + tr("Nothing in it can be changed here.") + u' '
            + (advice.isEmpty() ? fix(document->fileURL()) : advice));
    }
    // For an editable document the label keeps its old text and only the bar is hidden.
    setVisible(readOnly);
}
