#pragma once

#include <QString>

namespace platform {

enum class MessageIcon { None, Information, Exclamation, Critical };

// Modal boxes. Both return only when the user has answered, or once stopAsking was called.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A box with an OK button only.
    virtual void messageBox(const QString& text, const QString& title, MessageIcon icon) = 0;
    // The text typed, the default when just confirmed, an empty text on Cancel.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultAnswer) = 0;

    // Nobody is there to answer any more (the system told the program to end): the open boxes
    // close at once, as by OK or Cancel, and from then on none is shown. A message box's text
    // goes to standard error instead, and an input box answers as by Cancel.
    virtual void stopAsking() {}
};

} // namespace platform
