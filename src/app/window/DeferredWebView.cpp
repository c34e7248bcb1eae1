/*
 * Lets the address and the browser arrive in either order: Navigate stores the address and passes
 * it on if the browser exists, else LoadEngine does so later. The first paint queues that load.
 */
#include "app/window/DeferredWebView.h"

#include <QTimer>

#include "app/window/WebViewModule.h"

namespace {
bool engineAllowed = true;
}

// With the engine disallowed the load counts as already requested, so paintEvent never queues it,
// even if the flag changes later.
TDeferredWebView::TDeferredWebView(QWidget* parent) : QWidget(parent), m_engineRequested(!engineAllowed) {
    setFocusPolicy(Qt::NoFocus);
}

void TDeferredWebView::SetEngineAllowed(bool allowed) { engineAllowed = allowed; }

void TDeferredWebView::Navigate(const QUrl& address) {
    m_address = address;
    if (m_browser != nullptr) morvane::NavigateWebView(m_browser, m_address);
}

void TDeferredWebView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_engineRequested) return;
    // Set before the queued call runs, so paints in between do not queue a second load.
    m_engineRequested = true;
    // Queued, so the frame being painted reaches the screen before the engine starts.
    QTimer::singleShot(0, this, &TDeferredWebView::LoadEngine);
}

void TDeferredWebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_browser != nullptr) m_browser->setGeometry(rect());
}

void TDeferredWebView::LoadEngine() {
    m_browser = morvane::CreateWebView(this);
    if (m_browser != nullptr) {
        m_browser->setGeometry(rect());
        m_browser->show();
        setFocusProxy(m_browser);
        if (!m_address.isEmpty()) morvane::NavigateWebView(m_browser, m_address);
    }
    emit BrowserReady(m_browser);
}
