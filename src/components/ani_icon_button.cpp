#include "components/ani_icon_button.h"

#include "components/image_reading.h"

#include "components/ani_reader.h"

#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

namespace {

const QColor faceColor(192, 192, 192);
const QColor captionColor(0, 0, 0);
const QColor bevelLight(255, 255, 255);
const QColor bevelDark(128, 128, 128);
constexpr int bevelWidth = 1;
constexpr int iconGap = 4;

} // namespace

AniIconButton::AniIconButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Single shot, because each step has its own duration; advance starts it anew.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AniIconButton::advance);
    connect(this, &QAbstractButton::clicked, this, &AniIconButton::Click);
}

void AniIconButton::setAnimation(const QString& path) {
    animation_ = path;
    frames_.clear();
    sequence_.clear();
    stepMsecs_.clear();
    loaded_ = false;
    step_ = 0;
    timer_.stop();
    updatePlaying();
    update();
}

void AniIconButton::load() const {
    if (loaded_)
        return;
    loaded_ = true;
    QFile file(animation_);
    ani::Animation parsed;
    // Animated icons are a few kilobytes; anything huge is not one and is not read into memory.
    constexpr qint64 maxFileSize = 16 * 1024 * 1024;
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxFileSize) {
        const QByteArray bytes = file.readAll();
        ani::read(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  std::size_t(bytes.size()), parsed);
    }
    QList<QPixmap> frames;
    for (const auto& icon : parsed.frames) {
        const QImage image =
            readImage(QByteArray::fromRawData(reinterpret_cast<const char*>(icon.data()),
                                              qsizetype(icon.size())),
                      "ico");
        if (image.isNull()) {
            frames.clear(); // one bad frame spoils the animation: show the caption alone
            break;
        }
        frames.append(QPixmap::fromImage(
            image.scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    if (!frames.isEmpty()) {
        frames_ = frames;
        sequence_.assign(parsed.sequence.begin(), parsed.sequence.end());
        for (std::uint32_t jiffies : parsed.rates)
            stepMsecs_.push_back(int(std::min<std::uint32_t>(jiffies, 60 * 60) * 1000 / 60));
    }
}

bool AniIconButton::hasIcon() const {
    load();
    return !frames_.isEmpty();
}

int AniIconButton::frameCount() const {
    load();
    return int(frames_.size());
}

int AniIconButton::stepCount() const {
    load();
    return int(sequence_.size());
}

QPixmap AniIconButton::currentFrame() const {
    if (!hasIcon())
        return {};
    return frames_.at(sequence_[std::size_t(step_)]);
}

// A caption 50 pixels wide asks for 50 + 36 + 16 = 102 by 40 pixels with an icon, and 66 by 40
// without.
QSize AniIconButton::sizeHint() const {
    const int icon = hasIcon() ? iconSize + iconGap : 0;
    return {fontMetrics().horizontalAdvance(text()) + icon + 16, iconSize + 8};
}

void AniIconButton::updatePlaying() {
    // The icon is asked last: a button that is not to play is not read for it.
    const bool play = isEnabled() && isVisible() && (hovered_ || hasFocus()) && hasIcon();
    if (play && !timer_.isActive()) {
        timer_.start(stepMsecs_[std::size_t(step_)]);
    } else if (!play) {
        timer_.stop();
        if (step_ != 0) {
            step_ = 0;
            update();
        }
    }
}

void AniIconButton::advance() {
    // Wraps to the start: of four steps, 3 is followed by (3 + 1) % 4 = 0. The timer then gets the
    // duration of the new step.
    step_ = (step_ + 1) % int(sequence_.size());
    timer_.start(stepMsecs_[std::size_t(step_)]);
    update();
}

// Like a command button of the classic desktop, Enter presses the focused button as Space does.
void AniIconButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
        // Shows the button pressed for a moment and then emits clicked(), and with it Click(). Key
        // repeats are left out above, so holding Enter does not press again and again.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AniIconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    updatePlaying();
    QAbstractButton::enterEvent(event);
}

void AniIconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    updatePlaying();
    QAbstractButton::leaveEvent(event);
}

void AniIconButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    updatePlaying();
}

// If the pointer is still over the button, hovered_ keeps the animation playing.
void AniIconButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    updatePlaying();
}

// Disabling the button under the pointer stops the animation and rewinds it; enabling it there
// starts it again.
void AniIconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updatePlaying();
}

// Nothing plays while the button is invisible, so a focus gained earlier takes effect here.
void AniIconButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    updatePlaying();
}

void AniIconButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    hovered_ = false; // no leave event comes for a button hidden under the pointer
    updatePlaying();
}

void AniIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    const bool sunken = isDown() || isChecked();
    painter.fillRect(r, faceColor);

    // Icon and caption as one group, centred; pressed, the group moves one pixel down-right.
    const QPixmap icon = currentFrame();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int groupWidth = (icon.isNull() ? 0 : iconSize + iconGap) + textWidth;
    // At 120 pixels wide with a caption of 44 the group is 80, so the icon starts at 20 and the
    // caption at 56.
    int x = (r.width() - groupWidth) / 2;
    const int shift = sunken ? 1 : 0;
    if (!icon.isNull()) {
        painter.drawPixmap(QPoint(x + shift, (r.height() - iconSize) / 2 + shift), icon);
        x += iconSize + iconGap;
    }
    const QRect textRect(x + shift, shift, r.width() - x, r.height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (isEnabled()) {
        painter.setPen(captionColor);
        painter.drawText(textRect, flags, text());
    } else {
        painter.setPen(bevelLight); // engraved caption
        // The white copy, one pixel down-right, has to come first so that the grey caption lies on
        // top of it.
        painter.drawText(textRect.translated(1, 1), flags, text());
        painter.setPen(bevelDark);
        painter.drawText(textRect, flags, text());
    }

    // Bevel, drawn last so that it stays crisp over an icon that reaches the edge.
    for (int i = 0; i < bevelWidth; ++i) {
        const QRect b = r.adjusted(i, i, -i, -i);
        painter.setPen(sunken ? bevelDark : bevelLight);
        painter.drawLine(b.topLeft(), b.topRight());
        painter.drawLine(b.topLeft(), b.bottomLeft());
        // Drawn second, these two edges also take the bottom-left and top-right corner pixels.
        painter.setPen(sunken ? bevelLight : bevelDark);
        painter.drawLine(b.bottomLeft(), b.bottomRight());
        painter.drawLine(b.topRight(), b.bottomRight());
    }

    if (hasFocus()) { // the classic dotted focus rectangle inside the bevel
        painter.setPen(QPen(captionColor, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen reaches one pixel beyond the rectangle at right and bottom; taking off 4
        // there against 3 at left and top leaves the same gap on all sides.
        painter.drawRect(r.adjusted(3, 3, -4, -4));
    }
}
