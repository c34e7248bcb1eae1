// The web engine module: everything that links Qt WebEngine, loaded by the window only after its
// first paint (see WebViewModule.h).
#include <unistd.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineView>

namespace {

void AddChromiumFlag(const QByteArray& flag) {
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag)) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + ' ' + flag);
}

// The panel is a small page: composited in software it needs no GPU, and the top-level window
// never has to become an OpenGL surface, which Qt can only do by making the window anew (the
// user would see it vanish and come back, and its window id would change).
void CompositeInSoftware() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    AddChromiumFlag("--disable-gpu");
}

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* morvane_create_web_view(QWidget* parent) {
    // Chromium cannot run sandboxed as root; only then is the sandbox turned off.
    if (geteuid() == 0) AddChromiumFlag("--no-sandbox");
    CompositeInSoftware();
    // The engine describes its graphics set-up on every start; nothing the user needs.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("webInfoBrowser"));
    return view;
}
