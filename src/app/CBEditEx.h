#pragma once

#include <QLineEdit>

// A single-line text field that walks its window's tab order from the keyboard: Enter and Down
// move the focus to the next control, Up to the previous one. Optionally it accepts only the
// digits 0 to 9 as typed characters.
class TCBEditEx : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool UseUp MEMBER m_useUp DESIGNABLE true STORED true)
    Q_PROPERTY(bool UseDown MEMBER m_useDown DESIGNABLE true STORED true)
    Q_PROPERTY(bool UseEnter MEMBER m_useEnter DESIGNABLE true STORED true)
    Q_PROPERTY(bool NumOnly MEMBER m_numOnly DESIGNABLE true STORED true)
    Q_PROPERTY(int RelayGroup MEMBER m_relayGroup DESIGNABLE true STORED true)

public:
    explicit TCBEditEx(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TCBEditEx)

private:
    bool m_useUp = true;
    bool m_useDown = true;
    bool m_useEnter = true;
    bool m_numOnly = false;
    int m_relayGroup = 0;
};
