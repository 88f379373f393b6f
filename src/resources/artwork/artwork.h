#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

// The program's artwork as drawing code. Every picture is drawn on a transparent canvas in its
// own design coordinates (designSize); the build tool scales the painter to each output size
// and writes the .ico, .ani and .png files that the program embeds.
namespace artwork {

using Draw = std::function<void(QPainter&)>;

struct Picture {
    QString file;       // path below the resource prefix, e.g. "icons/varnel.ico"
    QSize designSize;   // coordinate system the drawing code uses
    QList<QSize> sizes; // sizes written; an .ico gets one entry per size
    Draw draw;
    // Optional pixel-exact drawing for the 16 x 16 entry, in 16 x 16 coordinates: small icons
    // read better drawn for their size than scaled down.
    Draw draw16 = {};
};

struct Animation {
    QString file; // e.g. "animations/eye.ani"
    int frameCount = 0;
    std::vector<int> sequence;                      // frame of each step
    std::vector<int> rates;                         // jiffies (1/60 s) of each step
    std::function<void(QPainter&, int frame)> draw; // 32 x 32 design coordinates
};

std::vector<Picture> pictures();
std::vector<Animation> animations();

} // namespace artwork
