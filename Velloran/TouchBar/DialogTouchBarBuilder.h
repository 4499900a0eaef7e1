#pragma once

#include "TouchBar/TouchBarBuilder.h"

// The Touch Bars of the dialogs and sheets: Cancel and the dialog's default button (Return presses it),
// and for the include-pattern and forwarding dialogs their own buttons before them.
class DialogTouchBarBuilder : public TouchBarBuilder {
public:
    enum class Dialog {
        authentication,
        connectionCommand,
        generateKeyPair,
        customOption,
        sshCommandImport,
        addIncludePattern,
        forwarding,
    };
    static QList<Dialog> allDialogs();

    explicit DialogTouchBarBuilder(Dialog dialog);

    Dialog dialog() const { return m_dialog; }
    // "AuthenticationTouchBarBuilder" and so on.
    QString builderName() const override;
    QStringList defaultItemIdentifiers() const override;
    std::shared_ptr<TouchBarItem> makeItem(const QString& identifier) override;

    // The forwarding dialog keeps its buttons current: the type button offers the other type, and
    // Copy Command is usable only while the port, the host and the host port are filled in.
    void updateForwarding(bool remote, bool commandComplete);

private:
    Dialog m_dialog;
};
