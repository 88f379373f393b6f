/*
 * Draws the program's still pictures and lists them in a table that pairs each file path with its
 * design size, output sizes and drawing function. The drawing functions paint from back to front,
 * so later shapes cover earlier ones and the order of steps is part of the picture. Pen and brush
 * stay set in the painter from one step to the next, so a new shape must set the ones it needs.
 * Small helpers supply the parts that recur: a gradient, a computer, a wall plate and a ring
 * sector. Coordinates are 32 x 32 units, except in the 64 x 48 logo and the separate 16 x 16 icon.
 */
#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artwork {
namespace {

// The gradient is fixed to the canvas, not to the shape it fills, so y1 and y2 must follow the
// shape when it moves. With vertical(33, 48, ...) the colours are mixed half and half at y = 40.5;
// above 33 and below 48 the end colours simply continue.
QLinearGradient vertical(qreal y1, qreal y2, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y1, 0, y2);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A desktop computer of the early nineties: monitor on a flat system unit. (x, y) is the
// top-left corner; the drawing is 15 x 19.
void drawComputer(QPainter& p, qreal x, qreal y) {
    const QColor outline(70, 66, 54);
    p.setPen(QPen(outline, 0.8));
    // Monitor case and screen.
    p.setBrush(vertical(y, y + 12, QColor(246, 242, 226), QColor(204, 196, 168)));
    // The case is centred over the 15 wide system unit: 1 + 13 + 1. The screen (2.6 + 9.8 + 2.6)
    // and the neck (5.5 + 4 + 5.5) keep the same middle line.
    p.drawRoundedRect(QRectF(x + 1, y, 13, 11), 1.5, 1.5);
    p.setBrush(vertical(y + 1.5, y + 9.5, QColor(120, 180, 255), QColor(20, 50, 160)));
    p.drawRect(QRectF(x + 2.6, y + 1.6, 9.8, 7.6));
    // The glare has no outline, and its alpha of 120 out of 255 lets the blue screen show through.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    QPainterPath glare;
    glare.moveTo(x + 3, y + 2);
    glare.lineTo(x + 9, y + 2);
    glare.lineTo(x + 3, y + 6.5);
    glare.closeSubpath();
    p.drawPath(glare);
    // Neck and system unit.
    p.setPen(QPen(outline, 0.8));
    p.setBrush(QColor(190, 182, 154));
    p.drawRect(QRectF(x + 5.5, y + 11, 4, 2));
    p.setBrush(vertical(y + 13, y + 18, QColor(240, 235, 216), QColor(190, 182, 154)));
    p.drawRoundedRect(QRectF(x, y + 13, 15, 5), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(x + 2, y + 14.8, 5, 1.2)); // floppy slot
    p.setBrush(QColor(40, 220, 60));
    p.drawEllipse(QPointF(x + 12.3, y + 15.5), 0.9, 0.9); // power light
}

// The computers come last because they must hide the upper cable ends. Drawn at y = 4, their
// system units end at 4 + 18 = 22, just where the cable starts, and so cover the round caps that
// reach above that.
void drawProgramIcon(QPainter& p) {
    // Network cable between the two system units, through a small hub.
    p.setPen(QPen(QColor(30, 30, 30), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath cable;
    cable.moveTo(7.5, 22);
    cable.lineTo(7.5, 28.5);
    cable.lineTo(24.5, 28.5);
    cable.lineTo(24.5, 22);
    // The path is open, but a brush would still fill the area between its legs, so it is switched
    // off before the stroke.
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // The same path again with a thinner pen: 1.6 of yellow over 3.2 of black leaves a black edge
    // of 0.8 on either side.
    p.setPen(QPen(QColor(250, 200, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(cable);
    p.setPen(QPen(QColor(30, 30, 30), 0.8));
    p.setBrush(vertical(25.5, 31.5, QColor(110, 140, 200), QColor(30, 60, 130)));
    // The hub is centred on the cable's lower run: 11.5 + 9 / 2 = 16 across and 25.8 + 5.4 / 2 =
    // 28.5 down.
    p.drawRoundedRect(QRectF(11.5, 25.8, 9, 5.4), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 255, 90));
    p.drawEllipse(QPointF(14, 28.5), 0.9, 0.9);
    p.drawEllipse(QPointF(18, 28.5), 0.9, 0.9);
    drawComputer(p, 0.5, 4);
    drawComputer(p, 16.5, 4);
}

// Works in whole pixels of a 16 x 16 canvas, so every rectangle counts. Antialiasing is off to
// keep the edges hard.
void drawProgramIcon16(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor outline(70, 66, 54), beige(232, 226, 204), shade(190, 182, 154);
    // Cable and hub first, the computers over them.
    p.fillRect(3, 11, 2, 3, QColor(30, 30, 30));
    p.fillRect(11, 11, 2, 3, QColor(30, 30, 30));
    p.fillRect(3, 13, 10, 2, QColor(30, 30, 30));
    // The yellow core takes the inner column of each two pixel leg, 4 on the left and 11 on the
    // right, and row 13 of the bottom run. Columns 3 and 12 and row 14 stay black as the cable's
    // outer edge.
    p.fillRect(4, 11, 1, 3, QColor(250, 200, 30));
    p.fillRect(11, 11, 1, 3, QColor(250, 200, 30));
    p.fillRect(4, 13, 8, 1, QColor(250, 200, 30));
    p.fillRect(6, 12, 4, 4, QColor(30, 60, 130));
    p.fillRect(7, 13, 2, 1, QColor(80, 255, 90));
    // Two computers of eight pixels each fill the full width, at columns 0 to 7 and 8 to 15.
    for (int x : {0, 8}) {
        p.fillRect(x, 1, 8, 7, outline);
        p.fillRect(x + 1, 2, 6, 5, beige);
        p.fillRect(x + 2, 3, 4, 3, QColor(30, 80, 200));
        p.fillRect(x + 2, 3, 2, 1, QColor(140, 190, 255));
        p.fillRect(x + 3, 8, 2, 1, shade);
        // The system unit is only two rows high. Beige then covers the inner part of row 9, which
        // leaves row 10 as the dark bottom edge, directly above the cable that begins at row 11.
        p.fillRect(x, 9, 8, 2, outline);
        p.fillRect(x + 1, 9, 6, 1, beige);
        p.fillRect(x + 6, 9, 1, 1, QColor(40, 220, 60));
    }
}

void drawNumeralOne(QPainter& p) {
    // The gradient's centre lies up and to the left of the disc's centre (16, 16), which makes the
    // disc look lit from there. Beyond the radius of 18 the last colour goes on, so the lower
    // right rim is plain black.
    QRadialGradient disc(QPointF(12, 10), 18);
    disc.setColorAt(0, QColor(90, 90, 90));
    disc.setColorAt(1, QColor(0, 0, 0));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(disc);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    QPainterPath one;
    // The outline runs clockwise from the top of the stem. Closing it draws the slanted edge from
    // (11.5, 9.6) back to (16.5, 6), the upper side of the numeral's flag.
    one.moveTo(16.5, 6);
    one.lineTo(20, 6);
    one.lineTo(20, 22.5);
    one.lineTo(23, 22.5);
    one.lineTo(23, 26);
    one.lineTo(11.5, 26);
    one.lineTo(11.5, 22.5);
    one.lineTo(15.5, 22.5);
    one.lineTo(15.5, 11.5);
    one.lineTo(11.5, 13.2);
    one.lineTo(11.5, 9.6);
    one.closeSubpath();
    p.setPen(QPen(QColor(0, 90, 0), 0.8));
    p.setBrush(vertical(6, 26, QColor(140, 255, 120), QColor(0, 170, 20)));
    p.drawPath(one);
}

// Builds one blade between the radii r1 (inner) and r2 (outer). Angles are in degrees,
// counterclockwise from three o'clock, as QPainterPath counts them. For start 60 and span 60 the
// path follows the outer circle from 60 to 120, goes straight in, follows the inner circle back
// from 120 to 60, and closes with the second straight edge.
QPainterPath annularSector(QPointF c, qreal r1, qreal r2, qreal startDeg, qreal spanDeg) {
    QPainterPath path;
    const QRectF outer(c.x() - r2, c.y() - r2, 2 * r2, 2 * r2);
    const QRectF inner(c.x() - r1, c.y() - r1, 2 * r1, 2 * r1);
    // Without this move the path would begin at the origin, and arcTo would add a line from there
    // to the arc.
    path.arcMoveTo(outer, startDeg);
    path.arcTo(outer, startDeg, spanDeg);
    // The negative span runs the inner arc backwards, so it starts beside the end of the outer one
    // and the sides do not cross.
    path.arcTo(inner, startDeg + spanDeg, -spanDeg);
    path.closeSubpath();
    return path;
}

void drawTrefoil(QPainter& p) {
    const QPointF c(16, 16);
    p.setPen(QPen(QColor(0, 0, 0), 1.2));
    QRadialGradient disc(QPointF(12, 10), 20);
    disc.setColorAt(0, QColor(255, 240, 90));
    disc.setColorAt(1, QColor(245, 190, 0));
    p.setBrush(disc);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    // The blades start at 60, 180 and 300 degrees and span 60 each, which puts their middles at 90
    // (straight up), 210 and 330, with equal gaps between. The hub's radius of 3 against the
    // blades' 4.6 leaves a yellow ring of 1.6.
    for (int k = 0; k < 3; ++k)
        p.drawPath(annularSector(c, 4.6, 13.2, 60 + 120 * k, 60));
    p.drawEllipse(c, 3, 3);
}

void drawWarning(QPainter& p) {
    QRadialGradient disc(QPointF(12, 10), 20);
    disc.setColorAt(0, QColor(255, 245, 120));
    disc.setColorAt(1, QColor(240, 190, 0));
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(disc);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    QPainterPath bar;
    bar.moveTo(13, 7.5);
    // A quadratic curve only goes half way to its control point: the top of the bar peaks at y =
    // 6.25, not 5, and the lower end reaches 20, not 20.5.
    bar.quadTo(16, 5, 19, 7.5);
    bar.lineTo(17.3, 19.5);
    bar.quadTo(16, 20.5, 14.7, 19.5);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(16, 24.3), 2.5, 2.5);
}

// Wall plate with an eight-pin socket; returns nothing, draws the empty port.
void drawWallPlate(QPainter& p) {
    p.setPen(QPen(QColor(110, 110, 100), 1));
    p.setBrush(vertical(1, 31, QColor(255, 255, 248), QColor(200, 200, 188)));
    p.drawRoundedRect(QRectF(5.5, 1.5, 21, 29), 3, 3);
    p.setPen(QPen(QColor(150, 150, 140), 0.6));
    p.setBrush(QColor(230, 230, 222));
    p.drawRoundedRect(QRectF(8.5, 6.5, 15, 15), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(130, 130, 125));
    p.drawEllipse(QPointF(16, 3.8), 1.1, 1.1); // screws
    p.drawEllipse(QPointF(16, 28.2), 1.1, 1.1);
    // The port: a dark opening with the latch notch at the bottom and gold contacts.
    QPainterPath port;
    port.addRect(QRectF(10.5, 9, 11, 8));
    port.addRect(QRectF(13.5, 16.5, 5, 2.5));
    p.setBrush(QColor(25, 25, 25));
    p.drawPath(port.simplified());
    p.setPen(QPen(QColor(230, 180, 40), 0.6));
    // The contacts stand at x = 11.6 to 11.6 + 7 * 1.25 = 20.35, inside the opening that spans
    // 10.5 to 21.5. drawSocketPlugged repeats these numbers, so change both together.
    for (int i = 0; i < 8; ++i)
        p.drawLine(QPointF(11.6 + i * 1.25, 9.3), QPointF(11.6 + i * 1.25, 11.5));
}

void drawSocketPlugged(QPainter& p) {
    drawWallPlate(p);
    // The cable leaves the plug towards the viewer and drops down past the plate.
    p.setPen(QPen(QColor(10, 40, 110), 5.4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable;
    cable.moveTo(16, 17);
    cable.cubicTo(16, 24, 22, 26, 24, 31.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // A lighter stroke over the wider dark one leaves an edge of 0.9 on both sides of the cable.
    p.setPen(QPen(QColor(60, 120, 230), 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    // The clear plug filling the port, with its boot.
    p.setPen(QPen(QColor(90, 100, 110), 0.7));
    p.setBrush(QColor(220, 235, 245, 230));
    p.drawRoundedRect(QRectF(10, 8.5, 12, 9), 1, 1);
    p.setBrush(vertical(14, 20, QColor(100, 160, 250), QColor(30, 80, 190)));
    p.drawRoundedRect(QRectF(12, 14.5, 8, 5.5), 1.5, 1.5);
    // The nearly opaque plug has just covered the plate's contacts, so they are drawn once more on
    // top of it.
    p.setPen(QPen(QColor(230, 180, 40), 0.6));
    for (int i = 0; i < 8; ++i)
        p.drawLine(QPointF(11.6 + i * 1.25, 9.3), QPointF(11.6 + i * 1.25, 11.5));
    // Link light.
    p.setPen(QPen(QColor(0, 90, 0), 0.5));
    p.setBrush(QColor(60, 240, 60));
    p.drawEllipse(QPointF(9.5, 25), 1.4, 1.4);
}

void drawSocketUnplugged(QPainter& p) {
    drawWallPlate(p);
    // The cable hangs loose from the lower right; its cut end shows the bare wires.
    p.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(31.5, 31);
    cable.cubicTo(26, 30, 22, 29, 19.5, 25.5);
    // Flat caps end the cable squarely at (19.5, 25.5), as a cut; round caps would bulge out under
    // the wires.
    p.setPen(QPen(QColor(10, 40, 110), 5.4, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(cable);
    p.setPen(QPen(QColor(60, 120, 230), 3.6, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(cable);
    const QColor wires[4] = {QColor(255, 140, 0), QColor(0, 170, 40), QColor(40, 90, 255),
                             QColor(140, 80, 30)};
    const QPointF ends[4] = {QPointF(14.5, 20.5), QPointF(16.3, 19.2), QPointF(18.7, 18.8),
                             QPointF(20.8, 19.5)};
    for (int i = 0; i < 4; ++i) {
        // Spreads the wire roots over the cut end: i - 1.5 runs from -1.5 to 1.5, so the roots go
        // from (18.45, 26.25) to (20.55, 24.75). The step (0.7, -0.5) is at right angles to the
        // cable's final direction (-2.5, -3.5); if the curve's end changes, this step must change
        // too.
        const QPointF from(19.5 + 0.7 * (i - 1.5), 25.5 - 0.5 * (i - 1.5));
        p.setPen(QPen(wires[i], 1.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, ends[i]);
        // Unit vector along the wire, so the bare tip is 1.6 long whatever the wire's length. Root
        // and end must never coincide, or this divides by zero.
        const QPointF dir =
            (ends[i] - from) / std::hypot(ends[i].x() - from.x(), ends[i].y() - from.y());
        p.setPen(QPen(QColor(220, 130, 60), 1.1, Qt::SolidLine, Qt::RoundCap)); // copper
        p.drawLine(ends[i], ends[i] + dir * 1.6);
    }
}

void drawArrow(QPainter& p, bool right) {
    QPainterPath arrow;
    arrow.moveTo(3, 11);
    arrow.lineTo(16, 11);
    arrow.lineTo(16, 4);
    arrow.lineTo(29.5, 16);
    arrow.lineTo(16, 28);
    arrow.lineTo(16, 21);
    arrow.lineTo(3, 21);
    arrow.closeSubpath();
    // Mirrors with x' = 32 - x, so the tip moves from 29.5 to 2.5. The path is flipped, not the
    // painter, so the shadow falls to the lower right for both directions.
    if (!right)
        arrow = QTransform(-1, 0, 0, 1, 32, 0).map(arrow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70)); // soft shadow
    p.drawPath(arrow.translated(1, 1));
    p.setPen(QPen(QColor(0, 70, 20), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(vertical(4, 28, QColor(130, 240, 110), QColor(10, 140, 40)));
    p.drawPath(arrow);
}

void drawLogo(QPainter& p) {
    // A white card with a blue band; the "O" of Orlisk is a ring around a small screen.
    p.setPen(QPen(QColor(20, 50, 140), 1));
    p.setBrush(vertical(0, 48, QColor(255, 255, 255), QColor(220, 230, 250)));
    p.drawRoundedRect(QRectF(0.5, 0.5, 63, 47), 5, 5);
    // Intersecting the card's own outline with the lower strip gives the band the card's rounded
    // bottom corners and a straight top edge at y = 33.
    QPainterPath band;
    band.addRoundedRect(QRectF(0.5, 0.5, 63, 47), 5, 5);
    QPainterPath bottom;
    bottom.addRect(QRectF(0, 33, 64, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(33, 48, QColor(40, 90, 210), QColor(10, 30, 120)));
    p.drawPath(band.intersected(bottom));

    QRadialGradient ring(QPointF(11, 10), 16);
    ring.setColorAt(0, QColor(255, 200, 60));
    ring.setColorAt(1, QColor(220, 90, 0));
    // Two circles around (15.5, 16.5) in one path: under the default odd-even rule the inner one
    // becomes a hole, leaving a ring 5 wide through which the card shows.
    QPainterPath o;
    o.addEllipse(QRectF(3, 4, 25, 25));
    o.addEllipse(QRectF(8, 9, 15, 15));
    p.setBrush(ring);
    p.setPen(QPen(QColor(150, 60, 0), 0.8));
    p.drawPath(o);
    p.setPen(QPen(QColor(20, 20, 40), 0.6));
    p.setBrush(vertical(12, 21, QColor(120, 190, 255), QColor(20, 60, 170)));
    p.drawRoundedRect(QRectF(10.5, 12.5, 10, 7.5), 1, 1);

    // Sizes are set in pixels, not points, so the text keeps its proportion to the 64 x 48 design
    // whatever the resolution of the paint device.
    QFont word(QStringLiteral("DejaVu Sans"));
    word.setPixelSize(15);
    word.setBold(true);
    word.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    p.setFont(word);
    p.setPen(QColor(20, 50, 140));
    // The first letter is missing from the text because the ring stands for it.
    p.drawText(QRectF(27, 5, 37, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("rlisk"));

    QFont sub(QStringLiteral("DejaVu Sans Condensed"));
    sub.setPixelSize(9);
    sub.setBold(true);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(sub);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 33, 64, 15), Qt::AlignCenter, QStringLiteral("COMPUTERS"));
}

} // namespace

// An entry whose design size equals its output size is drawn unscaled. Only the first entry has a
// drawing of its own for 16 x 16; the other icon with that size leaves draw16 empty. The arrows
// need lambdas because Draw passes nothing but the painter.
std::vector<Picture> pictures() {
    const QSize s32(32, 32);
    return {
        {QStringLiteral("icons/varnel.ico"),
         s32,
         {{16, 16}, {32, 32}, {48, 48}},
         drawProgramIcon,
         drawProgramIcon16},
        {QStringLiteral("icons/form2.ico"), s32, {s32}, drawNumeralOne},
        {QStringLiteral("icons/form3.ico"), s32, {{16, 16}, s32}, drawTrefoil},
        {QStringLiteral("pictures/warning.png"), s32, {s32}, drawWarning},
        {QStringLiteral("pictures/socket_plugged.png"), s32, {s32}, drawSocketPlugged},
        {QStringLiteral("pictures/socket_unplugged.png"), s32, {s32}, drawSocketUnplugged},
        {QStringLiteral("pictures/arrow_right.png"),
         s32,
         {s32},
         [](QPainter& p) { drawArrow(p, true); }},
        {QStringLiteral("pictures/arrow_left.png"),
         s32,
         {s32},
         [](QPainter& p) { drawArrow(p, false); }},
        {QStringLiteral("pictures/logo.png"), QSize(64, 48), {QSize(64, 48)}, drawLogo},
    };
}

} // namespace artwork
