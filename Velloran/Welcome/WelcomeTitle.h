#pragma once

#include <QWidget>

// A heading in the headline font with its explanation below in the secondary colour; never wrapped
// (a description that needs two lines carries its own line break).
class WelcomeTitle : public QWidget {
    Q_OBJECT

public:
    WelcomeTitle(const QString& title, const QString& description, QWidget* parent = nullptr);
};
