#include "app/window/WebViewModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace morvane {
namespace {

// The place the engine takes from `variable` when it is set (and then only that place), else the
// first of `defaults`.
QStringList Candidates(const char* variable, const QStringList& defaults) {
    const QString fromEnvironment = qEnvironmentVariable(variable);
    return fromEnvironment.isEmpty() ? defaults : QStringList{fromEnvironment};
}

// The engine ends the whole process (abort) when its helper program or its resources are missing,
// as in a broken or half-removed installation; looking first keeps the window alive.
bool EngineInstalled() {
    const QString executables = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath);
    const QStringList helpers = Candidates(
        "QTWEBENGINE_PROCESS_PATH", {executables + QStringLiteral("/QtWebEngineProcess"),
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/QtWebEngineProcess")});
    const QStringList resources = Candidates("QTWEBENGINE_RESOURCES_PATH",
                                             {QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources"),
                                              QCoreApplication::applicationDirPath()});
    const auto any = [](const QStringList& paths, auto test) { return std::any_of(paths.begin(), paths.end(), test); };
    const bool helper = any(helpers, [](const QString& p) {
        const QFileInfo file(p);
        return file.isFile() && file.isExecutable();
    });
    const bool pak = any(resources, [](const QString& p) {
        const QFileInfo pak(p + QStringLiteral("/qtwebengine_resources.pak"));
        return pak.isReadable() && pak.size() > 0;
    });
    if (!helper) std::fprintf(stderr, "morvane: the web engine's helper program is missing; the panel stays empty\n");
    if (!pak) std::fprintf(stderr, "morvane: the web engine's resources are missing; the panel stays empty\n");
    return helper && pak;
}

}  // namespace

QWidget* CreateWebView(QWidget* parent) {
    if (!EngineInstalled()) return nullptr;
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
