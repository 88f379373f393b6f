#pragma once

#include "components/progress_bar.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Form3;
}

namespace transfer {

// Form3, the copy-progress window: a fixed-size top-level window of its own, without an owner,
// centred on the screen, that never keeps the program running.
class CopyProgressWindow : public QWidget {
    Q_OBJECT
public:
    CopyProgressWindow();
    ~CopyProgressWindow() override;

    ProgressBar* progressBar() const; // ProgressBar1

private:
    std::unique_ptr<Ui::Form3> ui_;
};

} // namespace transfer
