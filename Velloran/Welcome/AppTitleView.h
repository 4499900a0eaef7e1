#pragma once

#include <QWidget>

class QLabel;

// The application's name in the large-title style.
class AppTitleView : public QWidget {
    Q_OBJECT

public:
    explicit AppTitleView(const QString& name, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return m_name; }

private:
    QLabel* m_name = nullptr;
};
