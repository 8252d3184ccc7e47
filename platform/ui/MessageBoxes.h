#pragma once

#include <QString>

class QWidget;

namespace jem {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Every message box of the suite goes through this interface, so tests and unattended runs
// can record and answer them. Programs pass the instance to the objects that show boxes.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    MessageAnswer show(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                       MessageButtons buttons = MessageButtons::Ok) {
        return present(parent, caption, text, icon, buttons);
    }

protected:
    virtual MessageAnswer present(QWidget* parent, const QString& caption, const QString& text,
                                  MessageIcon icon, MessageButtons buttons) = 0;
};

// The answer a box gives when nobody is there to press a button.
MessageAnswer defaultAnswer(MessageButtons buttons);
const char* iconName(MessageIcon icon);

// QMessageBox on screen; with JEM_MESSAGE_LOG=<file> set, appends "caption / text / icon"
// to that file and answers with the default button instead, no window shown.
class DesktopMessageBoxes : public MessageBoxes {
protected:
    MessageAnswer present(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                          MessageButtons buttons) override;
};

} // namespace jem
