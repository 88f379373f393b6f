#include "components/fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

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
// Set when the classic face is in use but cannot render bold.
QString boldStandIn;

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

bool classicFaceAvailable() {
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return true; // the desktop's fontconfig has it
    const QString file = QString::fromLocal8Bit(classicFontFile);
    return QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0;
}

} // namespace

void registerClassicFonts() {
    classicInUse = false;
    standIn.clear();
    boldStandIn.clear();
    if (screenSuitsTheBitmapFace() && classicFaceAvailable()) {
        classicInUse = true;
        if (!rendersBold())
            boldStandIn = firstInstalled(standIns);
        return;
    }
    standIn = firstInstalled(standIns);
    QFont::insertSubstitutions(family, standIns);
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
        if (!standIn.isEmpty())
            font.setFamily(standIn);
        else if (font.bold())
            font.setFamily(boldStandIn);
        else
            continue;
        widget->setFont(font);
    }
}
