#pragma once

#include "components/progress_bar.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Form3;
}

namespace transfer {

// Form3, the copy-progress window: a fixed-size top-level window owned by `owner` (the main
// window: the window manager keeps it with its owner), centred on the screen by its frame, that
// never keeps the program running. Closing it, with its close button or Escape, asks the copy
// to stop.
class CopyProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit CopyProgressWindow(QWidget* owner);
    ~CopyProgressWindow() override;

    ProgressBar* progressBar() const; // ProgressBar1

    // Whether the user closed the window since the last clearStop().
    bool stopRequested() const { return stopRequested_; }
    void clearStop() { stopRequested_ = false; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void centre();
    // The window manager reports the frame shortly after the window is first mapped.
    void centreByFrame();

    std::unique_ptr<Ui::Form3> ui_;
    bool stopRequested_ = false;
    int frameChecks_ = 0;
};

} // namespace transfer
