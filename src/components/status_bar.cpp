#include "components/status_bar.h"

#include <QLabel>
#include <QLocale>

namespace {

// The locale's short time format without seconds: some locales (C among them) put seconds in
// their short format, and the panel shows hours and minutes. Each stretch between the hours,
// minutes and am/pm fields loses everything up to its last "s" (":ss" in "h:mm:ss AP"). By
// hand rather than with a regular expression: compiling one at start-up for this one format
// cost about 0.4 MiB of memory.
QString hoursAndMinutes(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const QString fields = QStringLiteral("Hhmap");
    QString kept;
    qsizetype i = 0;
    while (i < format.size()) {
        qsizetype end = i;
        while (end < format.size() && !fields.contains(format[end]))
            ++end;
        if (end == i) {
            kept += format[i++];
            continue;
        }
        const qsizetype lastSecond = format.lastIndexOf(QLatin1Char('s'), end - 1);
        const qsizetype start = lastSecond >= i ? lastSecond + 1 : i;
        kept += format.mid(start, end - start);
        i = end;
    }
    return kept.trimmed();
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
