// The web engine module: everything that links Qt WebEngine, loaded by the window only after its
// first paint (see WebViewModule.h).
#include <unistd.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWebEngineView>

// Qt's own setter of the context that every OpenGL context of the process shares with. The web
// engine needs one; Qt makes it at start-up only when asked to before the application exists,
// which costs the window's first paint far more than making it here, once, afterwards.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

bool EnsureShareContext() {
    if (QOpenGLContext::globalShareContext() != nullptr) return true;
    auto* context = new QOpenGLContext(qApp);
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

// Chromium cannot run sandboxed as root; only then is the sandbox turned off.
void AllowRunningAsRoot() {
    if (geteuid() != 0) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox")) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox");
}

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* morvane_create_web_view(QWidget* parent) {
    if (!EnsureShareContext()) return nullptr;
    AllowRunningAsRoot();
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("webInfoBrowser"));
    return view;
}
