#include "components/fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

namespace {

const QString family = QStringLiteral("MS Sans Serif");

// Closest to the classic font's narrow metrics first.
const QStringList standIns = {QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("DejaVu Sans Condensed"),
                              QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")};

// Set when the classic font is in use but cannot render bold.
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

} // namespace

void registerClassicFonts() {
    boldStandIn.clear();
    const QString file = QString::fromLatin1(classicFontFile);
    if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) {
        if (!rendersBold())
            boldStandIn = firstInstalled(standIns);
        return;
    }
    QFont::insertSubstitutions(family, standIns);
}

void applyClassicFonts(QWidget* window) {
    if (boldStandIn.isEmpty() || !window)
        return;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // Only fonts a form sets itself; children that inherit follow their parent.
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        QFont font = widget->font();
        if (font.bold() && font.family().compare(family, Qt::CaseInsensitive) == 0) {
            font.setFamily(boldStandIn);
            widget->setFont(font);
        }
    }
}
