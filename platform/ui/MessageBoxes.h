#pragma once

#include <QString>

class QWidget;

namespace jem {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// A question whose buttons say what they do, and whose default answer (Enter, or nobody
// there to press a button) is chosen: the one that does no harm.
struct MessageChoice {
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer defaultAnswer = MessageAnswer::Ok; // one the buttons offer
    // The buttons' captions by answer; an empty one keeps the toolkit's own.
    QString yesText;
    QString noText;
    QString cancelText;
};

// The answer a box gives when nobody is there to press a button.
MessageAnswer defaultAnswer(MessageButtons buttons);

// Every message box of the suite goes through this interface, so tests and unattended runs
// can record and answer them. Programs pass the instance to the objects that show boxes.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    MessageAnswer show(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                       MessageButtons buttons = MessageButtons::Ok) {
        return present(parent, caption, text, icon, buttons);
    }
    MessageAnswer ask(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                      const MessageChoice& choice) {
        return presentChoice(parent, caption, text, icon, choice);
    }

protected:
    virtual MessageAnswer present(QWidget* parent, const QString& caption, const QString& text,
                                  MessageIcon icon, MessageButtons buttons) = 0;
    // Implementations that show or record captions and defaults override this; without it a
    // choice is a box of its buttons.
    virtual MessageAnswer presentChoice(QWidget* parent, const QString& caption, const QString& text,
                                        MessageIcon icon, const MessageChoice& choice) {
        return present(parent, caption, text, icon, choice.buttons);
    }
};
const char* iconName(MessageIcon icon);

// QMessageBox on screen; with JEM_MESSAGE_LOG=<file> set, appends "caption / text / icon"
// to that file and answers with the default button instead, no window shown. There
// JEM_MESSAGE_ANSWERS (for example "No,Yes") gives the answers of the recorded boxes in turn;
// an answer the box does not offer, or one past the end of the list, is the default button.
// A box of a program's own counts as one of its windows: when it was the last one shown,
// closing it ends the program. Code that lives inside another program (the services library)
// passes false, so its boxes never end the host.
class DesktopMessageBoxes : public MessageBoxes {
public:
    explicit DesktopMessageBoxes(bool quitOnClose = true) : quitOnClose_(quitOnClose) {}

protected:
    MessageAnswer present(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                          MessageButtons buttons) override;
    MessageAnswer presentChoice(QWidget* parent, const QString& caption, const QString& text,
                                MessageIcon icon, const MessageChoice& choice) override;

private:
    MessageAnswer presetAnswer(const MessageChoice& choice);

    bool quitOnClose_;
    int recorded_ = 0; // boxes recorded so far: the index into JEM_MESSAGE_ANSWERS
};

} // namespace jem
