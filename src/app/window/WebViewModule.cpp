#include "app/window/WebViewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "app/window/ResourcePack.h"

namespace morvane {
namespace {

// The place the engine takes from `variable` when it is set (and then only that place), else the
// first of `defaults`.
QStringList Candidates(const char* variable, const QStringList& defaults) {
    const QString fromEnvironment = qEnvironmentVariable(variable);
    return fromEnvironment.isEmpty() ? defaults : QStringList{fromEnvironment};
}

// The engine takes its resource packs from the first of `folders` that holds the main one; every
// pack there must be whole, since the engine crashes on a damaged pack as on a missing one.
bool ResourcesWhole(const QStringList& folders) {
    const auto found = std::find_if(folders.begin(), folders.end(), [](const QString& folder) {
        return QFileInfo(folder + QStringLiteral("/qtwebengine_resources.pak")).isFile();
    });
    if (found == folders.end()) return false;
    const QDir folder(*found);
    const QStringList packs = folder.entryList({QStringLiteral("qtwebengine*.pak")}, QDir::Files);
    return std::all_of(packs.begin(), packs.end(), [&folder](const QString& name) {
        return IsWholeResourcePack(QFile::encodeName(folder.filePath(name)).toStdString());
    });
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
    const bool pak = ResourcesWhole(resources);
    if (!helper) std::fprintf(stderr, "morvane: the web engine's helper program is missing; the panel stays empty\n");
    if (!pak)
        std::fprintf(stderr, "morvane: the web engine's resources are missing or damaged; the panel stays empty\n");
    return helper && pak;
}

// The engine warns as soon as it is loaded that it came without a shared OpenGL context, and
// that it found no graphics backend: both describe what the module chooses on purpose (loaded
// after the first paint, composited in software), and the user can do nothing about them. Every
// other message passes on.
QtMessageHandler passOn = nullptr;

void DropEngineSetUpWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool setUp = message.startsWith(u"Qt WebEngine seems to be initialized from a plugin.") ||
                       message.trimmed() == u"No suitable graphics backend found";
    if (type == QtWarningMsg && setUp) return;
    passOn(type, context, message);
}

}  // namespace

QWidget* CreateWebView(QWidget* parent) {
    static QLibrary module(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" MORVANE_MODULE_DIR_FROM_BIN "/libmorvane_webview.so"));
    // The panel is a package of its own that the window only recommends: without its module there
    // is no engine to look for, and nothing to report.
    if (!QFileInfo(module.fileName()).isFile()) return nullptr;
    if (!EngineInstalled()) return nullptr;
    if (passOn == nullptr) passOn = qInstallMessageHandler(DropEngineSetUpWarnings);
    using Factory = QWidget* (*)(QWidget*);
    auto factory = reinterpret_cast<Factory>(module.resolve("morvane_create_web_view"));
    return factory != nullptr ? factory(parent) : nullptr;
}

void NavigateWebView(QWidget* browser, const QUrl& address) {
    // QWebEngineView's url property: setting it is a plain load of the address.
    browser->setProperty("url", address);
}

}  // namespace morvane
