#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QWidget;

namespace transfer {

// While it lives, keyboard and mouse input for every window but `open` is held back and
// handed on, in the order it came, when release() is called or the object goes: a copy keeps
// the windows painted without the other windows reacting, and no click made meanwhile is lost.
// The window `open` takes its input as usual.
class HeldInput : public QObject {
public:
    explicit HeldInput(QWidget* open);
    ~HeldInput() override;

    // Hands the held input on to its windows through the event queue.
    void release();

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    QPointer<QWidget> open_;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

} // namespace transfer
