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
    };

    std::vector<Box> boxes;
    std::optional<MessageAnswer> answer;
    // Runs while a box is shown, as events do that reach a real box's event loop.
    std::function<void()> whileShown;

protected:
    MessageAnswer present(QWidget*, const QString& caption, const QString& text, MessageIcon icon,
                          MessageButtons buttons) override {
        boxes.push_back({caption, text, icon, buttons});
        if (whileShown)
            std::exchange(whileShown, nullptr)();
        return answer ? *answer : defaultAnswer(buttons);
    }
};

} // namespace jem::test
