#pragma once

#include <QUrl>
#include <QWidget>

class QPaintEvent;

// The place of the information page's browser. Loading the web engine costs several times what
// starting the rest of the window does, so this widget paints nothing itself and loads the
// engine (the separate module libmorvane_webview.so) only after the window's first paint; the
// engine's QWebEngineView then fills it and becomes its focus proxy, so it is the Tab stop after
// Memo1. When the module or the engine's installation is not usable the panel stays empty and
// the window works on. The engine composites in software, so the top-level window stays the same
// X window when it joins.
//
//   webInfo->Navigate(QUrl("qrc:/info/index.html"));   // once; loads when the engine is up
class TDeferredWebView final : public QWidget {
    Q_OBJECT

public:
    explicit TDeferredWebView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TDeferredWebView)

    // A plain navigation to `address`, made as soon as the browser exists; does not wait for it.
    void Navigate(const QUrl& address);
    [[nodiscard]] QUrl RequestedAddress() const { return m_address; }
    // Whether panels created from now on may load the engine (default true). Tests of the window
    // that do not need a browser turn it off.
    static void SetEngineAllowed(bool allowed);

    // The browser once the engine is loaded, else nullptr.
    [[nodiscard]] QWidget* Browser() const { return m_browser; }

signals:
    // The engine was loaded (browser != nullptr) or could not be (browser == nullptr).
    void BrowserReady(QWidget* browser);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadEngine();

    QUrl m_address;
    QWidget* m_browser = nullptr;
    bool m_engineRequested = false;
};
