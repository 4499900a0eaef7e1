#pragma once

#include "Options/Forwarding.h"

#include <QWidget>

// The diagram of a port forwarding at the top of the forwarding editor: the local and the remote
// network, the client, the ssh tunnel, the ssh server and the destination, with the user's values
// (or placeholders) at their places. The drawing depends on the direction and on whether the
// destination is the ssh server itself (four states).
class ForwardingDisplayView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize diagramSize { 480, 130 };

    explicit ForwardingDisplayView(QWidget* parent = nullptr);

    ForwardingType forwardingType() const { return m_type; }
    void setForwardingType(ForwardingType type);
    // The values drawn; fields that are empty show their placeholders.
    const Forwarding& forwarding() const { return m_forwarding; }
    void setForwarding(const Forwarding& forwarding);

    // 0 to 3: the destination is the ssh server (+1), remote direction (+2).
    int state() const;
    // The texts drawn, in drawing order (for tests and accessibility).
    QStringList labels() const;

    // The largest whole font size from maxSize down to 8 at which the text fits the width; maxSize
    // when none does (the text is then cut).
    static qreal fittingFontSize(const QString& text, const QRectF& rect, qreal maxSize, const QFont& font);

    QSize sizeHint() const override { return diagramSize; }
    QSize minimumSizeHint() const override { return diagramSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct LabelPlace {
        QString text;
        QColor colour;
        qreal maxSize;
        Qt::Alignment alignment;
        QRectF rect;
    };
    QList<LabelPlace> places() const;
    void drawBackground(QPainter& painter) const;

    ForwardingType m_type = ForwardingType::local;
    Forwarding m_forwarding;
};
