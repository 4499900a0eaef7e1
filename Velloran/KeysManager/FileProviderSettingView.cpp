/*
 * An editor for key file locations, with one row per location holding a directory and two file
 * extensions, kept in m_rows and in the rows layout in the same order. Each row gets a fresh id so
 * that its remove button and removeLocation find it however positions shift. Storing reads all
 * rows, validates them and only then emits stored with the locations built from them; the view
 * itself writes nothing.
 */
#include "KeysManager/FileProviderSettingView.h"

#include "App/Alert.h"
#include "Components/ImageSymbol.h"

#include "VelloranCore/Foundation/Utils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shared by the header's label and each row's extensions box, so the two columns line up.
constexpr int extensionsWidth = 150;

} // namespace

// One row's widgets. The struct is owned through m_rows and deleted by hand, while the widgets
// belong to their Qt parents.
struct FileProviderSettingView::RowWidgets {
    QUuid id;
    QWidget* row;
    QLineEdit* directory;
    QLineEdit* publicExtension;
    QLineEdit* privateExtension;
};

QUuid FileProviderSettingView::RowId::operator()(const RowWidgets* row) const
{
    return row->id;
}

FileProviderSettingView::FileProviderSettingView(const QList<Row>& rows, QWidget* parent)
    : QWidget(parent)
    , m_rowsLayout(new QVBoxLayout())
    , m_header(new QWidget(this))
{
    setObjectName(QStringLiteral("fileProviderSettingView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new QLabel(tr("Directory"), m_header), 1);
    auto* extensions = new QLabel(tr("File extensions"), m_header);
    extensions->setFixedWidth(extensionsWidth);
    header->addWidget(extensions);
    layout->addWidget(m_header);
    m_rowsLayout->setSpacing(4);
    // Adding the rows layout here gives it an owner, since it was created without a parent.
    layout->addLayout(m_rowsLayout);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* add = new QPushButton(tr("Add New Location"), this);
    add->setObjectName(QStringLiteral("addNewLocation"));
    auto* store = new QPushButton(tr("Store Locations"), this);
    store->setObjectName(QStringLiteral("storeLocations"));
    buttons->addWidget(add);
    buttons->addWidget(store);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &FileProviderSettingView::addNewLocation);
    connect(store, &QPushButton::clicked, this, &FileProviderSettingView::storeLocations);
    for (const Row& row : rows) {
        addRow(row);
    }
    rebuildHeader();
}

FileProviderSettingView::~FileProviderSettingView()
{
    // Only the structs are freed here; the row widgets go with this widget, which is their parent.
    qDeleteAll(m_rows);
}

FileProviderSettingView::RowIndices FileProviderSettingView::rowIndices() const
{
    return RowIndices(m_rows);
}

void FileProviderSettingView::rebuildHeader()
{
    // Hidden when there are no rows, so no column titles sit above an empty list; it is called
    // after every add and remove.
    m_header->setVisible(!m_rows.isEmpty());
}

void FileProviderSettingView::addRow(const Row& values)
{
    auto* widgets = new RowWidgets();
    // A fresh id for each row lets the closures below find the row after earlier rows are removed
    // and positions shift.
    widgets->id = QUuid::createUuid();
    widgets->row = new QWidget(this);
    auto* layout = new QHBoxLayout(widgets->row);
    layout->setContentsMargins(0, 0, 0, 0);
    widgets->directory = new QLineEdit(values.directory, widgets->row);
    widgets->directory->setObjectName(QStringLiteral("directory"));
    widgets->directory->setPlaceholderText(tr("Directory"));
    QAction* choose = widgets->directory->addAction(
        ImageSymbol(ImageSymbol::folder).tintedIcon(palette().color(QPalette::Link)), QLineEdit::TrailingPosition);
    choose->setToolTip(tr("Choose Folder"));
    choose->setObjectName(QStringLiteral("chooseFolder"));
    layout->addWidget(widgets->directory, 1);
    auto* extensions = new QWidget(widgets->row);
    extensions->setFixedWidth(extensionsWidth);
    auto* extensionsLayout = new QHBoxLayout(extensions);
    extensionsLayout->setContentsMargins(0, 0, 0, 0);
    widgets->publicExtension = new QLineEdit(values.publicKeyExtension, extensions);
    widgets->publicExtension->setObjectName(QStringLiteral("publicExtension"));
    widgets->publicExtension->setPlaceholderText(tr("public"));
    widgets->privateExtension = new QLineEdit(values.privateKeyExtension, extensions);
    widgets->privateExtension->setObjectName(QStringLiteral("privateExtension"));
    widgets->privateExtension->setPlaceholderText(tr("private"));
    auto* remove = new QToolButton(extensions);
    remove->setObjectName(QStringLiteral("removeLocation"));
    remove->setAutoRaise(true);
    remove->setIcon(ImageSymbol(ImageSymbol::trash).tintedIcon(palette().color(QPalette::Link)));
    remove->setToolTip(tr("Remove this location"));
    remove->setAccessibleName(tr("Remove this location"));
    extensionsLayout->addWidget(widgets->publicExtension);
    extensionsLayout->addWidget(widgets->privateExtension);
    extensionsLayout->addWidget(remove);
    layout->addWidget(extensions);
    m_rowsLayout->addWidget(widgets->row);
    m_rows.append(widgets);
    QLineEdit* directory = widgets->directory;
    // The dialog opens without blocking and deletes itself when closed. It starts in the ssh
    // folder and shows hidden folders, so dot folders can be picked.
    connect(choose, &QAction::triggered, this, [this, directory] {
        auto* dialog = new QFileDialog(window(), tr("Choose Folder"), Utils::sshDir());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setFilter(dialog->filter() | QDir::Hidden);
        dialog->setWindowModality(Qt::WindowModal);
        // The row may be removed while the dialog is open; the guarded pointer then becomes null
        // and the choice is dropped.
        QPointer<QLineEdit> field(directory);
        connect(dialog, &QFileDialog::fileSelected, this, [field](const QString& path) {
            if (field && !path.isEmpty()) {
                field->setText(Utils::path(QUrl::fromLocalFile(path)));
            }
        });
        dialog->open();
    });
    const QUuid id = widgets->id;
    // Removes by id and not by position, so the button keeps pointing at its own row whatever is
    // removed before it.
    connect(remove, &QToolButton::clicked, this, [this, id] { removeLocation(id); });
    rebuildHeader();
}

void FileProviderSettingView::addNewLocation()
{
    // Defaults to the user's ssh folder, "pub" for public keys and no private extension; these
    // pass validate()'s extension checks because "pub" and "" differ.
    addRow({ QStringLiteral("~/.ssh"), QStringLiteral("pub"), QString() });
}

void FileProviderSettingView::removeRow(int index)
{
    // Positions out of range are ignored.
    if (index >= 0 && index < m_rows.size()) {
        removeLocation(m_rows.at(index)->id);
    }
}

void FileProviderSettingView::removeLocation(const QUuid& id)
{
    QList<qsizetype> positions;
    // Each element's rawValue is used as a position in m_rows; prepending puts the matching
    // positions in order from last to first.
    for (const RowIndices::Element& element : rowIndices()) {
        if (element.id == id) {
            positions.prepend(qsizetype(element.rawValue));
        }
    }
    // From the last position back, so that the earlier positions still hold.
    for (const qsizetype position : positions) {
        RowWidgets* widgets = m_rows.takeAt(position);
        // The row widget is hidden now but deleted later, because this can run inside its own
        // remove button's clicked signal.
        widgets->row->deleteLater();
        widgets->row->hide();
        // The struct is not a QObject and nothing refers to it any more, so it is deleted at once.
        delete widgets;
    }
    rebuildHeader();
}

QList<FileProviderSettingView::Row> FileProviderSettingView::rows() const
{
    QList<Row> rows;
    // Reads the fields at the moment of the call, in the order rowIndices() gives.
    for (const RowIndices::Element& element : rowIndices()) {
        const RowWidgets* widgets = m_rows.at(qsizetype(element.rawValue));
        rows.append(
            { widgets->directory->text(), widgets->publicExtension->text(), widgets->privateExtension->text() });
    }
    return rows;
}

std::optional<QString> FileProviderSettingView::validate(const QList<Row>& rows)
{
    // Checks each row in turn and returns the first problem found; an empty list passes.
    for (const Row& row : rows) {
        if (row.directory.trimmed().isEmpty()) {
            return tr("Directory must be defined for each location.");
        }
        if (Utils::hasLineBreakOrNul(row.directory) || Utils::hasLineBreakOrNul(row.publicKeyExtension)
            || Utils::hasLineBreakOrNul(row.privateKeyExtension)) {
            return tr("A location cannot contain line breaks.");
        }
        // "/keys", "~" and "~/keys" pass; "keys" and "~x/keys" do not.
        const bool absolute = row.directory.startsWith(QLatin1Char('/')) || row.directory == QLatin1String("~")
            || row.directory.startsWith(QStringLiteral("~/"));
        if (!absolute) {
            return tr("The directory “%1” must be an absolute path or start with “~/”.").arg(row.directory);
        }
        // Existence and kind are checked on the Utils::normalizePath form of the directory, the
        // same form that locations() stores.
        const QFileInfo folder(Utils::normalizePath(row.directory));
        if (!folder.exists()) {
            return tr("The directory “%1” does not exist.").arg(row.directory);
        }
        if (!folder.isDir()) {
            return tr("“%1” is not a directory.").arg(row.directory);
        }
        for (const QString& extension : { row.publicKeyExtension, row.privateKeyExtension }) {
            // ".pub" is refused; an empty extension passes this check.
            if (extension.contains(QLatin1Char('/')) || extension.startsWith(QLatin1Char('.'))) {
                return tr("The extension “%1” must not contain “/” or start with “.”.").arg(extension);
            }
        }
        // Compared as typed, so two empty extensions count as the same.
        if (row.publicKeyExtension == row.privateKeyExtension) {
            return tr("Public and private key extensions must be different.");
        }
    }
    return std::nullopt;
}

QList<FileSystemKeysProvider::Location> FileProviderSettingView::locations(const QList<Row>& rows)
{
    QList<FileSystemKeysProvider::Location> locations;
    for (const Row& row : rows) {
        // Does no checking itself; callers run validate() first, as storeLocations does.
        locations.append(FileSystemKeysProvider::Location(
            QUrl::fromLocalFile(Utils::normalizePath(row.directory)), row.publicKeyExtension, row.privateKeyExtension));
    }
    return locations;
}

void FileProviderSettingView::storeLocations()
{
    // A single snapshot is both validated and emitted, so what is stored is exactly what passed.
    const QList<Row> current = rows();
    if (const std::optional<QString> problem = validate(current)) {
        // On a problem the alert shows the message and nothing is emitted; the rows stay as they
        // are so they can be corrected.
        Alert::inform(window(), QStringLiteral("invalidLocationAlert"), tr("Invalid location"), *problem);
        return;
    }
    emit stored(locations(current));
}

QLineEdit* FileProviderSettingView::directoryField(int row) const
{
    // Returns null for a position outside the rows.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->directory : nullptr;
}
