/*
 * Asks the user a question in a modal QMessageBox, or answers it unattended when JEM_MESSAGE_LOG
 * is set. Both kinds of request meet in presentChoice: a plain one is first wrapped in a choice
 * with the usual default and no captions of its own. From there the call either appends to the log
 * and takes a prepared answer, or runs the box and translates Qt's button back. The prepared
 * answers are used up in the order the boxes are recorded, through a counter kept in the object.
 */
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>

#include <optional>
#include <utility>

namespace jem {

// The affirmative answer of each button set. It applies to plain boxes only; a MessageChoice
// brings its own default.
MessageAnswer defaultAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Yes;
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new enumerator is not handled above.
    return MessageAnswer::Ok;
}

// The words end up in the log lines, so changing one changes what readers of the log see. They are
// literals: the caller never frees them.
const char* iconName(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None:
        return "none";
    case MessageIcon::Information:
        return "information";
    case MessageIcon::Warning:
        return "warning";
    case MessageIcon::Error:
        return "error";
    case MessageIcon::Question:
        return "question";
    }
    return "none";
}

namespace {

QMessageBox::Icon toQt(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton toQt(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Takes the int that exec returns. Whatever is not Cancel, Yes or No counts as Ok.
MessageAnswer fromQt(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Ok;
    }
}

// Keeps a prepared answer from reporting a button the box does not have, which the caller would
// not expect.
bool offers(MessageButtons buttons, MessageAnswer answer) {
    switch (buttons) {
    case MessageButtons::Ok:
        return answer == MessageAnswer::Ok;
    case MessageButtons::OkCancel:
        return answer == MessageAnswer::Ok || answer == MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return answer == MessageAnswer::Yes || answer == MessageAnswer::No;
    case MessageButtons::YesNoCancel:
        return answer != MessageAnswer::Ok;
    }
    return false;
}

// Case and surrounding blanks do not matter, so " No" is read as No; an unknown word gives nullopt
// and the caller falls back to the default.
std::optional<MessageAnswer> answerNamed(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == "ok")
        return MessageAnswer::Ok;
    if (n == "cancel")
        return MessageAnswer::Cancel;
    if (n == "yes")
        return MessageAnswer::Yes;
    if (n == "no")
        return MessageAnswer::No;
    return std::nullopt;
}

// The answer of a box whose window went away unanswered: the one that changes nothing.
MessageAnswer withdrawnAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    }
    return MessageAnswer::Ok;
}

} // namespace

MessageAnswer DesktopMessageBoxes::presetAnswer(const MessageChoice& choice) {
    // Empty entries are dropped and hold no place: "No,,Yes" is two answers, not three.
    const QStringList answers = qEnvironmentVariable("JEM_MESSAGE_ANSWERS").split(',', Qt::SkipEmptyParts);
    // The counter moves on even when the entry turns out unusable, so later answers stay with
    // their boxes. With "No,Yes", a YesNo box gets No, a following OkCancel box cannot take Yes
    // and gets its default, and a third box is past the end and gets its default too.
    const int index = recorded_++;
    if (index < answers.size()) {
        const std::optional<MessageAnswer> answer = answerNamed(answers[index]);
        if (answer && offers(choice.buttons, *answer))
            return *answer;
    }
    return choice.defaultAnswer;
}

MessageAnswer DesktopMessageBoxes::present(QWidget* parent, const QString& caption, const QString& text,
                                           MessageIcon icon, MessageButtons buttons) {
    return presentChoice(parent, caption, text, icon,
                         MessageChoice{buttons, defaultAnswer(buttons), {}, {}, {}});
}

MessageAnswer DesktopMessageBoxes::presentChoice(QWidget* parent, const QString& caption, const QString& text,
                                                 MessageIcon icon, const MessageChoice& choice) {
    const MessageButtons buttons = choice.buttons;
    const QString logPath = qEnvironmentVariable("JEM_MESSAGE_LOG");
    // The variable alone decides that no window appears: when the log cannot be opened, the line
    // is lost but the box is still answered.
    if (!logPath.isEmpty()) {
        QFile log(logPath);
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&log);
            out << caption << " / " << text << " / " << iconName(icon) << "\n";
        }
        return presetAnswer(choice);
    }
    // Held by pointer: a parent that goes away while the box waits deletes it as its child.
    QPointer<QMessageBox> box = new QMessageBox(toQt(icon), caption, text, toQt(buttons), parent);
    box->setAttribute(Qt::WA_QuitOnClose, quitOnClose_);
    // Buttons that say what they do, where the question names it.
    for (const auto& [answer, label] :
         {std::pair{MessageAnswer::Yes, choice.yesText}, std::pair{MessageAnswer::No, choice.noText},
          std::pair{MessageAnswer::Cancel, choice.cancelText}})
        if (QAbstractButton* labelled = box->button(toQt(answer)); labelled != nullptr && !label.isEmpty())
            labelled->setText(label);
    // Enter gives the same answer on every desktop: Qt would otherwise take the first
    // accepting button in the desktop's own button order (No before Yes on some).
    box->setDefaultButton(toQt(choice.defaultAnswer));
    // Runs a nested event loop, in which the parent may be destroyed. Closing the box with Escape
    // counts as Cancel where there is one, otherwise as No or the single Ok.
    const int button = box->exec();
    // The box was deleted with its parent, so the button value says nothing about a choice. Only
    // the local copy of the button set is used here.
    if (box.isNull())
        return withdrawnAnswer(buttons);
    // A box with a parent would otherwise stay alive until the parent goes.
    delete box.data();
    return fromQt(button);
}

} // namespace jem
