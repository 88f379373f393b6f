#pragma once

#include <QString>

namespace platform {

enum class MessageIcon { None, Information, Exclamation, Critical };

// Modal boxes. Both return only when the user has answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A box with an OK button only.
    virtual void messageBox(const QString& text, const QString& title, MessageIcon icon) = 0;
    // The text typed, the default when just confirmed, an empty text on Cancel.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultAnswer) = 0;
};

} // namespace platform
