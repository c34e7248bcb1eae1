#include "app/WebViewModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QUrl>
#include <QVariant>
#include <QWidget>

// Qt's own setter of the context that every OpenGL context of the process shares with. The web
// engine needs one, and must find it when its library loads; Qt makes it at start-up only when
// asked to before the application exists, which would cost the window's first paint far more
// than making it here, once, afterwards.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace morvane {
namespace {

bool EnsureShareContext() {
    if (QOpenGLContext::globalShareContext() != nullptr) return true;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

}  // namespace

QWidget* CreateWebView(QWidget* parent) {
    if (!EnsureShareContext()) return nullptr;
    using Factory = QWidget* (*)(QWidget*);
    static QLibrary module(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" MORVANE_MODULE_DIR_FROM_BIN "/libmorvane_webview.so"));
    auto factory = reinterpret_cast<Factory>(module.resolve("morvane_create_web_view"));
    return factory != nullptr ? factory(parent) : nullptr;
}

void NavigateWebView(QWidget* browser, const QUrl& address) {
    // QWebEngineView's url property: setting it is a plain load of the address.
    browser->setProperty("url", address);
}

}  // namespace morvane
