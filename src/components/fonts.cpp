#include "components/fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

const QString family = QStringLiteral("MS Sans Serif");

// Closest to the classic font's narrow metrics first; all of them scale.
const QStringList standIns = {QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("DejaVu Sans Condensed"),
                              QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")};

bool classicInUse = false;
// Set when the classic face is not used: every text of the forms' family gets it.
QString standIn;
// What the stand-in's regular text is scaled by, so it is no wider than the classic face's
// and every text keeps its box and its line breaks.
qreal standInScale = 1.0;
// Set when the classic face is in use but cannot render bold.
QString boldStandIn;

// Texts of the forms and their width in the classic face at 8 points on a 96 dpi screen, in
// pixels: a name with capitals, and the longest line of the About text.
struct ClassicWidth {
    const char* text;
    qreal pixels;
};
constexpr ClassicWidth classicWidths[] = {
    {"Orlisk Computers", 79},
    {"over small networks easier for the general user. It is also", 262},
};

qreal scaleToClassicWidth(const QString& face) {
    QFont font(face);
    font.setPointSizeF(8);
    const QFontMetricsF metrics(font);
    qreal scale = 1.0;
    for (const ClassicWidth& sample : classicWidths)
        scale =
            std::min(scale, sample.pixels / metrics.horizontalAdvance(QLatin1String(sample.text)));
    return scale;
}

bool rendersBold() {
    QFont regular(family);
    regular.setPointSize(8);
    QFont bold(regular);
    bold.setBold(true);
    const QString sample = QStringLiteral("Map Drives");
    return QFontMetrics(bold).horizontalAdvance(sample) !=
           QFontMetrics(regular).horizontalAdvance(sample);
}

QString firstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& candidate : families) {
        if (installed.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
    return {};
}

// The face's strikes were drawn for 96 dpi pixels; scaled, they turn into small, spaced-out
// glyphs.
bool screenSuitsTheBitmapFace() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || qGuiApp->devicePixelRatio() != 1.0)
        return false;
    return qRound(screen->logicalDotsPerInch()) == 96;
}

bool classicFaceAvailable(const char* fontFile) {
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return true; // the desktop's fontconfig has it
    const QString file = QString::fromLocal8Bit(fontFile);
    return QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0;
}

} // namespace

void registerClassicFonts(const char* fontFile) {
    classicInUse = false;
    standIn.clear();
    standInScale = 1.0;
    boldStandIn.clear();
    if (screenSuitsTheBitmapFace() && classicFaceAvailable(fontFile)) {
        classicInUse = true;
        if (!rendersBold())
            boldStandIn = firstInstalled(standIns);
        return;
    }
    standIn = firstInstalled(standIns);
    QFont::insertSubstitutions(family, standIns);
    // Bold text keeps its size: the classic face has no bold of its own, so the forms are laid
    // out for a bold stand-in already.
    standInScale = scaleToClassicWidth(standIn.isEmpty() ? family : standIn);
}

bool classicFontInUse() {
    return classicInUse;
}

void applyClassicFonts(QWidget* window) {
    if ((standIn.isEmpty() && boldStandIn.isEmpty()) || !window)
        return;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // Only fonts a form sets itself; children that inherit follow their parent.
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        QFont font = widget->font();
        if (font.family().compare(family, Qt::CaseInsensitive) != 0)
            continue;
        if (!standIn.isEmpty()) {
            font.setFamily(standIn);
            if (!font.bold())
                font.setPointSizeF(font.pointSizeF() * standInScale);
        } else if (font.bold())
            font.setFamily(boldStandIn);
        else
            continue;
        widget->setFont(font);
    }
}
