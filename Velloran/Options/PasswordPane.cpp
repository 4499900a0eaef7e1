/*
 * Editor pane that shows an entry's stored keyring password hidden, reveals it only after the
 * owner says yes, and turns the edits into a plan. plan compares the field and the checkbox with
 * the item last filled in and chooses between removing the password option, storing a changed item
 * or doing nothing. store applies only the part of that plan that touches the entry's password
 * option; the keyring item itself is not written here.
 */
#include "Options/PasswordPane.h"

#include "Components/ImageSymbol.h"
#include "Options/PasswordAccess.h"

#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("PasswordChildController", text);
}

} // namespace

PasswordPane::PasswordPane(QWidget* parent)
    : QWidget(parent)
    , m_password(new QLineEdit(this))
    , m_reveal(new QToolButton(this))
    , m_requiresAuth(new QCheckBox(translated("Ask for my login password before the password is shown"), this))
{
    setObjectName(QStringLiteral("passwordPane"));
    m_password->setObjectName(QStringLiteral("passwordTextField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(translated("Password"));
    m_password->setMinimumWidth(240);
    m_reveal->setObjectName(QStringLiteral("revealPasswordButton"));
    m_reveal->setIcon(ImageSymbol(ImageSymbol::eyeFill).icon());
    m_reveal->setToolTip(translated("Show password"));
    m_reveal->setAccessibleName(translated("Show password"));
    m_reveal->setAutoRaise(true);
    m_requiresAuth->setObjectName(QStringLiteral("requiresAuthCheckBox"));
    auto* title = new QLabel(translated("Password:"), this);
    title->setBuddy(m_password);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title, 0, 0);
    layout->addWidget(m_password, 0, 1);
    layout->addWidget(m_reveal, 0, 2);
    layout->addWidget(m_requiresAuth, 1, 1, 1, 2);
    connect(m_reveal, &QToolButton::clicked, this, &PasswordPane::togglePasswordVisibility);
}

bool PasswordPane::isRevealed() const
{
    return m_password->echoMode() == QLineEdit::Normal;
}

void PasswordPane::togglePasswordVisibility()
{
    // Hiding again needs no authentication.
    if (isRevealed()) {
        m_password->setEchoMode(QLineEdit::Password);
        m_reveal->setToolTip(translated("Show password"));
        m_password->setFocus();
        return;
    }
    // The owner is asked every time, whatever the stored item says.
    PasswordAccess::authenticate(this, translated("show password"), [this](bool granted) {
        // Runs later on the GUI thread and only while the pane lives; a refusal leaves the
        // password hidden.
        if (granted) {
            m_password->setEchoMode(QLineEdit::Normal);
            m_reveal->setToolTip(translated("Hide password"));
            m_password->setFocus();
        }
    });
}

// No item empties the field and unchecks the box.
void PasswordPane::fill(const std::optional<KeychainItem>& item)
{
    m_item = item;
    m_password->setText(item ? item->password : QString());
    m_requiresAuth->setChecked(item && item->requireAuthentication);
}

void PasswordPane::clear()
{
    fill(std::nullopt);
    // Also hides the field again, so a revealed password does not stay shown for the next item.
    m_password->setEchoMode(QLineEdit::Password);
}

void PasswordPane::load(const ConfigEntry&, const KeychainItem& item)
{
    fill(item);
}

PasswordPane::Plan PasswordPane::plan(const ConfigEntry& entry) const
{
    const QString password = m_password->text();
    const KeyValue* line = entry.getAppOptionKeyValue(Keyword::VELLORANPassword);
    // Emptying the field of an entry that has a password option means removal; the item names the
    // account held in the option's value.
    if (line && password.isEmpty()) {
        return { Plan::Action::remove, KeychainItem(line->value()) };
    }
    // Without a loaded item, or with an empty field and no option, nothing is planned.
    if (!m_item || password.isEmpty()) {
        return { Plan::Action::none, KeychainItem(std::nullopt) };
    }
    const bool flag = m_requiresAuth->isChecked();
    // Nothing is planned while password, flag and alias all match the loaded item.
    if (password == m_item->password && flag == m_item->requireAuthentication && entry.alias() == m_item->alias) {
        return { Plan::Action::none, KeychainItem(std::nullopt) };
    }
    // Keeps the loaded item's account and takes the entry's current alias, the typed password and
    // the flag.
    KeychainItem item(m_item->account());
    item.alias = entry.alias();
    item.password = password;
    item.requireAuthentication = flag;
    return { Plan::Action::store, item };
}

EntryEdit::Result PasswordPane::store(ConfigEntry& entry)
{
    const Plan planned = plan(entry);
    const KeyValue* line = entry.getAppOptionKeyValue(Keyword::VELLORANPassword);
    if (planned.action == Plan::Action::remove) {
        // The account is read before the option is removed, while the line still holds it.
        const std::optional<QString> account = line->value();
        EntryEdit::Result result = EntryEdit::setAppOption(entry, Keyword::VELLORANPassword, std::nullopt);
        if (result.done()) {
            // The keyring item goes after the next save, unless an entry still names it then.
            KeychainAccessor::defaultAccessor().prepareForRemove(account);
        }
        return result;
    }
    // A stored item needs an entry change only when the entry has no password option yet; the new
    // option names the item's account.
    if (planned.action == Plan::Action::store && !line) {
        return EntryEdit::setAppOption(entry, Keyword::VELLORANPassword, planned.item.account());
    }
    // An empty result: the entry needs no change.
    return {};
}
