#include "transfer/copy_progress_window.h"

#include "ui_form3.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace transfer {

CopyProgressWindow::CopyProgressWindow(QWidget* owner)
    // A dialog's window type, so the window manager is told its owner (WM_TRANSIENT_FOR).
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::Form3>()) {
    ui_->setupUi(this);
    setFixedSize(size());
    // Hidden between copies; it must never be what keeps the program alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    centre();
}

CopyProgressWindow::~CopyProgressWindow() = default;

// move() places the frame; until the window is mapped the frame is the window itself.
void CopyProgressWindow::centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    if (frame.topLeft() != pos())
        move(frame.topLeft());
}

void CopyProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (frameChecks_ == 0)
        QTimer::singleShot(0, this, &CopyProgressWindow::centreByFrame);
}

// A few looks at the first showing, then never again (a move by the user is kept).
void CopyProgressWindow::centreByFrame() {
    ++frameChecks_;
    if (frameGeometry().size() != size())
        centre();
    else if (frameChecks_ < 10)
        QTimer::singleShot(50, this, &CopyProgressWindow::centreByFrame);
}

void CopyProgressWindow::closeEvent(QCloseEvent* event) {
    stopRequested_ = true;
    event->accept();
}

void CopyProgressWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

ProgressBar* CopyProgressWindow::progressBar() const {
    return ui_->ProgressBar1;
}

} // namespace transfer
