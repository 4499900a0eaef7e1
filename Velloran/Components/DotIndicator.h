#pragma once

#include <QAbstractButton>

// One dot of a paged view's dot row: a filled circle in the text colour, larger and opaque while its
// page is selected. Clicking it asks for its page.
class DotIndicator : public QAbstractButton {
    Q_OBJECT

public:
    DotIndicator(qreal minScale, qreal maxScale, qreal minOpacity, int pageIndex, QWidget* parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    // How selected the dot is drawn: 0 not selected, 1 selected; values between while a page change
    // is animated.
    qreal selection() const { return m_selection; }
    void setSelection(qreal selection);

    qreal currentScale() const;
    qreal currentOpacity() const;

    QSize sizeHint() const override;

    // The diameter of a dot at scale 1.
    static constexpr int diameter = 8;

signals:
    void pageRequested(int pageIndex);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_minScale;
    qreal m_maxScale;
    qreal m_minOpacity;
    int m_pageIndex;
    qreal m_selection = 0;
};
