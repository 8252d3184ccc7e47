#include "StoredSecretField.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <algorithm>

namespace jem {
namespace {

// What an edit put into `before` to give `after`, as far as the texts tell: the part of
// `after` between their longest common beginning and end. Only for edits that come another
// way than the keyboard, the input method or the mouse (the context menu's Paste).
QString Inserted(const QString& before, const QString& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return after.mid(head, after.size() - head - tail);
}

// Whether a key press changes the text, and whether it only deletes.
bool Edits(const QKeyEvent& key, bool& deletes) {
    deletes = key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete || key.matches(QKeySequence::Cut);
    if (deletes || key.matches(QKeySequence::Paste))
        return true;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

class StoredSecretGuard : public QObject {
public:
    explicit StoredSecretGuard(QLineEdit* field) : QObject(field), field_(field) {
        field->installEventFilter(this);
        // The program's setText leaves the field unmodified: what it shows is then stored.
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (replacing_)
                return;
            // Any other change (an edit, clear()) leaves the stored secret behind.
            secretShown_ = !field_->isModified() && !text.isEmpty();
            stored_ = secretShown_ ? text : QString();
        });
        // An edit that came past the filter (the context menu's Paste). Emitted before
        // textChanged, so `secretShown_` still tells what the field held before the edit.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (!secretShown_)
                return;
            secretShown_ = false;
            replacing_ = true;
            field_->setText(Inserted(stored_, text));
            field_->setModified(true);
            replacing_ = false;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || !secretShown_ || field_->text() != stored_)
            return false;
        bool deletes = false;
        bool edits = false;
        switch (event->type()) {
        case QEvent::KeyPress:
            edits = Edits(*static_cast<QKeyEvent*>(event), deletes);
            break;
        case QEvent::InputMethod: {
            const auto* input = static_cast<QInputMethodEvent*>(event);
            edits = !input->commitString().isEmpty() || !input->preeditString().isEmpty();
            break;
        }
        case QEvent::MouseButtonRelease: // the X selection pasted with the middle button
            edits = static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
            break;
        case QEvent::Drop:
            edits = true;
            break;
        default:
            break;
        }
        if (!edits)
            return false;
        field_->setText(QString()); // the edit then goes into an empty field
        return deletes;
    }

private:
    QLineEdit* field_;
    QString stored_;           // what the program put into the field
    bool secretShown_ = false; // the field shows it, unedited
    bool replacing_ = false;
};

} // namespace

void ReplaceStoredSecretOnEdit(QLineEdit* field) {
    new StoredSecretGuard(field);
}

} // namespace jem
