#include "transfer/copy_progress_window.h"

#include "ui_form3.h"

#include <QGuiApplication>
#include <QScreen>

namespace transfer {

CopyProgressWindow::CopyProgressWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::Form3>()) {
    ui_->setupUi(this);
    setFixedSize(size());
    // Hidden between copies; it must never be what keeps the program alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

CopyProgressWindow::~CopyProgressWindow() = default;

ProgressBar* CopyProgressWindow::progressBar() const {
    return ui_->ProgressBar1;
}

} // namespace transfer
