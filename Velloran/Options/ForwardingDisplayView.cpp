/*
 * Draws the forwarding diagram from the direction and the forwarding's values. state() picks one
 * of four columns in the rectangle tables below, and places() pairs each text (a value, or a
 * placeholder when the value is empty) with its column rectangle, colour, largest size and
 * alignment. paintEvent draws the networks, tunnel and boxes through drawBackground, then draws
 * each label on top, shrunk and elided to fit. Both setters schedule a repaint with update(), and
 * setForwarding also refreshes the accessible description from the same label texts.
 */
#include "Options/ForwardingDisplayView.h"

#include "VelloranCore/Reading/ServicePorts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

const QColor blue(0x0a, 0x84, 0xff);
const QColor red(0xff, 0x45, 0x3a);
const QColor green(0x28, 0xb4, 0x46);

using Rects = std::array<QRectF, 4>;

QRectF r(qreal x, qreal y, qreal w, qreal h)
{
    return QRectF(x, y, w, h);
}

// Label places by state (local, local to the server, remote, remote to the server).
const Rects localNetwork { r(25, 12, 100, 20), r(100, 12, 100, 20), r(25, 12, 100, 20), r(100, 12, 100, 20) };
// Each table is indexed by state(), so its four entries must stay in the order local, local to the
// server, remote, remote to the server.
const Rects remoteNetwork { r(359, 12, 100, 20), r(284, 12, 100, 20), r(359, 12, 100, 20), r(284, 12, 100, 20) };
const Rects portPlace { r(9, 39, 100, 20), r(84, 39, 100, 20), r(371, 39, 100, 20), r(296, 39, 100, 20) };
const Rects hostPortPlace { r(371, 39, 100, 20), r(296, 39, 100, 20), r(9, 39, 100, 20), r(84, 39, 100, 20) };
const Rects bindPlace { r(22, 100, 97, 20), r(97, 100, 97, 20), r(362, 100, 97, 20), r(287, 100, 97, 20) };
const Rects hostPlace { r(362, 100, 97, 20), r(287, 100, 97, 20), r(22, 100, 97, 20), r(97, 100, 97, 20) };
const Rects clientPlace { r(29, 61, 56, 20), r(104, 61, 56, 20), r(396, 61, 56, 20), r(321, 61, 56, 20) };
const Rects tunnelPlace { r(126, 79, 79, 20), r(201, 79, 79, 20), r(276, 79, 79, 20), r(201, 79, 79, 20) };
// States 1 and 3 hold empty rectangles because the server is drawn only when the destination is
// some other host, and the server label and marker are skipped for odd states.
const Rects serverPlace { r(212, 100, 97, 20), {}, r(172, 100, 97, 20), {} };
const Rects servicePlace { r(396, 61, 56, 20), r(321, 61, 56, 20), r(29, 61, 56, 20), r(104, 61, 56, 20) };

QColor windowColour(const QPalette& palette)
{
    return palette.color(QPalette::Window);
}

} // namespace

ForwardingDisplayView::ForwardingDisplayView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("forwardingDisplayView"));
    setFixedSize(diagramSize);
}

void ForwardingDisplayView::setForwardingType(ForwardingType type)
{
    m_type = type;
    update();
}

void ForwardingDisplayView::setForwarding(const Forwarding& forwarding)
{
    m_forwarding = forwarding;
    setAccessibleDescription(labels().join(u' '));
    update();
}

int ForwardingDisplayView::state() const
{
    // Gives 0 or 1 for the destination, plus twice the direction; the tables hold four entries, so
    // int(m_type) must be 0 or 1. For example, a local forwarding to localhost on the server gives
    // 1.
    return (m_forwarding.isLocalhostRemote() ? 1 : 0) + 2 * int(m_type);
}

qreal ForwardingDisplayView::fittingFontSize(const QString& text, const QRectF& rect, qreal maxSize, const QFont& font)
{
    // Whole sizes only, starting from the truncated maxSize: 11.5 tries 11 first. A maxSize below
    // 8 skips the loop and comes back unchanged, but places() never passes one.
    for (int size = int(maxSize); size >= 8; --size) {
        QFont sized = font;
        sized.setPointSize(size);
        if (QFontMetricsF(sized).horizontalAdvance(text) <= rect.width()) {
            return size;
        }
    }
    // Text too wide even at 8 keeps maxSize, and paintEvent then elides it.
    return maxSize;
}

