#pragma once

#include "platform/dialogs.h"

#include <QStringList>
#include <QVector>
#include <functional>

namespace testsupport {

// Records every box and answers input boxes from a script, so handlers run without a human.
class FakeDialogs final : public platform::Dialogs {
public:
    struct Message {
        QString text;
        QString title;
        platform::MessageIcon icon;
    };
    struct Input {
        QString prompt;
        QString title;
        QString defaultAnswer;
    };

    void messageBox(const QString& text, const QString& title,
                    platform::MessageIcon icon) override {
        messages.push_back({text, title, icon});
        if (onMessage)
            onMessage(messages.back());
    }

    // Answers with the next scripted answer; with none left, as if the user just pressed OK.
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultAnswer) override {
        inputs.push_back({prompt, title, defaultAnswer});
        if (answers.isEmpty())
            return defaultAnswer;
        return answers.takeFirst();
    }

    void stopAsking() override { stopped = true; }

    QVector<Message> messages;
    QVector<Input> inputs;
    QStringList answers;
    // Called while the box is "on screen", before the handler goes on.
    std::function<void(const Message&)> onMessage;
    bool stopped = false; // stopAsking was called
};

} // namespace testsupport
