/*
 * Loads the web engine library on the first request for a view, then drives that view through
 * plain QWidget and property calls, so no web engine type is named here.
 */
#include "app/WebViewModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QUrl>
#include <QVariant>
#include <QWidget>

namespace morvane {

QWidget* CreateWebView(QWidget* parent) {
    using Factory = QWidget* (*)(QWidget*);
    // Static: one library handle serves every later call.
    static QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/" MORVANE_MODULE_DIR_FROM_BIN
                                                                                  "/libmorvane_webview.so"));
    auto factory = reinterpret_cast<Factory>(module.resolve("morvane_create_web_view"));
    // Null covers both a library or symbol that cannot be resolved and a factory that gave up.
    return factory != nullptr ? factory(parent) : nullptr;
}

void NavigateWebView(QWidget* browser, const QUrl& address) {
    // QWebEngineView's url property: setting it is a plain load of the address.
    browser->setProperty("url", address);
}

}  // namespace morvane
