#pragma once

#include <QLabel>
#include <QTimer>

class QPushButton;

// "コピーしました", shown for about a second to the right of `beside` after a copy, so the user
// sees that it happened. It takes neither the focus nor clicks; a second copy shows it anew.
// Screen readers see it as a notification named by its text, shown at each copy, and speak it.
class TCopyNote final : public QLabel {
    Q_OBJECT

public:
    explicit TCopyNote(const QPushButton* beside);
    Q_DISABLE_COPY_MOVE(TCopyNote)

    void Flash();

private:
    QTimer m_hide;
};
