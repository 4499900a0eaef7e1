/*
 * Shows the key-file part of the information pane in one of three forms, each rebuilt from scratch
 * by rebuild whenever the state changes: the folder editor in edit mode, a lone centred Edit
 * Locations button when no folder is set, or the key count followed by one line per folder. State
 * comes in through setKeys and setEditMode. The editor's stored signal leaves edit mode with the
 * new folders, which the view keeps, shows and announces with locationsStored.
 */
#include "KeysManager/FileSystemInfoView.h"

#include "Components/ImageSymbol.h"
#include "KeysManager/ClearLayout.h"
#include "KeysManager/FileProviderSettingView.h"

#include "VelloranCore/Foundation/Utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FileSystemInfoView::FileSystemInfoView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("fileSystemInfoView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    rebuild();
}

void FileSystemInfoView::setKeys(qsizetype keysCount, const QList<FileSystemKeysProvider::Location>& locations)
{
    // While the editor is shown, only the values are kept, so the rows being edited are not
    // rebuilt away; leaving edit mode rebuilds with them.
    m_keysCount = keysCount;
    m_locations = locations;
    if (!m_editMode) {
        rebuild();
    }
}

void FileSystemInfoView::setEditMode(bool editMode)
{
    // Same mode: no rebuild and no editModeChanged, so repeated calls don't reset an open editor.
    if (m_editMode == editMode) {
        return;
    }
    m_editMode = editMode;
    rebuild();
    emit editModeChanged(editMode);
}

void FileSystemInfoView::rebuild()
{
    clearLayout(m_layout);
    // Reset so editor() is null outside edit mode; in edit mode it is set again below.
    m_editor = nullptr;
    if (m_editMode) {
        QList<FileProviderSettingView::Row> rows;
        for (const FileSystemKeysProvider::Location& location : std::as_const(m_locations)) {
            rows.append({ location.url.toLocalFile(), location.publicKeyExtension, location.privateKeyExtension });
        }
        m_editor = new FileProviderSettingView(rows, this);
        connect(m_editor, &FileProviderSettingView::stored, this,
            [this](const QList<FileSystemKeysProvider::Location>& locations) {
                // Kept before leaving edit mode, so the rebuild that setEditMode triggers already
                // lists the stored folders.
                m_locations = locations;
                setEditMode(false);
                emit locationsStored(locations);
            });
        m_layout->addWidget(m_editor);
        return;
    }
    if (m_locations.isEmpty()) {
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        auto* edit = new QPushButton(tr("Edit Locations"), this);
        edit->setObjectName(QStringLiteral("editLocationsButton"));
        connect(edit, &QPushButton::clicked, this, [this] { setEditMode(true); });
        row->addWidget(edit);
        row->addStretch(1);
        m_layout->addLayout(row);
        return;
    }
    const auto plain = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    if (m_keysCount == 0) {
        m_layout->addWidget(plain(tr("You have no identity files in:")));
    } else {
        // The count is bold rich text, e.g. 1 gives "You have <b>1</b> identity file in:" and 3
        // gives "files". The folder lines stay plain text, so a path is never read as markup.
        auto* line = new QLabel(
            tr("You have %1 identity %2 in:")
                .arg(QStringLiteral("<b>%1</b>").arg(m_keysCount), m_keysCount == 1 ? tr("file") : tr("files")),
            this);
        line->setObjectName(QStringLiteral("keysCountLine"));
        line->setTextFormat(Qt::RichText);
        m_layout->addWidget(line);
    }
    for (const FileSystemKeysProvider::Location& location : std::as_const(m_locations)) {
        QLabel* folder = plain(QStringLiteral("    ") + Utils::path(location.url));
        folder->setObjectName(QStringLiteral("locationLine"));
        m_layout->addWidget(folder);
    }
    if (m_keysCount == 0) {
        auto* hint = new QHBoxLayout();
        hint->setContentsMargins(0, 4, 0, 0);
        hint->addWidget(plain(tr("Use")));
        auto* plus = new QLabel(this);
        plus->setPixmap(ImageSymbol(ImageSymbol::plus).icon().pixmap(16, 16));
        hint->addWidget(plus);
        hint->addWidget(plain(tr("button to create one.")));
        hint->addStretch(1);
        m_layout->addLayout(hint);
    }
}
