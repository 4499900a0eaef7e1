/*
 * Builds each dialog's Touch Bar from one enum value. The anonymous info table gives the dialog's
 * builder name, its default button title, the commands of the default and Cancel buttons, and the
 * buttons' width, and makeItem turns these into the shared action group. The include-pattern and
 * forwarding dialogs add their own buttons ahead of the group. The forwarding dialog also rewrites
 * its buttons through updateForwarding once makeTouchBar has built them.
 */
#include "TouchBar/DialogTouchBarBuilder.h"

#include "TouchBar/TouchBarItemIdentifier.h"

#include <QCoreApplication>

namespace Id = TouchBarItemIdentifier;

namespace {

// Translates under the same context that the QT_TRANSLATE_NOOP marks in info use, so the marked
// titles stay untranslated in the table and are translated only here, in makeItem.
QString tr(const char* text)
{
    return QCoreApplication::translate("DialogTouchBarBuilder", text);
}

struct DialogInfo {
    const char* builderName;
    const char* defaultTitle;
    const char* defaultAction;
    const char* cancelAction;
    qreal width;
};

// Every enumerator returns, so the final empty entry with width 0 is reached only for a value
// outside them. Both group buttons get this width: 180 points for the authentication, import and
// forwarding dialogs, 144 for the rest.
DialogInfo info(DialogTouchBarBuilder::Dialog dialog)
{
    using D = DialogTouchBarBuilder::Dialog;
    switch (dialog) {
    case D::authentication:
        return { "AuthenticationTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Change Authentication"),
            "storeAuthentications:", "closeAuthSheet:", 180 };
    case D::connectionCommand:
        return { "ConnectionCommandTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Save Command"),
            "saveCommand:", "dismissController:", 144 };
    case D::generateKeyPair:
        return { "GenerateKeyPairTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Generate and Save"),
            "showSaveDialogWithSender:", "dismissController:", 144 };
    case D::customOption:
        return { "CustomOptionTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Add Option"),
            "addOrUpdateOption:", "dismissController:", 144 };
    case D::sshCommandImport:
        return { "SSHCommandImportTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Import Configuration"),
            "importCommand:", "dismissController:", 180 };
    case D::addIncludePattern:
        return { "AddIncludePatternTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Include Path"),
            "addIncludePattern:", "dismissController:", 144 };
    case D::forwarding:
        return { "ForwardingTouchBarBuilder", QT_TRANSLATE_NOOP("DialogTouchBarBuilder", "Add Forwarding Option"),
            "addOrUpdateOption:", "dismissController:", 180 };
    }
    return { "", "", "", "", 0 };
}

} // namespace

QList<DialogTouchBarBuilder::Dialog> DialogTouchBarBuilder::allDialogs()
{
    return { Dialog::authentication, Dialog::connectionCommand, Dialog::generateKeyPair, Dialog::customOption,
        Dialog::sshCommandImport, Dialog::addIncludePattern, Dialog::forwarding };
}

DialogTouchBarBuilder::DialogTouchBarBuilder(Dialog dialog)
    : m_dialog(dialog)
{
}

QString DialogTouchBarBuilder::builderName() const
{
    return QString::fromLatin1(info(m_dialog).builderName);
}

// Only the forwarding and include-pattern dialogs have items besides the group. The flexible space
// has no case in makeItem, so it stays without an item in the built bar.
QStringList DialogTouchBarBuilder::defaultItemIdentifiers() const
{
    switch (m_dialog) {
    case Dialog::forwarding:
        return { Id::forwardingType, Id::forwardingCopyCommand, Id::flexibleSpace, Id::actionGroup };
    case Dialog::addIncludePattern:
        return { Id::includeConfigOpenDir, Id::flexibleSpace, Id::actionGroup };
    default:
        return dialogItemIdentifiers();
    }
}

std::shared_ptr<TouchBarItem> DialogTouchBarBuilder::makeItem(const QString& identifier)
{
    const DialogInfo dialog = info(m_dialog);
    if (identifier == Id::actionGroup) {
        return makeActionGroupItem(identifier, tr(dialog.defaultTitle), QString::fromLatin1(dialog.defaultAction),
            QString::fromLatin1(dialog.cancelAction), dialog.width);
    }
    // The dialog is checked as well as the identifier, so another dialog asked for these
    // identifiers gets no item.
    if (m_dialog == Dialog::addIncludePattern && identifier == Id::includeConfigOpenDir) {
        return makeImageButtonItem(identifier, ImageSymbol::folder, QStringLiteral("selectPath:"));
    }
    if (m_dialog == Dialog::forwarding && identifier == Id::forwardingType) {
        return makeButtonItem(identifier, tr("Remote"), QStringLiteral("toggleForwardingType:"));
    }
    if (m_dialog == Dialog::forwarding && identifier == Id::forwardingCopyCommand) {
        return makeButtonItem(identifier, tr("Copy Command"), QStringLiteral("copyCommandToPasteboard:"));
    }
    return nullptr;
}

// Does nothing before makeTouchBar or for the other dialogs. The type button names the type that
// is not in use: remote true shows Local, and false shows Remote, which is also its first title.
void DialogTouchBarBuilder::updateForwarding(bool remote, bool commandComplete)
{
    if (m_dialog != Dialog::forwarding || !touchBar()) {
        return;
    }
    if (const std::shared_ptr<TouchBarItem> type = touchBar()->item(Id::forwardingType)) {
        type->title = remote ? tr("Local") : tr("Remote");
    }
    if (const std::shared_ptr<TouchBarItem> copy = touchBar()->item(Id::forwardingCopyCommand)) {
        copy->enabled = commandComplete;
    }
}
