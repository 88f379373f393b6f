/*
 * Shows messages and questions as modal Qt boxes until stopAsking() is called; from then on
 * messages go to stderr and questions return an empty answer. run() lists each box in open_ while
 * it is shown, which is how stopAsking() reaches those still open.
 */
#include "platform/qt/factories.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// For a box that nobody will see; a title other than the program's own stays with its text.
void printUnseen(const QString& text, const QString& title) {
    // Title "Copy" with text "Done" is printed as "Copy: Done" after the prefix.
    const QString said =
        title == QLatin1String("Varnel") ? text : title + QStringLiteral(": ") + text;
    const QByteArray line = (QStringLiteral("varnel: ") + said).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

class QtDialogs final : public Dialogs {
public:
    void messageBox(const QString& text, const QString& title, MessageIcon icon) override {
        if (stopped_) {
            printUnseen(text, title);
            return;
        }
        QMessageBox box(toQtIcon(icon), title, text, QMessageBox::Ok, QApplication::activeWindow());
        box.setWindowModality(Qt::ApplicationModal);
        run(box);
        // It was false before the box opened, so stopAsking() came while it was showing; printing
        // keeps the message from being lost.
        if (stopped_) // closed unanswered
            printUnseen(text, title);
    }

    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultAnswer) override {
        if (stopped_)
            return {};
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(title);
        dialog.setLabelText(prompt);
        dialog.setTextValue(defaultAnswer);
        dialog.setWindowModality(Qt::ApplicationModal);
        // An accepted answer is dropped too if stopAsking() was called meanwhile.
        if (run(dialog) != QDialog::Accepted || stopped_)
            return {};
        return dialog.textValue();
    }

    void stopAsking() override {
        // Set before the boxes close, so that code running as they do so opens no new ones.
        stopped_ = true;
        // Goes over a copy, as closing a box may lead to changes in open_; a box destroyed by then
        // reads as null.
        for (const QPointer<QDialog>& box : std::vector(open_))
            if (box)
                box->reject();
    }

private:
    int run(QDialog& box) {
        open_.push_back(&box);
        // exec() runs a nested event loop in which further boxes may open. Those return first, so
        // the last entry is this box again.
        const int result = box.exec();
        open_.pop_back();
        return result;
    }

    std::vector<QPointer<QDialog>> open_; // innermost last
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<Dialogs> makeDialogs() {
    return std::make_unique<QtDialogs>();
}

} // namespace platform
