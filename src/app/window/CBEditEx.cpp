#include "app/window/CBEditEx.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <limits>
#include <utility>

#include "app/window/TabOrder.h"

namespace {

constexpr char32_t kEnter = 13;
constexpr char32_t kBackspace = 8;

// The characters a key types. Delete carries text on X11 but types nothing, as on other desktops.
QString TypedText(const QKeyEvent& e) { return e.key() == Qt::Key_Delete ? QString() : e.text(); }

}  // namespace

// A field has no length limit of its own; QLineEdit's default of 32,767 would cut long text silently.
TCBEditEx::TCBEditEx(QWidget* parent) : QLineEdit(parent) { setMaxLength(std::numeric_limits<int>::max()); }

bool TCBEditEx::CMWantSpecialKey(int key) const {
    if (m_useUp && key == Qt::Key_Up) return true;
    if (m_useDown && key == Qt::Key_Down) return true;
    return false;
}

bool TCBEditEx::event(QEvent* e) {
    // Accepting the override keeps a window shortcut on the same key from taking it first.
    if (e->type() == QEvent::ShortcutOverride && CMWantSpecialKey(static_cast<QKeyEvent*>(e)->key())) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void TCBEditEx::KeyDown(int& key, Qt::KeyboardModifiers shift) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_useEnter) MoveFocus(true);
            return;
        case Qt::Key_Up:
            if (m_useUp) MoveFocus(false);
            return;
        case Qt::Key_Down:
            if (m_useDown) MoveFocus(true);
            return;
        default:
            emit OnKeyDown(key, shift);
    }
}

void TCBEditEx::KeyPress(char32_t& key) {
    const bool digit = key >= U'0' && key <= U'9';
    if (key != kEnter && m_numOnly && !digit && key != kBackspace) key = 0;
    emit OnKeyPress(key);
    if (key == kEnter) key = 0;
}

QString TCBEditEx::FilterTyped(const QString& text) {
    QString kept;
    for (const char32_t c : text.toUcs4()) {
        char32_t key = c;
        KeyPress(key);
        if (key != 0) kept.append(QString::fromUcs4(&key, 1));
    }
    return kept;
}

void TCBEditEx::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    KeyDown(key, e->modifiers());
    const QString typed = TypedText(*e);
    const QString kept = typed.isEmpty() ? typed : FilterTyped(typed);
    // Qt's line edit acts on a key and its character together, so a key whose characters are all
    // withheld is withheld whole; otherwise the edit would still paste on Ctrl+V.
    const bool withheld = (!typed.isEmpty() && kept.isEmpty()) || (key == 0 && typed.isEmpty());
    if (withheld) {
        e->accept();
        return;
    }
    if (key == e->key() && kept == typed) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // A character that OnKeyPress changed is handed over as text alone, not as the key that typed it.
    const int relayKey = kept == typed ? key : 0;
    QKeyEvent relay(e->type(), relayKey, e->modifiers(), typed.isEmpty() ? e->text() : kept, e->isAutoRepeat(),
                    static_cast<quint16>(e->count()));
    QLineEdit::keyPressEvent(&relay);
    e->setAccepted(relay.isAccepted());
}

void TCBEditEx::inputMethodEvent(QInputMethodEvent* e) {
    const QString typed = e->commitString();
    const QString kept = typed.isEmpty() ? typed : FilterTyped(typed);
    if (kept == typed) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent relay(e->preeditString(), e->attributes());
    relay.setCommitString(kept, e->replacementStart(), e->replacementLength());
    QLineEdit::inputMethodEvent(&relay);
    e->setAccepted(relay.isAccepted());
}

// QLineEdit answers Qt::ImEnabled itself from whether it is enabled and never looks at the
// attribute, so the input method would still compose text here.
QVariant TCBEditEx::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    if (query == Qt::ImEnabled && !testAttribute(Qt::WA_InputMethodEnabled)) return false;
    return QLineEdit::inputMethodQuery(query, std::move(argument));
}

QVariant TCBEditEx::inputMethodQuery(Qt::InputMethodQuery query) const { return inputMethodQuery(query, QVariant()); }

void TCBEditEx::MoveFocus(bool forward) {
    const QWidget* form = taborder::GetParentForm(this);
    if (form == nullptr) return;
    const QList<QWidget*> list = taborder::GetTabOrderList(form);
    const qsizetype n = list.size();
    qsizetype i = list.indexOf(this);
    if (i < 0) i = forward ? -1 : 0;
    QWidget* accepted = nullptr;
    for (qsizetype step = 0; step < n && accepted == nullptr; ++step) {
        if (forward) {
            i = (i + 1 == n) ? 0 : i + 1;
        } else {
            i = (i == 0 ? n : i) - 1;
        }
        QWidget* candidate = list[i];
        if (taborder::CanFocus(candidate) && taborder::TabStop(candidate)) accepted = candidate;
    }
    // An accepted control that is not showing ends the search without moving the focus.
    if (accepted != nullptr && taborder::Showing(accepted)) {
        // A keyboard move: the style then draws the focus cue, as after Tab (Qt does so itself
        // for the arrow keys, not for Enter).
        accepted->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        accepted->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}
