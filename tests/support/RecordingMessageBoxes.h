#pragma once

#include "MessageBoxes.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace jem::test {

// Test double of the message interface: remembers every box and gives a chosen answer.
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Box {
        QString caption;
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
        MessageChoice choice; // for a question asked with one (ask), else its buttons' defaults
    };

    std::vector<Box> boxes;
    std::optional<MessageAnswer> answer;
    // Runs while a box is shown, as events do that reach a real box's event loop.
    std::function<void()> whileShown;

protected:
    MessageAnswer present(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                          MessageButtons buttons) override {
        return RecordingMessageBoxes::presentChoice(
            parent, caption, text, icon, MessageChoice{buttons, defaultAnswer(buttons), {}, {}, {}});
    }
    MessageAnswer presentChoice(QWidget*, const QString& caption, const QString& text, MessageIcon icon,
                                const MessageChoice& choice) override {
        boxes.push_back({caption, text, icon, choice.buttons, choice});
        if (whileShown)
            std::exchange(whileShown, nullptr)();
        return answer ? *answer : choice.defaultAnswer;
    }
};

} // namespace jem::test
