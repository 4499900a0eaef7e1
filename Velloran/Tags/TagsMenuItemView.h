#pragma once

#include <QPointer>
#include <QWidget>

class TagIconButton;
class TagsMenuManager;

// The row of favourite tags inside the tags menu item. Clicking a dot sends "toggleTag:" with its tag
// and closes the menu; hovering a dot retitles the line under the row.
class TagsMenuItemView : public QWidget {
    Q_OBJECT

public:
    explicit TagsMenuItemView(TagsMenuManager* manager, QWidget* parent = nullptr);

    int hoverIndex() const { return m_hoverIndex; }
    QList<TagIconButton*> buttons() const { return m_buttons; }

private:
    void rebuild();
    void hoverEntered(int index);
    void hoverLeft(int index);
    void clicked(int index);

    QPointer<TagsMenuManager> m_manager;
    QList<TagIconButton*> m_buttons;
    int m_hoverIndex = -1;
};
