#include "components/fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace {

const QString family = QStringLiteral("MS Sans Serif");

// The forms need the family at regular and bold weight. Wine's copy of the classic font is a
// single regular bitmap strike that Qt does not embolden, so bold text would look regular.
bool rendersBold() {
    QFont regular(family);
    regular.setPointSize(8);
    QFont bold(regular);
    bold.setBold(true);
    const QString sample = QStringLiteral("Map Drives");
    return QFontMetrics(bold).horizontalAdvance(sample) !=
           QFontMetrics(regular).horizontalAdvance(sample);
}

} // namespace

void registerClassicFonts() {
    const QString file = QString::fromLatin1(classicFontFile);
    if (QFile::exists(file)) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && rendersBold())
            return;
        if (id >= 0)
            QFontDatabase::removeApplicationFont(id);
    }
    // The first of these that exists stands in for the classic font.
    QFont::insertSubstitutions(family, {QStringLiteral("Microsoft Sans Serif"),
                                        QStringLiteral("DejaVu Sans Condensed"),
                                        QStringLiteral("Liberation Sans Narrow"),
                                        QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
}
