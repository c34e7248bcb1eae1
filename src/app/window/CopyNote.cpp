/*
 * A label placed beside a button when built; Flash shows it and a single-shot timer hides it.
 */
#include "app/window/CopyNote.h"

#include <QPushButton>
#include <chrono>

namespace {
constexpr auto kShownFor = std::chrono::milliseconds(1200);
constexpr int kGap = 8;
}  // namespace

TCopyNote::TCopyNote(const QPushButton* beside) : QLabel(QStringLiteral("コピーしました"), beside->parentWidget()) {
    setObjectName(QStringLiteral("copyNote"));
    setAccessibleName(text());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QRect button = beside->geometry();
    // QRect::right() is left + width - 1: a button at x 10, 80 wide, gives 89, so the note starts
    // at 89 + 1 + 8 = 98.
    setGeometry(button.right() + 1 + kGap, button.top(), sizeHint().width() + kGap, button.height());
    hide();
    m_hide.setSingleShot(true);
    m_hide.setInterval(kShownFor);
    connect(&m_hide, &QTimer::timeout, this, &QWidget::hide);
}

// Shown anew each time: a screen reader speaks a notification when it shows (ScreenReaderNames.h).
void TCopyNote::Flash() {
    hide();
    show();
    // Restarts a running timer, so a second copy gets the full time.
    m_hide.start();
}
