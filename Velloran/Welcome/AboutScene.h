#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The about window: the application's icon, name, version and build, a notice with the years up to
// the current one, and buttons that send "showPrivacyPolicy:" and "openVersionHistory:" to the
// application's commands. A button whose command nobody answers, or whose address this build lacks,
// is disabled, as the Help menu's item is.
class AboutScene : public QWidget {
    Q_OBJECT

public:
    struct Info {
        QString name;
        QString version;
        QString build;
        QString currentYear;

        // The running application's, "?" for what is empty; the year of now.
        static Info current();
    };

    explicit AboutScene(const Info& info = Info::current(), QWidget* parent = nullptr);

    // A new about window each time; Ctrl+W and Escape close it.
    static AboutScene* showWindow();

    QLabel* versionLabel() const { return m_version; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* noticeLabel() const { return m_notice; }
    QPushButton* privacyButton() const { return m_privacy; }
    QPushButton* historyButton() const { return m_history; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons();

    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_privacy = nullptr;
    QPushButton* m_history = nullptr;
};
