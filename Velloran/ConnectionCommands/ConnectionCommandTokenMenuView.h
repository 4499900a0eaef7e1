#pragma once

#include "Connect/ConnectionCommandToken.h"

#include <QWidget>

class QLabel;
class QLineEdit;

// The editor of a token's prefix and suffix, shown as the only item of the token's menu in the
// command row. Update hands on a new token with the edited prefix and suffix (the token given stays as
// it was) and closes the menu; Close closes it without a change. A prefix or suffix with a line break
// is refused with a message and the menu stays open.
class ConnectionCommandTokenMenuView : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionCommandTokenMenuView(const ConnectionCommandToken& token, QWidget* parent = nullptr);

    QLineEdit* prefixTextField() const { return m_prefix; }
    QLineEdit* suffixTextField() const { return m_suffix; }

    void updateToken();
    void close();

signals:
    void tokenUpdated(const ConnectionCommandToken& token);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ConnectionCommandToken m_token;
    QLineEdit* m_prefix;
    QLineEdit* m_suffix;
    QLabel* m_problem;
};
