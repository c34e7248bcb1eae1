#pragma once

#include <QLineEdit>

class QInputMethodEvent;
class QKeyEvent;

// A single-line text field that walks its window's tab order from the keyboard: Enter and Down
// move the focus to the next control, Up to the previous one, wrapping at both ends and passing
// over controls that are no tab stops or cannot take the focus (see app/TabOrder.h for the
// order). Optionally it accepts only the digits 0 to 9 as typed characters.
//
// Keys, in the order Qt delivers them:
// - Up and Down are claimed from the window's shortcuts while their flag is on; Enter never is.
// - Enter, Up and Down act as their flags say, whatever Shift, Ctrl or Alt are held, and never
//   raise OnKeyDown; every other key raises OnKeyDown(key, modifiers) first. A handler that sets
//   the key to 0 keeps it from the line edit's own key handling (its character still counts).
// - Each typed character (the event's text, or an input method's committed text) raises
//   OnKeyPress(character): with NumOnly on, anything but '0'-'9', backspace and Enter arrives
//   there as 0. A handler may change it. A character that is then 0 or Enter is withheld, and
//   a key whose characters are all withheld does not reach the line edit at all, so Ctrl+V
//   (character 0x16) pastes nothing in a digits-only field and Enter never reaches it.
// Text set by the program is never filtered. The five properties are plain stored values, read
// at every key. With Qt::WA_InputMethodEnabled cleared the field tells the input method that it
// takes no input (Qt::ImEnabled false), so the input method stays off while it has the focus.
class TCBEditEx final : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool UseUp MEMBER m_useUp DESIGNABLE true STORED true)
    Q_PROPERTY(bool UseDown MEMBER m_useDown DESIGNABLE true STORED true)
    Q_PROPERTY(bool UseEnter MEMBER m_useEnter DESIGNABLE true STORED true)
    Q_PROPERTY(bool NumOnly MEMBER m_numOnly DESIGNABLE true STORED true)
    Q_PROPERTY(int RelayGroup MEMBER m_relayGroup DESIGNABLE true STORED true)

public:
    explicit TCBEditEx(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TCBEditEx)

    // Both ways the input method asks: Qt calls the invokable one where it exists, else sends the
    // query event that reaches the virtual one.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Raised for every key but Enter, Up and Down; `key` is a Qt::Key value.
    void OnKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Raised for every typed character, as a Unicode code point (0 once filtered away).
    void OnKeyPress(char32_t& key);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    // The two halves of a key: KeyDown sees its key code, KeyPress each character it types.
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    void KeyPress(char32_t& key);
    // Whether the field keeps `key` from the window's shortcut handling.
    [[nodiscard]] bool CMWantSpecialKey(int key) const;
    // Runs every character of `text` through KeyPress; returns the ones to hand to the edit.
    [[nodiscard]] QString FilterTyped(const QString& text);
    void MoveFocus(bool forward);

    bool m_useUp = true;
    bool m_useDown = true;
    bool m_useEnter = true;
    bool m_numOnly = false;
    int m_relayGroup = 0;
};
