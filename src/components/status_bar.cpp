#include "components/status_bar.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The locale's short time format without seconds: some locales (C among them) put seconds in
// their short format, and the panel shows hours and minutes.
QString hoursAndMinutes(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[^Hhmap]*s+"));
    format.remove(seconds);
    return format.trimmed();
}

} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), clock_([] { return QDateTime::currentDateTime(); }) {
    setSizeGripEnabled(false);
    const int widths[3] = {200, 133, 133};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFixedWidth(widths[i]);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels_[i]->setIndent(3);
        addWidget(panels_[i]);
    }
    panels_[0]->setText(QStringLiteral("Orlisk Computers"));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &StatusBar::refresh);
    refresh();
}

QLabel* StatusBar::panel(int panel) const {
    return panel >= 1 && panel <= 3 ? panels_[panel - 1] : nullptr;
}

QString StatusBar::panelText(int panel) const {
    return panel >= 1 && panel <= 3 ? panels_[panel - 1]->text() : QString();
}

void StatusBar::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
    refresh();
}

void StatusBar::refresh() {
    const QDateTime now = clock_();
    const QLocale locale;
    panels_[1]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    panels_[2]->setText(locale.toString(now.time(), hoursAndMinutes(locale)));
    // Aim a little past the minute so that a timer firing early still sees the new minute;
    // the clock is read again each time, so a changed system time is caught at the next minute.
    const QTime t = now.time();
    const int intoMinute = t.second() * 1000 + t.msec();
    timer_.start(60000 - intoMinute + 20);
}
