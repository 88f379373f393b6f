#include "components/status_bar.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    const QDateTime now = QDateTime::currentDateTime();
    const QString texts[3] = {QStringLiteral("Orlisk Computers"),
                              QLocale().toString(now.date(), QLocale::ShortFormat),
                              QLocale().toString(now.time(), QLocale::ShortFormat)};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(texts[i], this);
        addPermanentWidget(panels_[i]);
    }
}

QString StatusBar::panelText(int panel) const {
    return panel >= 1 && panel <= 3 ? panels_[panel - 1]->text() : QString();
}