QList<ForwardingDisplayView::LabelPlace> ForwardingDisplayView::places() const
{
    const int s = state();
    const bool local = m_type == ForwardingType::local;
    // Sizes follow the application's default font; the floor of 8 also covers a font set in
    // pixels, whose point size reads -1. A 13-point default gives 11 and 13.
    const qreal small = std::max(8.0, QFont().pointSizeF() - 2);
    const qreal regular = std::max(8.0, QFont().pointSizeF());
    const QColor text = palette().color(QPalette::WindowText);
    const auto orPlaceholder = [](const QString& value, const char* placeholder) {
        return value.isEmpty() ? QString::fromLatin1(placeholder) : value;
    };
    // This order is both the drawing order and the order labels() reports. A label drawn later
    // lands on top of an earlier one.
    QList<LabelPlace> list {
        { QStringLiteral("local network"), blue, small, Qt::AlignLeft, localNetwork[s] },
        { QStringLiteral("remote network"), red, small, Qt::AlignRight, remoteNetwork[s] },
        { orPlaceholder(m_forwarding.port, "port"), text, regular, local ? Qt::AlignRight : Qt::AlignLeft,
            portPlace[s] },
        { orPlaceholder(m_forwarding.hostPort, "host port"), text, regular, local ? Qt::AlignLeft : Qt::AlignRight,
            hostPortPlace[s] },
        { orPlaceholder(m_forwarding.bindAddress, "127.0.0.1"), local ? blue : red, small, Qt::AlignHCenter,
            bindPlace[s] },
        { orPlaceholder(m_forwarding.host, "host"), local ? red : blue, small, Qt::AlignHCenter, hostPlace[s] },
        { QCoreApplication::translate("ForwardingDisplayView", "client"), windowColour(palette()), regular,
            Qt::AlignHCenter, clientPlace[s] },
        { QStringLiteral("ssh tunnel"), green, regular, Qt::AlignHCenter, tunnelPlace[s] },
    };
    // The server label appears only when the destination is another host, so the list holds 10
    // labels, or 9 when the destination is the server.
    if (!m_forwarding.isLocalhostRemote()) {
        list.append({ local ? QStringLiteral("ssh_host") : QStringLiteral("this computer"), local ? red : blue, small,
            Qt::AlignHCenter, serverPlace[s] });
    }
    // The last label names the service for the host port, from ServicePorts, and sits on the
    // destination box.
    list.append({ ServicePorts::defaultPorts().serviceName(m_forwarding.hostPort), windowColour(palette()), regular,
        Qt::AlignHCenter, servicePlace[s] });
    return list;
}

QStringList ForwardingDisplayView::labels() const
{
    QStringList texts;
    for (const LabelPlace& place : places()) {
        texts.append(place.text);
    }
    return texts;
}

void ForwardingDisplayView::drawBackground(QPainter& painter) const
{
    const int s = state();
    const bool local = m_type == ForwardingType::local;
    const bool toServer = m_forwarding.isLocalhostRemote();
    // The two networks, this computer's in blue and the server's in red. A forwarding to the server
    // itself has no second machine on the far side, so both networks move inwards.
    const qreal inset = toServer ? 75 : 0;
    // Each network is a rounded area with a faint fill (alpha 28) and a stronger dashed outline
    // (alpha 110).
    const auto region = [&](const QRectF& rect, QColor colour) {
        QPainterPath path;
        path.addRoundedRect(rect, 12, 12);
        QColor fill = colour;
        fill.setAlpha(28);
        painter.fillPath(path, fill);
        colour.setAlpha(110);
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawPath(path);
    };
    // With inset 75 the blue area starts at x 81 and is 153 wide, so it still ends at 234. The red
    // area keeps x 246 and ends at 399 instead of 474.
    region(QRectF(6 + inset, 6, 228 - inset, 118), blue);
    region(QRectF(246, 6, 228 - inset, 118), red);

    const QRectF client = clientPlace[s];
    const QRectF destination = servicePlace[s];
    const QPointF clientPoint = client.center();
    const QPointF destinationPoint = destination.center();
    // Going to the server, the tunnel runs straight to the destination. Otherwise it ends under
    // the server label on the client's row: in state 0 that is x 260.5, y 71.
    const QPointF serverPoint = toServer ? destinationPoint : QPointF(serverPlace[s].center().x(), clientPoint.y());

    // The tunnel between this computer and the ssh server.
    painter.setPen(QPen(green, 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(clientPoint, serverPoint);
    if (!toServer) {
        // The last leg, from the server to the destination, is a plain connection.
        QColor leg = palette().color(QPalette::WindowText);
        leg.setAlpha(150);
        painter.setPen(QPen(leg, 2, Qt::DashLine, Qt::RoundCap));
        painter.drawLine(serverPoint, destinationPoint);
        QPainterPath server;
        // The server marker is an 18 by 18 square centred where the tunnel ends.
        server.addRoundedRect(QRectF(serverPoint - QPointF(9, 9), QSizeF(18, 18)), 4, 4);
        painter.fillPath(server, local ? red : blue);
    }
    // The client and the destination, as filled boxes behind their labels.
    const auto box = [&](const QRectF& rect, const QColor& colour) {
        QPainterPath path;
        // The box reaches 4 points past the label on each side and 3 above and below.
        path.addRoundedRect(rect.adjusted(-4, -3, 4, 3), 5, 5);
        painter.fillPath(path, colour);
    };
    box(client, local ? blue : red);
    box(destination, local ? red : blue);
    // An arrow into the destination: connections made to the listening port arrive there.
    const qreal direction = destinationPoint.x() > clientPoint.x() ? 1 : -1;
    const QPointF tip(direction > 0 ? destination.left() - 6 : destination.right() + 6, destinationPoint.y());
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip - QPointF(direction * 8, 5));
    arrow.lineTo(tip - QPointF(direction * 8, -5));
    arrow.closeSubpath();
    painter.fillPath(arrow, palette().color(QPalette::WindowText));
}

void ForwardingDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt's y axis points down already: the art is drawn as it stands, without a flip.
    drawBackground(painter);
    // Each label starts from the widget's font, is shrunk to its width if it can be, and is elided
    // if even size 8 is too wide.
    for (const LabelPlace& place : places()) {
        QFont font = this->font();
        font.setPointSizeF(fittingFontSize(place.text, place.rect, place.maxSize, font));
        painter.setFont(font);
        painter.setPen(place.colour);
        const QString shown = QFontMetricsF(font).elidedText(place.text, Qt::ElideRight, place.rect.width());
        painter.drawText(place.rect, place.alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}
