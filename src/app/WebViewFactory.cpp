// The web engine module: everything that links Qt WebEngine, loaded by the window only after its
// first paint and only once an OpenGL share context exists (see WebViewModule.h).
#include <unistd.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QWebEngineView>

namespace {

// Chromium cannot run sandboxed as root; only then is the sandbox turned off.
void AllowRunningAsRoot() {
    if (geteuid() != 0) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox")) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox");
}

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* morvane_create_web_view(QWidget* parent) {
    AllowRunningAsRoot();
    // The engine describes its OpenGL set-up on every start; nothing the user needs.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("webInfoBrowser"));
    return view;
}
