/*
 * A dialog that lists hosts from its own copy of the entries. Each row stores the host's index in
 * m_entries under Qt::UserRole, so filtering can rebuild the rows without losing the link to the
 * host. filter runs from the search field and once at construction with empty text to fill the
 * list. copyKey runs from the button or a double click: it passes the selected host's id to the
 * action and accepts. Copy Key is enabled only while a row is selected.
 */
#include "KeysManager/HostListView.h"

#include "Components/PlainText.h"
#include "Components/SearchField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

HostListView::HostListView(
    const QString& keyTitle, const QList<KeysManagerContext::Host>& allEntries, CopyAction copyAction, QWidget* parent)
    : QDialog(parent)
    , m_entries(allEntries)
    , m_copyAction(std::move(copyAction))
    , m_search(new SearchField([this](const QString& text) { filter(text); }, true, this))
    , m_list(new QListWidget(this))
    , m_copy(new QPushButton(tr("Copy Key"), this))
{
    setObjectName(QStringLiteral("hostListView"));
    setWindowTitle(tr("Copy Public Key"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Copy Public Key"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    layout->addWidget(title);
    m_search->setObjectName(QStringLiteral("hostSearchField"));
    m_search->setPlaceholderText(tr("Search"));
    layout->addWidget(m_search);
    m_list->setObjectName(QStringLiteral("hostList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 1);
    auto* prompt
        = new QLabel(tr("Select host to which you want to copy the selected public key \"%1\"").arg(keyTitle), this);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    prompt->setForegroundRole(QPalette::PlaceholderText);
    QFont small = prompt->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    prompt->setFont(small);
    layout->addWidget(prompt);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_copy->setObjectName(QStringLiteral("copyKeyButton"));
    m_copy->setDefault(true);
    m_copy->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_copy);
    layout->addLayout(buttons);
    setMinimumSize(300, 400);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_copy, &QPushButton::clicked, this, &HostListView::copyKey);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
        [this] { m_copy->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &HostListView::copyKey);
    // Empty text lists every entry.
    filter(QString());
}

void HostListView::filter(const QString& text)
{
    // Matching ignores case by lowering both sides. "Prod" keeps "web-prod-1" and drops "staging".
    const QString needle = text.toLower();
    std::optional<quint64> selected;
    // Remembers the selected host's entry index, not its row, because clear() removes every row.
    if (!m_list->selectedItems().isEmpty()) {
        selected = m_list->selectedItems().first()->data(Qt::UserRole).toULongLong();
    }
    m_list->clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const KeysManagerContext::Host& host = m_entries.at(i);
        if (!needle.isEmpty() && !host.alias.toLower().contains(needle)) {
            continue;
        }
        auto* item = new QListWidgetItem(host.alias, m_list);
        item->setData(Qt::UserRole, quint64(i));
        item->setToolTip(PlainText::toolTip(host.comment));
        // An empty optional never matches, so nothing is selected when there was no earlier
        // selection. A selected host that the filter drops loses its selection, which disables
        // Copy Key.
        if (selected == quint64(i)) {
            item->setSelected(true);
        }
    }
    m_copy->setEnabled(!m_list->selectedItems().isEmpty());
}

void HostListView::copyKey()
{
    if (m_list->selectedItems().isEmpty()) {
        return;
    }
    // UserRole holds the position in m_entries, so the right host is found even when filtering
    // changed the row order.
    const qsizetype index = qsizetype(m_list->selectedItems().first()->data(Qt::UserRole).toULongLong());
    if (m_copyAction) {
        // Passes a list of one host id. The dialog is accepted even without an action.
        m_copyAction({ m_entries.at(index).id });
    }
    accept();
}
