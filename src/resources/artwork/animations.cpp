#include "artwork.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artwork {
namespace {

constexpr qreal pi = 3.14159265358979323846;

QLinearGradient vertical(qreal y1, qreal y2, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y1, 0, y2);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient horizontal(qreal x1, qreal x2, const QColor& left, const QColor& right) {
    QLinearGradient g(x1, 0, x2, 0);
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return g;
}

// --- Eye: looks around and blinks. Frames: 0 ahead, 1 left, 2 right, 3 up, 4 down,
// 5 and 6 lid closing, 7 shut.
void drawEye(QPainter& p, int frame) {
    QPainterPath eye;
    eye.moveTo(1.5, 16);
    eye.quadTo(16, 0, 30.5, 16);
    eye.quadTo(16, 32, 1.5, 16);
    const QColor outline(40, 30, 20);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(eye);
    static const QPointF look[5] = {{0, 0}, {-5.5, 0}, {5.5, 0}, {0, -3}, {0, 3}};
    const QPointF c = QPointF(16, 16) + look[frame < 5 ? frame : 0];
    p.save();
    p.setClipPath(eye);
    QRadialGradient iris(c, 7);
    iris.setColorAt(0, QColor(120, 200, 255));
    iris.setColorAt(0.7, QColor(30, 110, 200));
    iris.setColorAt(1, QColor(10, 50, 120));
    p.setBrush(iris);
    p.setPen(QPen(QColor(10, 40, 90), 0.6));
    p.drawEllipse(c, 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawEllipse(c, 2.8, 2.8);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(c + QPointF(-2, -2), 1.3, 1.3);
    if (frame >= 5) {
        // The upper lid: its edge travels from the top curve to the bottom one.
        const qreal t = frame == 5 ? 0.45 : frame == 6 ? 0.8 : 1.0;
        const qreal controlY = 0 + 32 * t;
        QPainterPath lid;
        lid.moveTo(0, 0);
        lid.lineTo(32, 0);
        lid.lineTo(32, 16);
        lid.lineTo(30.5, 16);
        lid.quadTo(16, controlY, 1.5, 16);
        lid.lineTo(0, 16);
        lid.closeSubpath();
        p.setBrush(vertical(4, 24, QColor(250, 215, 175), QColor(215, 160, 120)));
        p.drawPath(lid);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        QPainterPath edge;
        edge.moveTo(1.5, 16);
        edge.quadTo(16, controlY, 30.5, 16);
        p.drawPath(edge);
    }
    p.restore();
    p.setPen(QPen(outline, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    if (frame == 7) {
        p.setPen(QPen(outline, 1, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 5; ++i) {
            const qreal x = 8 + i * 4;
            const qreal y = 16 + 8 * (1 - std::pow((x - 16) / 14.5, 2)) - 0.5;
            p.drawLine(QPointF(x, y), QPointF(x + (x - 16) * 0.12, y + 3));
        }
    }
}

// --- Power switch: the lever flips from on (up) to off (down), the lamp blinks red, then the
// lever springs back. Frames 0 to 10 are lever positions, 11 and 12 the off position with the
// lamp dark and lit.
void drawSwitch(QPainter& p, int frame) {
    // Dark plate with a recess for the lever.
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(vertical(1, 31, QColor(110, 115, 125), QColor(45, 48, 55)));
    p.drawRoundedRect(QRectF(6.5, 1.5, 19, 29), 3, 3);
    p.setPen(QPen(QColor(15, 15, 15), 0.8));
    p.setBrush(vertical(8, 24, QColor(10, 10, 12), QColor(60, 62, 70)));
    p.drawRoundedRect(QRectF(11, 8.5, 10, 15), 2, 2);
    // "I" above, "O" below, in white.
    p.setPen(QPen(QColor(245, 245, 245), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 3.4), QPointF(16, 6.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 27.2), 1.6, 1.6);

    const int position = frame <= 10 ? frame : 10;
    const qreal angle = (-65 + 13 * position) * pi / 180; // -65 (on) .. +65 (off)
    const QPointF pivot(16, 16);
    const QPointF tip(16, 16 + 12 * std::sin(angle));
    const qreal half = 1.6 + 0.9 * std::cos(angle); // the lever looks wider end-on
    QPainterPath lever;
    lever.moveTo(pivot + QPointF(-half * 0.8, 0));
    lever.lineTo(tip + QPointF(-half, 0));
    lever.lineTo(tip + QPointF(half, 0));
    lever.lineTo(pivot + QPointF(half * 0.8, 0));
    lever.closeSubpath();
    p.setPen(QPen(QColor(20, 20, 25), 0.9));
    p.setBrush(horizontal(12, 20, QColor(160, 160, 170), QColor(60, 60, 70)));
    p.drawEllipse(pivot, 3, 3);
    p.setBrush(horizontal(13, 19, QColor(255, 255, 255), QColor(150, 155, 170)));
    p.drawPath(lever);
    p.drawEllipse(tip, half + 1.1, 1.5 + 1.3 * std::abs(std::cos(angle)));

    // Lamp: green while on, red once off (blinking in frames 11 and 12).
    QColor lamp(40, 230, 40);
    if (position > 5)
        lamp = frame == 11 ? QColor(90, 10, 10) : QColor(255, 40, 30);
    QRadialGradient glow(QPointF(22.6, 4.2), 3);
    glow.setColorAt(0, lamp.lighter(170));
    glow.setColorAt(1, lamp);
    p.setPen(QPen(QColor(10, 10, 10), 0.7));
    p.setBrush(glow);
    p.drawEllipse(QPointF(22.8, 4.8), 2.2, 2.2);
}

// --- Hard disk, lid off: the platter spins and the head seeks while the activity lamp
// flickers (frames 0 to 7); frames 8 and 9 park the head.
void drawHardDisk(QPainter& p, int frame) {
    p.setPen(QPen(QColor(50, 50, 55), 1));
    p.setBrush(vertical(3, 29, QColor(225, 228, 235), QColor(140, 145, 155)));
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 25), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 112, 120));
    for (QPointF s :
         {QPointF(4.5, 5.5), QPointF(27.5, 5.5), QPointF(4.5, 26.5), QPointF(27.5, 26.5)})
        p.drawEllipse(s, 0.8, 0.8);

    const QPointF hub(13.5, 15);
    QConicalGradient shine(hub, -45.0 * frame);
    shine.setColorAt(0.0, QColor(250, 250, 255));
    shine.setColorAt(0.15, QColor(150, 155, 175));
    shine.setColorAt(0.5, QColor(235, 238, 245));
    shine.setColorAt(0.65, QColor(140, 145, 165));
    shine.setColorAt(1.0, QColor(250, 250, 255));
    p.setPen(QPen(QColor(70, 70, 80), 0.8));
    p.setBrush(shine);
    p.drawEllipse(hub, 10, 10);
    p.setBrush(QColor(90, 90, 100));
    p.drawEllipse(hub, 2.4, 2.4);
    p.setBrush(QColor(200, 200, 210));
    p.drawEllipse(hub, 1, 1);

    // Actuator arm from its pivot in the lower right corner.
    static const qreal seek[10] = {0.2, 0.5, 0.9, 0.6, 0.3, 0.8, 1.0, 0.4, 1.2, 1.35};
    const QPointF pivot(25, 24);
    const qreal a = (142 + 35 * seek[frame]) * pi / 180; // 0 inner track, 1 outer, >1 parked
    const QPointF head = pivot + QPointF(std::cos(a), -std::sin(a)) * 12;
    p.setPen(QPen(QColor(40, 40, 45), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, head);
    p.setPen(QPen(QColor(190, 160, 60), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, head);
    p.setPen(QPen(QColor(30, 30, 30), 0.6));
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(pivot, 2.6, 2.6);
    p.drawRect(QRectF(head.x() - 1.2, head.y() - 1.2, 2.4, 2.4));

    const bool busy = frame < 8 && frame % 2 == 0;
    p.setPen(QPen(QColor(30, 30, 30), 0.5));
    p.setBrush(busy ? QColor(255, 60, 30) : QColor(100, 30, 20));
    p.drawRect(QRectF(4, 25.2, 3, 1.6));
}

// --- Trash can seen from the front and a little above: the lid swings up about its back
// edge (frames 0 to 4), a paper ball drops in (5 to 11) and the lid falls shut (12 to 14).
void drawTrashCan(QPainter& p, int frame) {
    static const qreal lidAngle[15] = {0, 25, 50, 75, 95, 95, 95, 95, 95, 95, 95, 95, 60, 30, 10};
    static const qreal ballY[15] = {-9, -9, -9, -9, -9, 1, 5, 9, 13, 17, 21, 40, 40, 40, 40};
    const QColor outline(40, 50, 45);
    const qreal rimY = 14;
    // The opening, dark inside, once the lid lifts.
    p.setPen(QPen(outline, 0.8));
    p.setBrush(lidAngle[frame] > 0 ? QColor(35, 40, 38) : QColor(90, 105, 98));
    p.drawEllipse(QPointF(16, rimY), 10, 2.5);
    // Lid behind the opening while it stands up.
    const qreal a = lidAngle[frame] * pi / 180;
    const qreal ry = 2.5 * std::abs(std::cos(a)) + 5.5 * std::sin(a);
    const qreal back = rimY - 2.5;
    const qreal cy = back + 2.5 * std::cos(a) - 5.5 * std::sin(a);
    auto drawLid = [&] {
        p.setPen(QPen(outline, 1));
        p.setBrush(vertical(cy - ry, cy + ry, QColor(215, 228, 220), QColor(120, 140, 130)));
        p.drawEllipse(QPointF(16, cy), 10.5, ry);
        if (a < 1.2) { // the handle, while the lid's top faces the viewer
            p.setBrush(QColor(90, 105, 98));
            p.drawRoundedRect(QRectF(13, cy - ry * std::cos(a) - 1.8, 6, 2.4), 1, 1);
        }
    };
    if (a > 0)
        drawLid();
    // Paper ball, drawn before the body so that the body hides it once inside.
    if (ballY[frame] > -9 && ballY[frame] < 30) {
        p.setPen(QPen(QColor(120, 120, 110), 0.6));
        p.setBrush(QColor(250, 250, 240));
        const QPointF c(16 + (frame - 8) * 0.3, ballY[frame]);
        QPainterPath ball;
        for (int i = 0; i < 9; ++i) {
            const qreal t = i * 2 * pi / 9;
            const qreal r = 3.3 + ((i * 5) % 3) * 0.5;
            const QPointF pt = c + QPointF(std::cos(t), std::sin(t)) * r;
            i == 0 ? ball.moveTo(pt) : ball.lineTo(pt);
        }
        ball.closeSubpath();
        p.drawPath(ball);
        p.drawLine(c + QPointF(-1.5, -1), c + QPointF(1.5, 0.5));
    }
    // Body: a tapered, ribbed bin whose top edge is the front half of the rim.
    QPainterPath body;
    body.moveTo(6, rimY);
    body.arcTo(QRectF(6, rimY - 2.5, 20, 5), 180, 180);
    body.lineTo(23.5, 30.5);
    body.lineTo(8.5, 30.5);
    body.closeSubpath();
    p.setPen(QPen(outline, 1));
    p.setBrush(horizontal(6, 26, QColor(120, 140, 130), QColor(205, 220, 210)));
    p.drawPath(body);
    p.setPen(QPen(QColor(70, 85, 78), 0.8));
    for (int i = 0; i < 4; ++i) {
        const qreal x = 10.5 + i * 3.7;
        p.drawLine(QPointF(x, rimY + 3.5), QPointF(x + (x - 16) * -0.08, 28.5));
    }
    if (a == 0)
        drawLid();
}

// --- Mail box on its post: a letter flies in through the open door (frames 0 to 7), the door
// shuts (8 to 10) and the flag goes up (11 to 14).
void drawMailBox(QPainter& p, int frame) {
    // Post.
    p.setPen(QPen(QColor(70, 40, 15), 0.8));
    p.setBrush(horizontal(17, 21, QColor(170, 110, 50), QColor(110, 65, 25)));
    p.drawRect(QRectF(17, 19, 4, 12.5));
    // Box: a loaf shape seen from the side, the door at the left end.
    QPainterPath box;
    box.moveTo(5, 20);
    box.lineTo(5, 12);
    box.arcTo(QRectF(5, 6, 22, 12), 180, -180);
    box.lineTo(27, 20);
    box.closeSubpath();
    p.setPen(QPen(QColor(20, 30, 60), 1));
    p.setBrush(vertical(6, 20, QColor(120, 150, 220), QColor(30, 50, 130)));
    p.drawPath(box);
    // Door: hinged at its bottom, open while the letter arrives.
    static const qreal doorAngle[15] = {80, 80, 80, 80, 80, 80, 80, 80, 55, 25, 0, 0, 0, 0, 0};
    const qreal a = doorAngle[frame] * pi / 180;
    if (a > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(10, 15, 30));
        QPainterPath mouth;
        mouth.moveTo(5.5, 19.5);
        mouth.lineTo(5.5, 12);
        mouth.arcTo(QRectF(5.5, 7, 6, 10), 180, -90);
        mouth.lineTo(8.5, 19.5);
        mouth.closeSubpath();
        p.drawPath(mouth);
    }
    const QPointF hinge(5, 20);
    const QPointF top = hinge + QPointF(-std::sin(a), -std::cos(a)) * 13;
    p.setPen(QPen(QColor(20, 30, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(hinge, top);
    p.setPen(QPen(QColor(150, 175, 235), 1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(hinge, top);

    // The letter, flying in from the upper left and growing smaller as it enters.
    if (frame < 8) {
        const qreal t = frame / 7.0;
        const QPointF c(5.5 + 4 * t, 4.5 + 8.5 * t);
        p.save();
        p.translate(c);
        p.rotate(-25 + 30 * t);
        const qreal s = 1 - 0.4 * t;
        p.scale(s, s);
        p.setPen(QPen(QColor(100, 90, 70), 0.7));
        p.setBrush(QColor(255, 252, 235));
        p.drawRect(QRectF(-5, -3.2, 10, 6.4));
        p.drawLine(QPointF(-5, -3.2), QPointF(0, 0.6));
        p.drawLine(QPointF(5, -3.2), QPointF(0, 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 40, 40));
        p.drawRect(QRectF(2.4, -2.6, 1.8, 1.6)); // stamp
        p.restore();
    }

    // Flag on the far side: down (horizontal) until the door is shut, then raised.
    static const qreal flagAngle[15] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 50, 75, 90};
    p.save();
    p.translate(24, 15);
    p.rotate(-flagAngle[frame]);
    p.setPen(QPen(QColor(80, 0, 0), 0.7));
    p.setBrush(QColor(230, 30, 30));
    p.drawRect(QRectF(-10, -0.8, 10, 1.6));
    p.drawRect(QRectF(-11.5, -3.4, 4, 4));
    p.restore();
    p.setPen(QPen(QColor(40, 40, 40), 0.6));
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QPointF(24, 15), 1, 1);
}

// --- Hurricane seen from above: three spiral cloud bands turn around the eye.
void drawHurricane(QPainter& p, int frame) {
    const QPointF c(16, 16);
    const qreal turn = 2 * pi * frame / 19; // anticlockwise, as in the northern hemisphere
    auto at = [&](qreal angle, qreal radius) {
        return c + QPointF(std::cos(angle), -std::sin(angle)) * radius;
    };
    QRadialGradient cloud(c, 15);
    cloud.setColorAt(0, QColor(255, 255, 255));
    cloud.setColorAt(0.6, QColor(225, 232, 245));
    cloud.setColorAt(1, QColor(150, 170, 205));
    // Each band lies between two spirals; it is widest near the eye and thins to a point.
    for (int arm = 0; arm < 3; ++arm) {
        const qreal start = turn + arm * 2 * pi / 3;
        QPainterPath band;
        const int n = 28;
        for (int i = 0; i <= n; ++i) {
            const qreal t = qreal(i) / n;
            const QPointF pt = at(start - t * 1.45 * pi, 3 + 12.5 * t);
            i == 0 ? band.moveTo(pt) : band.lineTo(pt);
        }
        for (int i = n; i >= 0; --i) {
            const qreal t = qreal(i) / n;
            const qreal width = 7.5 * (1 - t) + 0.6;
            band.lineTo(at(start - t * 1.45 * pi + 0.15, 3 + 12.5 * t - width));
        }
        band.closeSubpath();
        p.setPen(QPen(QColor(40, 60, 110), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(cloud);
        p.drawPath(band);
    }
    // Dense cloud around the eye, and the calm eye itself.
    p.setPen(QPen(QColor(40, 60, 110), 0.8));
    p.setBrush(cloud);
    p.drawEllipse(c, 5.2, 5.2);
    QRadialGradient eye(c, 2.4);
    eye.setColorAt(0, QColor(20, 50, 130));
    eye.setColorAt(1, QColor(110, 140, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(eye);
    p.drawEllipse(c, 2, 2);
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

} // namespace

std::vector<Animation> animations() {
    std::vector<Animation> out;
    out.push_back({QStringLiteral("animations/eye.ani"),
                   8,
                   {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7, 6, 5, 0},
                   {30, 20, 8, 20, 8, 16, 8, 16, 30, 3, 3, 6, 3, 3, 20},
                   drawEye});
    {
        std::vector<int> seq = range(0, 10); // flip off
        for (int i = 0; i < 3; ++i)          // lamp blinks
            seq.insert(seq.end(), {11, 12});
        seq.insert(seq.end(), {10, 8, 6, 4, 2}); // spring back
        std::vector<int> rates(seq.size(), 3);
        rates[0] = 40;
        for (std::size_t i = 11; i < 17; ++i)
            rates[i] = 12;
        out.push_back({QStringLiteral("animations/switch.ani"), 13, seq, rates, drawSwitch});
    }
    {
        std::vector<int> seq;
        for (int i = 0; i < 3; ++i) {
            const auto spin = range(0, 7);
            seq.insert(seq.end(), spin.begin(), spin.end());
        }
        seq.insert(seq.end(), {8, 9, 9, 9, 9, 8});
        std::vector<int> rates(seq.size(), 4);
        rates[24] = 6;
        rates[25] = 30;
        rates[29] = 6;
        out.push_back({QStringLiteral("animations/harddisk.ani"), 10, seq, rates, drawHardDisk});
    }
    {
        std::vector<int> seq = range(0, 14);
        seq.insert(seq.end(), {0, 14, 0, 13, 14, 0, 0, 1, 0, 0});
        std::vector<int> rates(seq.size(), 4);
        rates[0] = 30;
        rates[15] = 3;
        rates[16] = 3;
        rates[17] = 3;
        rates[18] = 3;
        rates[19] = 3;
        rates[20] = 20;
        rates[24] = 20;
        out.push_back({QStringLiteral("animations/trashcan.ani"), 15, seq, rates, drawTrashCan});
    }
    {
        std::vector<int> seq = range(0, 14);
        seq.push_back(14);
        std::vector<int> rates(seq.size(), 4);
        rates[7] = 8;
        rates[15] = 60;
        out.push_back({QStringLiteral("animations/mailbox.ani"), 15, seq, rates, drawMailBox});
    }
    out.push_back({QStringLiteral("animations/hurricane.ani"), 19, range(0, 18),
                   std::vector<int>(19, 4), drawHurricane});
    return out;
}

} // namespace artwork
